// The folder a command writes into (-o): used when it is a folder, made with its parents when it is
// missing, refused when the path is something else.
#pragma once

#include <optional>
#include <string>

namespace cli {

struct OutputFolderProblem {
  bool usage = false;  // the path exists and is no folder: the user's slip, not the system's
  std::string text;    // "output folder 'DIR': REASON" or "cannot make output folder 'DIR': REASON"
};

// None when dir is (now) a folder. make = false only checks (a dry run writes nothing): a missing
// folder then passes, as it would be made.
std::optional<OutputFolderProblem> PrepareOutputFolder(const std::string& dir, bool make);

}  // namespace cli
