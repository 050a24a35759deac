// What info tells of a movie's sound tracks: codec, rate, channels and their layout, the sample
// form, the duration, and what --audio would write of each (or why it cannot).
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "platform/quicktime/api/movies.h"

namespace cli {

// One line a sound track, "  sound A1 (track 2): ..."; nothing for a movie without sound.
void PrintSoundTracks(std::ostream& out, qt::Movie movie, const std::string& moviePath);

// An array of one object a sound track.
nlohmann::ordered_json SoundTracksJson(qt::Movie movie, const std::string& moviePath);

}  // namespace cli
