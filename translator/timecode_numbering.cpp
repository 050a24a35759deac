/*
 * Reads a DPX timecode word as a frame count by the rules of the movie's own timecode track. The
 * word's BCD pairs become a time label, which the track's media handler converts using the
 * definition found at time 0.
 */
#include "translator/timecode_numbering.h"

namespace translator {
namespace {

// Two BCD digits; false when either is no decimal digit.
bool Bcd(std::uint32_t word, int shift, std::uint8_t* out) {
  // With word 0x01023456 and shift 8, high is 3 and low is 4, which gives 34.
  const std::uint32_t high = (word >> (shift + 4)) & 0xF;
  const std::uint32_t low = (word >> shift) & 0xF;
  if (high > 9 || low > 9) return false;
  *out = static_cast<std::uint8_t>(high * 10 + low);
  return true;
}

}  // namespace

std::optional<std::int64_t> TimecodeFrameCount(MyMovie& movie, std::uint32_t dpxTimecode) {
  const qt::Media media = movie.timecodeMedia();
  // All bits set is DPX's mark for an undefined field.
  if (!movie.hasTimeCodeTrack() || media == nullptr || dpxTimecode == 0xFFFFFFFF) return std::nullopt;
  const qt::MediaHandler handler = qt::GetMediaHandler(media);
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  long ignored = 0;
  // Only def is used further on; the record at time 0 is not.
  if (handler == nullptr || qt::TCGetTimeCodeAtTime(handler, 0, &ignored, &def, &rec, nullptr) != qt::noErr) {
    return std::nullopt;
  }
  qt::TimeCodeRecord label{};
  if (!Bcd(dpxTimecode, 24, &label.t.hours) || !Bcd(dpxTimecode, 16, &label.t.minutes) ||
      !Bcd(dpxTimecode, 8, &label.t.seconds) || !Bcd(dpxTimecode, 0, &label.t.frames)) {
    return std::nullopt;
  }
  long frames = 0;
  if (qt::TCTimeCodeToFrameNumber(handler, &def, &label, &frames) != qt::noErr || frames < 0) return std::nullopt;
  return frames;
}

}  // namespace translator
