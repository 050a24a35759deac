// Where the whole files of a conversion go once written: a sink hears of each movie's sequence of
// DPX files and of every file in it, in frame order, on the thread that runs the translation, each
// file only once it is whole under its name. A sink that wants something computed from a file's
// bytes (a checksum) supplies an observer for the file; the worker writing the file feeds it every
// byte as the byte goes out, so nothing is read back, and the sink gets its observer back with the
// whole file.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pipeline {

// Fed, on the thread of the worker that writes one file, the file's bytes in the order they are
// written: the 2048-byte header, then the payload in one or more pieces. A file whose writing fails
// is never told to its sink, whatever its observer was fed.
class WriteObserver {
 public:
  virtual ~WriteObserver() = default;
  virtual void wrote(std::span<const std::uint8_t> bytes) = 0;
};

// One movie's sequence of files: FOLDER/STEM_NUMBER.EXT.
struct Sequence {
  std::string moviePath;
  std::string folder;
  std::string stem;
  std::string extension;
};

// A file that is whole under its name.
struct WholeFile {
  std::int32_t position = 0;  // the frame's position in the movie's sequence (0-based)
  std::int64_t number = 0;    // the number in its name
  std::string path;
  std::uint64_t size = 0;             // bytes, header included
  WriteObserver* observer = nullptr;  // the one this sink supplied for it, fed every byte; null for none
  // Already there and holding what would be written (a resumed run): kept untouched, its bytes fed
  // to the observer as they were read.
  bool kept = false;
};

// How a sequence ended: every frame of it written, or stopped by a cancel or by a failure; the files
// told before are whole either way.
struct SequenceEnd {
  bool canceled = false;
  bool failed = false;            // a file could not be created; the translator's status says why
  std::int32_t filesTold = 0;     // files told to the sinks for this sequence
  std::int32_t filesPlanned = 0;  // files the sequence was to have
};

class FileSink {
 public:
  virtual ~FileSink() = default;
  // Before the first file of the sequence is told (a sequence whose movie fails before its frames
  // are written is never begun).
  virtual void sequenceBegins(const Sequence& sequence) { (void)sequence; }
  // When the file's writing is handed to a worker, before any file handed over later, but possibly
  // before files handed over earlier are told, and before sequenceBegins of its sequence: the
  // observer to feed with its bytes, or null (the default) when nothing is to be computed.
  virtual std::unique_ptr<WriteObserver> observeFile(const Sequence& sequence, const std::string& path) {
    (void)sequence;
    (void)path;
    return nullptr;
  }
  // The file is whole; files come in frame order, sequences one after the other.
  virtual void fileIsWhole(const WholeFile& file) = 0;
  // After the sequence's last file, also after a cancel or a failure.
  virtual void sequenceEnds(const Sequence& sequence, const SequenceEnd& end) {
    (void)sequence;
    (void)end;
  }
};

}  // namespace pipeline
