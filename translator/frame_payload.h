// What a movie's samples must be for every DPX file of it to hold the image its header describes:
// for the uncompressed codecs, the bytes one whole frame takes, which follow from the codec, its
// depth and the frame size alone (the codec table's); and one codec and size for every description
// the video's samples use, since one header describes the whole sequence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "movie/MyMovie.h"
#include "platform/quicktime/api/movies.h"

namespace translator {

// The engine's reason a sample cannot be got, from the movie services' text of the call that
// failed: without the call and sample number it begins with ("GetMediaSampleLocation: sample 3: ")
// nor the engine's "sample: ", e.g. "sample lies outside its data file (bytes 1400+2048 of a file
// of 2296)".
std::string SampleFailureReason(const std::string& moviesErrorText);

// Why a fetched sample of `sampleBytes` of the movie's video cannot be written as a whole frame:
// shorter than the frame of its codec, depth and size, or too large for the 32-bit file size of a
// DPX header. None when it can.
std::optional<std::string> FrameProblem(const MyMovie& movie, std::uint64_t sampleBytes);

// Why the video media's sample descriptions cannot share one header: the first that differs from
// description 1 in codec, width or height, as a sentence; none when all of them agree.
std::optional<std::string> DescriptionMismatch(qt::Media video);

}  // namespace translator
