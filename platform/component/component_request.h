// One request as a component receives it from the dispatcher: a copy of the call record (head,
// parameter slots, instance) and the places the caller registered for the call.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "mov2dpx/platform/component/call_places.h"
#include "mov2dpx/platform/component/component_call_record.h"
#include "mov2dpx/platform/component/component_types.h"

namespace cm {

class ComponentRequest {
 public:
  // Copies the record whose head is at `record` (its size follows from the parameter size byte).
  ComponentRequest(const void* record, const CallPlaces* places);

  std::uint8_t flags() const { return bytes_[0]; }
  std::uint8_t parameterSize() const { return bytes_[1]; }
  std::int16_t what() const;
  ComponentInstance instance() const;
  std::size_t slotCount() const { return parameterSize() / kCallSlotSize; }

  // The slots in address order when the record carries exactly N of them (and no stray bytes),
  // otherwise nothing: a component checks the shape of a request before it reads an argument.
  template <std::size_t N>
  std::optional<std::array<std::uint32_t, N>> slots() const {
    if (parameterSize() != N * kCallSlotSize) return std::nullopt;
    std::array<std::uint32_t, N> s{};
    std::memcpy(s.data(), bytes_.data() + kCallRecordHeadSize, N * kCallSlotSize);
    return s;
  }

  // The whole record, byte for byte as the dispatcher received it.
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }

  // The caller's place behind a slot's token; null for 0, a token of no place of this call, or a
  // place registered as another type (or, for output, registered read-only).
  template <class T>
  T* output(std::uint32_t token) const {
    return places_ != nullptr ? places_->resolveOutput<T>(token) : nullptr;
  }
  template <class T>
  const T* input(std::uint32_t token) const {
    return places_ != nullptr ? places_->resolveInput<T>(token) : nullptr;
  }

 private:
  std::array<std::uint8_t, kMaxCallRecordSize> bytes_{};
  std::size_t size_ = 0;
  const CallPlaces* places_ = nullptr;
};

}  // namespace cm
