// What rewrapping a DPX sequence into a movie will write, decided from the sequence's files, the
// first file's header and the caller's choices, before any file is checked in full or written: the
// codec, the frame rate, the timecode and the image description extensions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mov2dpx/dpx/form_codec.h"
#include "mov2dpx/dpx/header_reader.h"
#include "mov2dpx/rewrap/frame_rate.h"
#include "mov2dpx/rewrap/sequence_files.h"
#include "mov2dpx/timecode/timecode.h"

namespace rewrap {

struct RewrapOptions {
  std::optional<FrameRate> rate;          // instead of the header's
  std::optional<timecode::Label> timecode;  // instead of the first file's
  std::optional<std::uint32_t> codec;     // instead of the one the files record or their form gives
  bool allowGaps = false;                 // a missing frame holds the one before it
  bool needRate = true;                   // false: a plan without a rate (rate.num 0) is no error
};

// The colour, field and aspect extensions of the video's sample description.
struct ColourParameters {
  std::uint16_t primaries = 2;
  std::uint16_t transfer = 2;
  std::uint16_t matrix = 2;
};
struct FieldInfo {
  std::uint8_t count = 1;
  std::uint8_t order = 0;
};
struct PixelAspect {
  std::uint32_t h = 1;
  std::uint32_t v = 1;
};

struct RewrapPlan {
  SequenceFiles files;
  dpx::HeaderReading first;  // the first file's header, the one every other must agree with
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  dpx::StoredCodec codec;
  std::string codecFrom;  // "the image form", "the files' header", "--codec"
  FrameRate rate;
  std::string rateFrom;  // "--rate", "the header's frame rate", "the header's temporal sampling rate"
  std::optional<timecode::Label> start;
  std::string startFrom;  // "--timecode", "the first file's header"; empty without a start
  std::string reel;       // the first file's input device name, for the timecode track; empty: none
  std::optional<ColourParameters> colour;
  std::optional<FieldInfo> fields;
  std::optional<PixelAspect> aspect;
  std::vector<std::string> warnings;  // things a user should know that do not stop the rewrap
  // WAV files muxed as sound tracks (rewrap/sound_tracks.h), placed by their time reference.
  std::vector<std::string> soundFiles;
};

// Finds the sequence, reads its first file's header and decides the plan. False, with the reason
// in *problem, when there is no sequence, the first file is no DPX file, no codec stores its
// images as they are, no rate is known (then --rate is asked for), or the start label does not
// exist at the rate.
bool PlanRewrap(const std::string& input, const RewrapOptions& options, RewrapPlan* plan, std::string* problem);

}  // namespace rewrap
