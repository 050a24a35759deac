// The facts `mov2dpx info --json` gives of one movie.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace cli {

// Path, codec, size, frames (stored and shown), exact rate, duration, timecode start and drop-frame
// flag, colour tags, field order, pixel aspect, byte order; or the path and the error. *ok tells
// which.
nlohmann::ordered_json MovieInfoJson(const std::string& path, bool* ok);

}  // namespace cli
