// The atoms at the top of a movie file, one after the other from its first byte: the one walk that
// the reader, the in-place update and the tests' layout checks make. Each header is checked where
// it stands (sizes 0 and 1 resolved, a size smaller than its header or past the end rejected).
#pragma once

#include <cstdint>
#include <span>

#include "platform/quicktime/atoms/atom.h"
#include "platform/quicktime/io/file.h"

namespace qt::engine {

struct TopLevelAtom {
  std::uint64_t offset = 0;  // of its first header byte
  AtomHeader header;
  std::uint64_t size() const { return header.headerSize + header.payloadSize; }
};

class TopLevelAtomWalk {
 public:
  // Over an open file of `fileSize` bytes, or over bytes in memory.
  TopLevelAtomWalk(const File& file, std::uint64_t fileSize);
  explicit TopLevelAtomWalk(std::span<const std::uint8_t> bytes);

  // The next atom; false at the end of the file, or at a header that cannot be read or is bad,
  // which status() then gives, with the offset in its detail ("top-level atom at N").
  bool next(TopLevelAtom* out);
  const Status& status() const { return status_; }
  // Where the next atom starts; after a failure, where the bad header stands.
  std::uint64_t offset() const { return at_; }

 private:
  const File* file_ = nullptr;
  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_ = 0;
  std::uint64_t at_ = 0;
  Status status_;
};

}  // namespace qt::engine
