// Small helpers shared by the C-style calls: 64-bit model times to the calls' 32-bit time values,
// and the statuses of a null argument.
#pragma once

#include <cstdint>
#include <limits>

#include "platform/quicktime/api/movies_error.h"
#include "platform/quicktime/core/status_codes.h"
#include "platform/quicktime/core/types.h"

namespace qt::detail {

// Model times are 64-bit; the calls speak 32-bit time values and saturate rather than wrap.
inline TimeValue ClampTime(std::int64_t t) {
  if (t > std::numeric_limits<TimeValue>::max()) return std::numeric_limits<TimeValue>::max();
  if (t < std::numeric_limits<TimeValue>::min()) return std::numeric_limits<TimeValue>::min();
  return static_cast<TimeValue>(t);
}

inline OSErr NoMovie(const char* call) { return SetMoviesError(invalidMovie, std::string(call) + ": no movie"); }
inline OSErr NoTrack(const char* call) { return SetMoviesError(invalidTrack, std::string(call) + ": no track"); }
inline OSErr NoMedia(const char* call) { return SetMoviesError(invalidMedia, std::string(call) + ": no media"); }
inline OSErr BadArgument(const char* call, const char* what) {
  return SetMoviesError(paramErr, std::string(call) + ": " + what);
}

}  // namespace qt::detail
