#include "platform/foundation/date_format.h"

#include <array>

namespace ns {
namespace {
std::string formatTm(const std::tm& tm, const char* format) {
  // strftime returns 0 both for "too small" and for an empty result; grow a few times, then give up.
  std::array<char, 128> small{};
  std::size_t n = std::strftime(small.data(), small.size(), format, &tm);
  if (n > 0 || format[0] == '\0') return std::string(small.data(), n);
  for (std::size_t size = 1024; size <= 65536; size *= 8) {
    std::string big(size, '\0');
    n = std::strftime(big.data(), big.size(), format, &tm);
    if (n > 0) {
      big.resize(n);
      return big;
    }
  }
  return {};
}
}  // namespace

std::string LocalDateTimeWithZone(std::time_t when, const char* calendarFormat) {
  std::tm tm{};
  if (::localtime_r(&when, &tm) == nullptr) return {};
  return formatTm(tm, calendarFormat) + formatTm(tm, "%Z");
}

}  // namespace ns
