#include "cli/plan_option_values.h"

#include <charconv>
#include <climits>

namespace cli {

bool ParseInteger(const std::string& text, std::int64_t min, std::int64_t max, std::int64_t* out) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty() || text[0] == '+' || value < min || value > max) return false;
  *out = value;
  return true;
}

std::string ApplyDigits(const std::string& v, translator::FramePlanOptions* plan) {
  std::int64_t n = 0;
  if (!ParseInteger(v, 1, translator::kMaxDigits, &n)) {
    return "--digits wants a number from 1 to " + std::to_string(translator::kMaxDigits) + ", not '" + v + "'";
  }
  plan->digits = static_cast<int>(n);
  return std::string();
}

std::string ApplyStartNumber(const std::string& v, translator::FramePlanOptions* plan) {
  if (v == "timecode") {
    plan->startAtTimecode = true;
    return std::string();
  }
  std::int64_t n = 0;
  if (!ParseInteger(v, 0, translator::kMaxStartNumber, &n)) {
    return "--start-number wants a number from 0 or 'timecode', not '" + v + "'";
  }
  plan->startAtTimecode = false;
  plan->startNumber = n;
  return std::string();
}

std::string ApplyFrames(const std::string& v, translator::FramePlanOptions* plan) {
  const auto dash = v.find('-');
  std::int64_t first = 0, last = 0;
  if (dash == std::string::npos || !ParseInteger(v.substr(0, dash), 0, INT32_MAX, &first) ||
      !ParseInteger(v.substr(dash + 1), 0, INT32_MAX, &last) || first > last) {
    return "--frames wants a range FIRST-LAST of frames counted from 0, not '" + v + "'";
  }
  plan->firstFrame = static_cast<std::int32_t>(first);
  plan->lastFrame = static_cast<std::int32_t>(last);
  return std::string();
}

std::string ApplyName(const std::string& v, translator::FramePlanOptions* plan) {
  std::string problem;
  plan->name = translator::NameTemplate::Parse(v, &problem);
  return plan->name ? std::string() : problem;
}

std::string ApplyReel(const std::string& v, translator::FramePlanOptions* plan) {
  std::string problem = translator::ReelProblem(v);
  if (problem.empty()) plan->reel = v;
  return problem;
}

std::string ApplySet(const std::string& v, translator::FramePlanOptions* plan, translator::HeaderText* text) {
  return translator::ApplyHeaderSetting(v, text, &plan->reel);
}

}  // namespace cli
