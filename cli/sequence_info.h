// mov2dpx info on a DPX sequence (its folder or its first file): what to-movie would write.
#pragma once

#include <iosfwd>
#include <string>

namespace cli {

// Whether `path` names a DPX sequence rather than a movie: a file ending in .dpx, or a folder
// holding such files.
bool NamesDpxSequence(const std::string& path);

// The movie a rewrap would make: frames, size, codec, rate and timecode, each with where it comes
// from; every header is checked as the rewrap checks it. Returns the exit status.
int DescribeDpxSequence(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace cli
