#include "cli/log_messages.h"

#include <algorithm>
#include <cctype>

namespace cli {

bool IsFailureMessage(std::string_view message) {
  if (message.starts_with("Bad file name") || message.starts_with("pixelDataForFrame:")) return true;
  static constexpr std::string_view kError = "error";
  const auto it = std::search(message.begin(), message.end(), kError.begin(), kError.end(),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
  return it != message.end();
}

bool IsReportedWithItsMovie(std::string_view message) {
  static constexpr std::string_view kTexts[] = {
      "Error: could not initialize QuickTime movie from ", "Error: could not create folder!",
      "Error: could not create file for frame ", "Error: no timecode to number the files by!"};
  for (std::string_view text : kTexts) {
    if (message.starts_with(text)) return true;
  }
  return message.starts_with("Error: ") && message.find(" would replace files written for ") != std::string_view::npos;
}

}  // namespace cli
