// Rewrapping a DPX sequence into a QuickTime movie without decoding it: the video samples are the
// files' image data byte for byte, at the plan's rate, with a timecode track from the plan's
// start and the colour, field and aspect extensions the headers give.
//
// Every header is read and checked first; then the movie is written whole (movie atom first, so
// that it streams; 64-bit chunk offsets past 4 GiB) with each file's image data copied once,
// straight from the file into the movie, or, on a failure or a stop, not at all. Memory does not
// grow with the frames beyond the sample tables' entries.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "mov2dpx/rewrap/rewrap_plan.h"

namespace rewrap {

enum class RewrapStatus { ok, failed, stopped };

struct RewrapResult {
  RewrapStatus status = RewrapStatus::failed;
  std::string problem;           // why, when not ok
  std::uint64_t frames = 0;      // frames in the movie
  std::uint64_t imageBytes = 0;  // bytes of image data copied
};

// Asked before each frame's header is read and before its image data are copied, with the
// frames done and the frames in all; false stops the rewrap.
using KeepGoing = std::function<bool(std::uint64_t done, std::uint64_t total)>;

// Every header read and checked against the first, nothing written: what RewrapSequence would
// refuse, and the frames and bytes it would write.
RewrapResult CheckSequence(const RewrapPlan& plan, const KeepGoing& keepGoing = {});

RewrapResult RewrapSequence(const RewrapPlan& plan, const std::string& moviePath, const KeepGoing& keepGoing = {});

}  // namespace rewrap
