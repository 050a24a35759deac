// --no-clobber: no file that another movie wrote is replaced. Within one run the claims on paths
// keep movies apart; tasks of a cluster run in processes of their own and cannot see each other's
// claims, so a file already there is asked which movie it came from: its header's source name.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "translator/frame_plan.h"

namespace translator {

struct Clobbered {
  std::string path;   // the first planned file that is there and is not this movie's
  std::string what;   // "written for other.mov", or what it is when its header names no movie
};

// The first file of the plan (numbers moved by numberOffset) that exists and whose header does not
// name sourceName (the movie's file name, as the writer records it); none when every file there is
// this movie's or missing.
std::optional<Clobbered> FindClobberedFile(const FramePlan& plan, std::int64_t numberOffset,
                                           const std::string& sourceName);

}  // namespace translator
