#include "cli/log_messages.h"

#include <algorithm>
#include <cctype>

namespace cli {

bool IsFailureMessage(std::string_view message) {
  if (message.starts_with("Bad file name") || message.starts_with("pixelDataForFrame:")) return true;
  static constexpr std::string_view kError = "error";
  const auto it = std::search(message.begin(), message.end(), kError.begin(), kError.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == b;
  });
  return it != message.end();
}

}  // namespace cli
