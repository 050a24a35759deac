// The names the movies of one run have taken, so that no movie replaces a file another movie wrote
// in the same run (two clip.mov from two camera cards into one folder). Files left by earlier runs
// are no claim: they are replaced as before.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "mov2dpx/translator/frame_plan.h"

namespace translator {

class OutputClaims {
 public:
  // Takes every name of the plan's range for the movie, and the paths of the files it writes
  // beside them (its WAV files). False, taking nothing, when one of them is already taken in this
  // run: *holder is then the movie that took it and *name the first such path (the frames' first).
  bool claim(const FramePlan& plan, const std::string& moviePath, std::string* holder, std::string* name,
             const std::vector<std::string>& besides = {});

 private:
  // A range of PREFIX NUMBER SUFFIX names is kept as the range; any other naming (several number
  // fields, a timecode) as its names.
  struct Claim {
    std::string folder;  // as the file system resolves it
    std::optional<FileNaming::Numbered> numbered;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::unordered_set<std::string> names;  // without `numbered`
    std::string movie;
    // The files beside the frames: each path's folder (resolved) and name.
    std::vector<std::pair<std::string, std::string>> besides;

    // Whether a name of the frames' folder is one of the frames'.
    bool holds(const std::string& name) const;
    // Whether a file is one of this claim's, frames or beside them.
    bool holds(const std::string& folder, const std::string& name) const;
  };
  std::vector<Claim> claims_;
};

}  // namespace translator
