// The values of the options that choose a run's frames and names (--digits, --start-number,
// --frames), checked the same way wherever they are given: to the conversion, and to verify, which
// must plan the same files.
#pragma once

#include <cstdint>
#include <string>

#include "translator/frame_plan.h"
#include "translator/header_text.h"

namespace cli {

// A decimal integer from min to max, nothing else around it (no sign, no blanks).
bool ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t* out);

// Each puts its value into the plan and returns an empty text, or the usage message for a bad value.
std::string ApplyDigits(const std::string& value, translator::FramePlanOptions* plan);
std::string ApplyStartNumber(const std::string& value, translator::FramePlanOptions* plan);
std::string ApplyFrames(const std::string& value, translator::FramePlanOptions* plan);
std::string ApplyName(const std::string& value, translator::FramePlanOptions* plan);
// --reel NAME and --set FIELD=VALUE (--set input-device is the reel too).
std::string ApplyReel(const std::string& value, translator::FramePlanOptions* plan);
std::string ApplySet(const std::string& value, translator::FramePlanOptions* plan, translator::HeaderText* text);

}  // namespace cli
