// Text for a terminal: a path can hold any byte but '/' and NUL, and one read from standard input
// or a folder may carry control bytes (an escape sequence that moves the cursor, sets the title or
// colours the rest of the screen). On a terminal they are shown escaped as \xHH; into a pipe or a
// file text goes as it is.
#pragma once

#include <string>
#include <string_view>

namespace cli {

// The text with every control byte (below 0x20, and DEL) as \xHH; line breaks kept when asked.
std::string TerminalSafe(std::string_view text, bool keepLineBreaks = false);

}  // namespace cli
