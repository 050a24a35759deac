/*
 * Turns the text of each option into fields of the frame plan, reporting a bad value as a returned
 * message and not by an exception. ParseInteger is the common check for numbers; frame ranges add
 * timecode labels, whose frame numbers are not worked out here. Names, reels and header settings
 * are handed on to the translator's own parsers.
 */
#include "cli/plan_option_values.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <optional>
#include <tuple>

#include "timecode/timecode.h"

namespace cli {

// The whole text must be used up, so "12x" fails, and a number too large for 64 bits fails through
// ec. *out is written only on success.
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
  // A number switches the timecode start off again, so the last of several values holds.
  plan->startAtTimecode = false;
  plan->startNumber = n;
  return std::string();
}

namespace {

// A timecode label: counted once the movie's timecode rate is known (the plan checks that the
// rate has such a frame), so only its form is checked here.
std::optional<timecode::Label> label(const std::string& text) {
  if (text.find_first_of(":;") == std::string::npos) return std::nullopt;
  return timecode::ParseLabel(text);
}

// One end of a range: a frame counted from 0, or a timecode label.
bool parseEnd(const std::string& text, std::optional<std::int32_t>* frame, std::optional<timecode::Label>* labelled) {
  // A malformed label falls through to the number check and fails there, because its ':' or ';' is
  // left over.
  if (const auto l = label(text)) {
    *labelled = l;
    return true;
  }
  std::int64_t n = 0;
  if (!ParseInteger(text, 0, INT32_MAX, &n)) return false;
  *frame = static_cast<std::int32_t>(n);
  return true;
}

// Labels of one day in the order they are shown (the separator aside).
bool before(const timecode::Label& a, const timecode::Label& b) {
  return std::tie(a.hours, a.minutes, a.seconds, a.frames) < std::tie(b.hours, b.minutes, b.seconds, b.frames);
}

}  // namespace

// Everything is gathered in locals and stored only at the end, so a refused value leaves the plan
// untouched and an accepted one replaces all of an earlier range.
std::string ApplyFrames(const std::string& v, translator::FramePlanOptions* plan) {
  const std::string usage =
      "--frames wants A-B, A- (to the end), -B (from the start) or A+N (N frames), A and B "
      "frames counted from 0 or timecode labels HH:MM:SS:FF, not '" +
      v + "'";
  std::optional<std::int32_t> first, last;
  std::optional<timecode::Label> firstLabel, lastLabel;
  std::optional<std::int32_t> count;
  if (const auto plus = v.find('+'); plus != std::string::npos) {
    std::int64_t n = 0;
    if (!parseEnd(v.substr(0, plus), &first, &firstLabel) || !ParseInteger(v.substr(plus + 1), 1, INT32_MAX, &n)) {
      return usage;
    }
    count = static_cast<std::int32_t>(n);
    // Summed in 64 bits and capped, so a large N cannot overflow: "10+5" gives 10 to 14. After a
    // label the end stays open here and the count goes into the plan instead.
    if (first) last = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{*first} + n - 1, INT32_MAX));
  } else {
    const auto dash = v.find('-');
    // A lone "-" names no end and is refused. Only the first dash splits, so "1-2-3" leaves "2-3"
    // as the second end, which is no number.
    if (dash == std::string::npos || (dash == 0 && dash + 1 == v.size())) return usage;
    const std::string from = v.substr(0, dash), to = v.substr(dash + 1);
    if ((!from.empty() && !parseEnd(from, &first, &firstLabel)) || (!to.empty() && !parseEnd(to, &last, &lastLabel))) {
      return usage;
    }
    if (first && last && *first > *last) return usage;
    // Order is checked only between ends of the same kind; a frame number and a label cannot be
    // compared without the timecode rate.
    if (firstLabel && lastLabel && before(*lastLabel, *firstLabel)) return usage;
  }
  plan->firstFrame = first;
  plan->lastFrame = last;
  plan->firstLabel = firstLabel;
  plan->lastLabel = lastLabel;
  plan->labelCount = firstLabel ? count : std::nullopt;
  return std::string();
}

std::string ApplyName(const std::string& v, translator::FramePlanOptions* plan) {
  std::string problem;
  // Unlike the reel below, the name is overwritten even when the text is refused, and then holds
  // no template.
  plan->name = translator::NameTemplate::Parse(v, &problem);
  return plan->name ? std::string() : problem;
}

std::string ApplyReel(const std::string& v, translator::FramePlanOptions* plan) {
  std::string problem = translator::ReelProblem(v);
  if (problem.empty()) plan->reel = v;
  return problem;
}

std::string ApplySet(const std::string& v, translator::FramePlanOptions* plan, translator::HeaderText* text) {
  // The reel is passed along because a header setting can change it as well as the header text.
  return translator::ApplyHeaderSetting(v, text, &plan->reel);
}

}  // namespace cli
