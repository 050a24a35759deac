// Which of the log's messages a person running mov2dpx sees on standard error.
#pragma once

#include <string_view>

namespace cli {

// The failure texts that a movie's result repeats with the path and the system's reason (a movie
// that cannot be opened, a folder or file that cannot be made, names another movie took), so
// that each failure is shown once.
bool IsReportedWithItsMovie(std::string_view message);

// The notes about the program's own structures (the sizes of the DPX header's parts), which the
// log file keeps and -v does not show: they tell nothing about the movie or the files.
bool IsAboutTheProgramItself(std::string_view message);

}  // namespace cli
