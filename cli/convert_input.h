// The paths a conversion works through: the command's arguments in order, with standard input's
// paths in the place of '-' (read once), handed to the action one at a time as they arrive.
// Refused records of standard input are reported as they come and make the run fail.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "action/path_source.h"
#include "cli/standard_input_paths.h"

namespace cli {

class ConvertInput : public PathSource {
 public:
  // stdinPaths may be null when no argument is '-'. onRefusal gets each refused record's message.
  // A folder among the arguments is counted, before the run, as the movies it holds (those of its
  // subfolders too when recursive), so that "File 1 of N" counts movies from the first one.
  ConvertInput(std::vector<std::string> arguments, StandardInputPaths* stdinPaths,
               std::function<void(const std::string&)> onRefusal, bool recursive = false);

  std::optional<std::string> nextPath() override;
  std::int32_t pathsWaiting() override;

  bool refusedAny() const { return refused_; }
  // No path after this one: the run is to stop. Safe from any thread; ends a wait for input.
  void cancel();

 private:
  std::vector<std::string> arguments_;
  std::vector<std::int32_t> counts_;  // what each argument stands for in the count of movies
  std::size_t next_ = 0;
  bool stdinDone_ = false;
  StandardInputPaths* stdinPaths_;
  std::function<void(const std::string&)> onRefusal_;
  bool refused_ = false;
  std::atomic<bool> canceled_{false};
};

}  // namespace cli
