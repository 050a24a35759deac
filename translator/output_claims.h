// The names the movies of one run have taken, so that no movie replaces a file another movie wrote
// in the same run (two clip.mov from two camera cards into one folder). Files left by earlier runs
// are no claim: they are replaced as before.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mov2dpx/translator/frame_plan.h"

namespace translator {

class OutputClaims {
 public:
  // Takes every name of the plan's range for the movie. False, taking nothing, when one of them is
  // already taken in this run: *holder is then the movie that took it and *name the first such path.
  bool claim(const FramePlan& plan, const std::string& moviePath, std::string* holder, std::string* name);

 private:
  struct Claim {
    std::string key;  // the folder as the file system resolves it, the stem and the extension
    int digits = 5;
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::string movie;
  };
  std::vector<Claim> claims_;
};

}  // namespace translator
