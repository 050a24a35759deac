// What stands between a path and reading it as a file: the system's reason when it cannot be
// looked at, or what it is when it is no regular file. Asked before a file is opened, because
// opening a FIFO waits for a writer and a device may never end.
#pragma once

#include <optional>
#include <string>

namespace ns {

// None for a regular file that can be opened for reading (symbolic links followed); otherwise why
// not, e.g. "No such file or directory", "Permission denied", "Is a directory", "not a regular
// file (a FIFO)".
std::optional<std::string> ReadableFileProblem(const std::string& path);

// The system's text for an errno value ("No space left on device").
std::string SystemErrorText(int error);

}  // namespace ns
