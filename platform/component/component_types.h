// The Component Manager's basic values: an instance names one open component, a result is what a
// component call returns (0 for success; the manager's own failures have the high bit set).
#pragma once

#include <cstdint>

namespace cm {

using ComponentInstance = std::uint32_t;  // 0 names no instance
using ComponentResult = std::int32_t;

inline constexpr ComponentResult noErr = 0;
inline constexpr ComponentResult paramErr = -50;
inline constexpr ComponentResult memFullErr = -108;
// A component failed in a way it could not report itself (it threw).
inline constexpr ComponentResult internalComponentErr = -2070;
// The record named an instance that is not registered.
inline constexpr ComponentResult badComponentInstance = static_cast<ComponentResult>(0x80008001u);
// The instance does not know the request code.
inline constexpr ComponentResult badComponentSelector = static_cast<ComponentResult>(0x80008002u);

}  // namespace cm
