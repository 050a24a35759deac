/*
 * Copies a call record at the length its own size byte gives, then reads fields from the copy with
 * memcpy, so the caller's record needs no alignment.
 */
#include "platform/component/component_request.h"

namespace cm {

ComponentRequest::ComponentRequest(const void* record, const CallPlaces* places) : places_(places) {
  const auto* p = static_cast<const std::uint8_t*>(record);
  size_ = kCallRecordHeadSize + p[1] + sizeof(ComponentInstance);
  std::memcpy(bytes_.data(), p, size_);
}

std::int16_t ComponentRequest::what() const {
  std::int16_t w = 0;
  std::memcpy(&w, bytes_.data() + 2, sizeof w);
  return w;
}

ComponentInstance ComponentRequest::instance() const {
  ComponentInstance ci = 0;
  // The instance follows the last slot: with three slots, 12 parameter bytes, it starts at byte
  // 16.
  std::memcpy(&ci, bytes_.data() + kCallRecordHeadSize + parameterSize(), sizeof ci);
  return ci;
}

}  // namespace cm
