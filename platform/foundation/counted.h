// A count in words as a sentence says it: "1 frame", "2 frames", "0 frames"; and the noun alone
// for "3 of 1 frame" ("of" a count takes the count's number).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ns {

inline std::string_view NounFor(std::int64_t n, std::string_view one, std::string_view many) {
  return n == 1 ? one : many;
}

inline std::string Counted(std::int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(NounFor(n, one, many));
}

}  // namespace ns
