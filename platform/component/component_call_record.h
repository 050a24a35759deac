// The component call record that CallComponentDispatch reads: a 4-byte head (flags, parameter size,
// request code in host order), the parameter slots (32 bits each, in the order the request defines)
// and, right after them, the instance the call is for. Its offsets and sizes are the interface
// between a caller and a component, so the layout is checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "mov2dpx/platform/component/component_types.h"

namespace cm {

inline constexpr std::size_t kCallRecordHeadSize = 4;
inline constexpr std::size_t kCallSlotSize = 4;
// The parameter size is one byte, so a record carries at most 63 slots.
inline constexpr std::size_t kMaxCallSlots = 255 / kCallSlotSize;
inline constexpr std::size_t kMaxCallRecordSize = kCallRecordHeadSize + 255 + sizeof(ComponentInstance);

// A record with N parameter slots, built on the caller's stack for one call.
template <std::size_t N>
struct ComponentCallRecord {
  static_assert(N >= 1 && N <= kMaxCallSlots);
  std::uint8_t flags = 0;
  std::uint8_t paramSize = static_cast<std::uint8_t>(N * kCallSlotSize);
  std::int16_t what = 0;
  std::uint32_t params[N] = {};
  ComponentInstance instance = 0;
};

static_assert(offsetof(ComponentCallRecord<1>, paramSize) == 1);
static_assert(offsetof(ComponentCallRecord<1>, what) == 2);
static_assert(offsetof(ComponentCallRecord<1>, params) == 4);
static_assert(offsetof(ComponentCallRecord<1>, instance) == 8);
static_assert(offsetof(ComponentCallRecord<4>, instance) == 20);
static_assert(sizeof(ComponentCallRecord<3>) == 20);

}  // namespace cm
