// Listens to a conversion's files as the pipeline tells them (a file sink beside the checksum
// manifest and the path printer) and keeps, per movie's sequence, what a report says of its output:
// the folder, the first and last file with the timecodes their headers carry, the files and bytes
// written, and how long it took. Only each file's header is looked at, as the writer sends it out;
// nothing is read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pipeline/file_sink.h"
#include "report/run_record.h"

namespace report {

// One sequence as the recorder heard it.
struct SequenceRecord {
  std::string moviePath;
  std::string folder;
  std::string stem;
  std::optional<FileEnd> firstFile;
  std::optional<FileEnd> lastFile;
  std::int32_t filesWritten = 0;
  std::int32_t filesKept = 0;
  std::uint64_t bytesWritten = 0;
  std::uint64_t bytesKept = 0;
  double seconds = 0.0;
  bool ended = false;
  bool canceled = false;
  bool failed = false;
};

// "HH:MM:SS:FF" ("HH:MM:SS;FF" for drop-frame) of a DPX header's time code word at `labels` a second
// (frame pairs above 30; 0: the plain digits), or empty for the undefined value and other words
// that are no label.
std::string DpxTimecodeText(std::uint32_t timeCode, std::uint32_t labels = 0);
// The time code of a DPX file's first bytes (its byte order from the magic number), and the labels
// a second of its frame rate into *labels (0 when it has none); none when the bytes are fewer than
// a header or no DPX header.
std::optional<std::uint32_t> DpxTimecodeOf(std::span<const std::uint8_t> header, std::uint32_t* labels = nullptr);

class RunRecorder : public pipeline::FileSink {
 public:
  void sequenceBegins(const pipeline::Sequence& sequence) override;
  std::unique_ptr<pipeline::WriteObserver> observeFile(const pipeline::Sequence& sequence,
                                                       const std::string& path) override;
  void fileIsWhole(const pipeline::WholeFile& file) override;
  void sequenceEnds(const pipeline::Sequence& sequence, const pipeline::SequenceEnd& end) override;

  // The first sequence of a movie not yet taken, in the order they began (a movie given twice has
  // two); none when the movie began none (it failed before its first file). A sequence taken is
  // no longer held: a run that takes each movie's as the movie ends holds one at a time.
  std::optional<SequenceRecord> take(const std::string& moviePath);

 private:
  std::deque<SequenceRecord> sequences_;  // not yet taken, in the order they began
  std::chrono::steady_clock::time_point begun_{};
};

}  // namespace report
