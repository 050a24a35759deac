/*
 * Steps through the outermost atoms by reading just each header and jumping over its payload, from
 * a file or from memory; the first failure is kept in status_ and ends the walk.
 */
#include "platform/quicktime/atoms/top_level_atoms.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

namespace qt::engine {

TopLevelAtomWalk::TopLevelAtomWalk(const File& file, std::uint64_t fileSize) : file_(&file), size_(fileSize) {}

TopLevelAtomWalk::TopLevelAtomWalk(std::span<const std::uint8_t> bytes) : bytes_(bytes), size_(bytes.size()) {}

bool TopLevelAtomWalk::next(TopLevelAtom* out) {
  if (!status_ || at_ >= size_) return false;
  std::array<std::uint8_t, 16> head{};
  const std::uint64_t left = size_ - at_;
  // Near the end fewer than 16 bytes may remain: with 10 left, 10 are read and parsed, so a short
  // last atom is no read error.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, head.size()));
  if (file_ != nullptr) {
    if (Status s = file_->readAt(at_, head.data(), n); !s) {
      status_ = s;
      return false;
    }
  } else {
    std::memcpy(head.data(), bytes_.data() + at_, n);
  }
  AtomHeader h;
  if (Status s = ParseAtomHeader(std::span<const std::uint8_t>(head.data(), n), left, true, &h); !s) {
    s.detail = "top-level atom at " + std::to_string(at_) + (s.detail.empty() ? "" : ", " + s.detail);
    status_ = s;
    return false;
  }
  out->offset = at_;
  out->header = h;
  at_ += out->size();
  return true;
}

}  // namespace qt::engine
