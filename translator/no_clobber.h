// --no-clobber: no file that another movie wrote is replaced. Within one run the claims on paths
// keep movies apart; tasks of a cluster run in processes of their own and cannot see each other's
// claims, so a file already there is asked which movie it came from: its header's source name,
// or for a WAV file the movie its bext description names.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// How a WAV file written for a movie begins its bext description ("clip.mov sound track "), the
// track's number and channels following: the name read back by FindClobberedWav.
std::string WavDescriptionStart(const std::string& sourceName);

// The first of the WAV paths that exists and whose bext description does not begin as one
// written for sourceName does; none when every file there is this movie's or missing.
std::optional<Clobbered> FindClobberedWav(const std::vector<std::string>& paths, const std::string& sourceName);

}  // namespace translator
