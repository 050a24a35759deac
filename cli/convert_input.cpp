/*
 * Walks the arguments with one cursor, next_, which stays on a '-' while standard input yields
 * records and moves on when it ends. A later '-' finds stdinDone_ set and is passed over. cancel()
 * sets its flag before it cancels the reader, so a wait that ends this way finds canceled_ already
 * true.
 */
#include "cli/convert_input.h"

#include <algorithm>

namespace cli {

ConvertInput::ConvertInput(std::vector<std::string> arguments, StandardInputPaths* stdinPaths,
                           std::function<void(const std::string&)> onRefusal)
    : arguments_(std::move(arguments)), stdinPaths_(stdinPaths), onRefusal_(std::move(onRefusal)) {}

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
    stdinDone_ = true;
    ++next_;
  }
  return std::nullopt;
}

std::int32_t ConvertInput::pathsWaiting() {
  std::int32_t n = 0;
  // With "-" and "b.mov" left and two records waiting, the result is 3.
  for (std::size_t i = next_; i < arguments_.size(); ++i) n += arguments_[i] == "-" ? 0 : 1;
  if (stdinPaths_ && !stdinDone_) n += stdinPaths_->waiting();
  return n;
}

}  // namespace cli
