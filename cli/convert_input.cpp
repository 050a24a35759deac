/*
 * Hands out the paths of a run one at a time and tells how many movies are still to come. The
 * constructor counts what each argument stands for; nextPath and pathsWaiting then share the
 * position next_, which stays on '-' until standard input is used up. cancel may come from another
 * thread, so its flag is atomic.
 */
#include "cli/convert_input.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/foundation/file_manager.h"
#include "platform/foundation/path.h"
#include "platform/quicktime/api/movie_signature.h"

namespace cli {

namespace {

// The movies a folder holds, found as the action finds them (by their first bytes), silently: the
// action lists the folder again when it reaches it, and tells what it passes over then.
std::int32_t moviesIn(const std::string& folder, bool recursive, int depth) {
  const auto names = ns::NSFileManager::defaultManager().directoryContentsAtPath(folder);
  // stat below follows symbolic links, so a link to a parent folder would lead down again and
  // again without this limit.
  if (!names || depth > 64) return 0;
  std::int32_t n = 0;
  for (const std::string& name : *names) {
    const std::string path = ns::StringByAppendingPathComponent(folder, name);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      if (recursive) n += moviesIn(path, recursive, depth + 1);
    } else if (S_ISREG(st.st_mode) && qt::FileStartsLikeMovie(path)) {
      ++n;
    }
  }
  return n;
}

}  // namespace

ConvertInput::ConvertInput(std::vector<std::string> arguments, StandardInputPaths* stdinPaths,
                           std::function<void(const std::string&)> onRefusal, bool recursive)
    : arguments_(std::move(arguments)), stdinPaths_(stdinPaths), onRefusal_(std::move(onRefusal)) {
  for (const std::string& argument : arguments_) {
    struct stat st {};
    const bool folder = argument != "-" && ::stat(argument.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    // '-' counts 0 here because pathsWaiting asks the reader itself; a path that stat cannot find
    // still counts 1, as nextPath hands it out.
    counts_.push_back(argument == "-" ? 0 : folder ? moviesIn(argument, recursive, 0) : 1);
  }
}

void ConvertInput::cancel() {
  canceled_ = true;
  if (stdinPaths_) stdinPaths_->cancel();
}

std::optional<std::string> ConvertInput::nextPath() {
  while (!canceled_ && next_ < arguments_.size()) {
    if (arguments_[next_] != "-") return arguments_[next_++];
    if (!stdinDone_ && stdinPaths_) {
      while (std::optional<StandardInputPaths::Record> record = stdinPaths_->next()) {
        if (canceled_) return std::nullopt;
        if (record->refusal.empty()) return record->path;
        refused_ = true;
        if (onRefusal_) onRefusal_(record->refusal);
      }
    }
    // A later '-' finds this set and is stepped over.
    stdinDone_ = true;
    ++next_;
  }
  return std::nullopt;
}

std::int32_t ConvertInput::pathsWaiting() {
  std::int32_t n = 0;
  for (std::size_t i = next_; i < arguments_.size(); ++i) n += counts_[i];
  if (stdinPaths_ && !stdinDone_) n += stdinPaths_->waiting();
  return n;
}

}  // namespace cli
