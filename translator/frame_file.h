// One DPX file written whole: the header, then the frame's bytes, which are either in memory (a
// sample read into the movie's block, a decoded picture) or, for a sample too large to hold in
// memory whole, where the movie keeps them, copied straight from there (by the kernel where it can,
// otherwise in bounded pieces), so memory stays bounded whatever the frame size.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/foundation/file_manager.h"
#include "platform/quicktime/api/movies.h"

namespace translator {

// Samples above this many bytes are copied from the movie's file; smaller ones are read whole and
// written with their header in one gathered write.
inline constexpr std::uint64_t kStreamedSampleBytes = 8u << 20;

// The bytes after a frame's header.
class FrameBytes {
 public:
  FrameBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}  // NOLINT: a span is such bytes
  explicit FrameBytes(const qt::MediaSampleLocation& sample) : sample_(&sample) {}

  std::uint64_t size() const { return sample_ ? sample_->size : bytes_.size(); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  const qt::MediaSampleLocation* sample() const { return sample_; }

 private:
  std::span<const std::uint8_t> bytes_;
  const qt::MediaSampleLocation* sample_ = nullptr;  // not owned
};

// Writes `header` and then `payload` as the whole file at `path`, as NSFileManager writes a file:
// whole or not at all, replacing a file there. False (errno) on failure.
bool WriteFrameFile(const std::string& path, std::span<const std::uint8_t> header, const FrameBytes& payload,
                    const ns::FileAttributes* attributes);

}  // namespace translator
