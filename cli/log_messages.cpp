/*
 * Sorts log messages by their wording alone: both functions are tests on the text, by its
 * beginning or by a phrase inside it, and keep no state. The comparison is exact and
 * case-sensitive, so a message reworded where it is logged stops matching here without any error.
 */
#include "cli/log_messages.h"

namespace cli {

bool IsReportedWithItsMovie(std::string_view message) {
  static constexpr std::string_view kTexts[] = {"Error: could not initialize QuickTime movie from ",
                                                "Error: could not create folder!",
                                                "Error: could not create file for frame ",
                                                "Error: no timecode to number the files by!",
                                                "Error: no timecode to name the files by!",
                                                "Error: could not decode the frames of ",
                                                "Error: the shown frames cannot be told: ",
                                                "Error: could not write the checksum manifest ",
                                                "Error: the earlier checksum manifest ",
                                                "Error: the frames asked for by timecode cannot be found!"};
  for (std::string_view text : kTexts) {
    if (message.starts_with(text)) return true;
  }
  // These phrases may stand anywhere after the prefix, so they are searched for instead of being
  // compared at the start.
  return message.starts_with("Error: ") &&
         (message.find(" would replace files written for ") != std::string_view::npos ||
          message.find("; not converted (strict)") != std::string_view::npos);
}

bool IsAboutTheProgramItself(std::string_view message) {
  // The indent alone would catch other indented lines, so both phrases must be there too.
  return message.starts_with("Total DPX Header size = ") ||
         (message.starts_with("  ") && message.find("Info size") != std::string_view::npos &&
          message.find(" bytes") != std::string_view::npos);
}

}  // namespace cli
