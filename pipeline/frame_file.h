// One DPX file as a worker writes it: the reader (the translating thread) hands over everything the
// file needs that comes from the movie (where its sample lies, its timecode, the movie's header
// template); the worker reads the sample, fills its own copy of the header (size, name, creation
// time, timecode), converts the copy to the files' byte order, and writes both whole (through the
// whole-file writer: never seen under its name before it is complete), feeding every byte to the
// sinks' observers as it goes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "mov2dpx/dpx/DPXHeader.h"
#include "mov2dpx/pipeline/file_sink.h"
#include "mov2dpx/pipeline/ordered_pool.h"
#include "mov2dpx/platform/quicktime/api/movies.h"

namespace pipeline {

// Samples above this many bytes that no observer needs are copied from the movie's file by the
// kernel; the others go as kObservedWholeBytes says. A worker holds at most this much of a frame
// at a time.
inline constexpr std::uint64_t kStreamedSampleBytes = 8u << 20;
// A frame larger than this (but for a large sample nobody observes) is read (or taken from memory),
// observed and written a piece at a time, each piece while it is in the processor's cache; smaller
// ones are read whole and written with their header in one gathered write.
inline constexpr std::uint64_t kObservedWholeBytes = 1u << 20;
inline constexpr std::uint64_t kObservedPieceBytes = 256u << 10;

// What every file of one movie's sequence shares; not changed while its files are written.
struct SequenceHeader {
  DPXHeader header{};                 // the movie's template, host order; each file's copy gets its own fields
  bool flipHeader = false;            // the copy is converted to the other byte order before it is written
  std::optional<mode_t> permissions;  // of the files, less the umask; none: the platform's default
  // Every file's creation time, written in UTC so that reruns give the same bytes; none: the time
  // each file is written, in local time.
  std::optional<std::time_t> creationTime;
};

// One frame's file.
struct FrameFile {
  std::shared_ptr<const SequenceHeader> sequence;
  std::string path;
  std::uint32_t timeCode = 0xFFFFFFFF;
  std::optional<DPX_U32> framePosition;  // its place in the sequence; none: the movie's header's
  // The bytes after the header: where the movie keeps its sample (a file descriptor and offset, or
  // bytes in memory), valid until the job is released; or, with no sample, `bytes` (a decoded
  // picture), which the job owns when `ownedBytes` holds them.
  std::optional<qt::MediaSampleLocation> sample;
  std::span<const std::uint8_t> bytes;
  std::vector<std::uint8_t> ownedBytes;
  // One per sink that asked; fed on the worker's thread.
  std::vector<std::unique_ptr<WriteObserver>> observers;

  std::uint64_t payloadSize() const { return sample ? sample->size : bytes.size(); }
};

struct FrameFileResult {
  enum class Outcome {
    written,     // whole under its name
    unreadable,  // the sample could not be read: nothing is left of the file
    notCreated,  // the file could not be made or written; nothing is left of it
  };
  Outcome outcome = Outcome::notCreated;
  int error = 0;           // errno of the step that failed
  std::uint64_t size = 0;  // bytes written, header included
};

// The header of a frame's file as it goes into the file: the sequence's copy of the movie's header
// with the file's size, name, creation time (the sequence's fixed one, else `created`), time code
// and place in the sequence, in the files' byte order. The writer
// writes it; verify holds a file's header against it (its creation time aside).
DPXHeader FrameHeader(const SequenceHeader& sequence, const std::string& path, std::uint64_t payloadSize,
                      std::uint32_t timeCode, std::optional<DPX_U32> framePosition, std::time_t created);

// The worker's whole part in one frame. The payload must fit a DPX header's 32-bit file size (the
// reader refuses larger frames before it hands them over).
FrameFileResult WriteFrameFile(const FrameFile& file, Worker& worker);

}  // namespace pipeline
