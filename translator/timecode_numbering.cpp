/*
 * Turns a DPX timecode word into a frame count by unpacking it to a label and letting the movie's
 * own timecode handler count that label under the track's definition.
 */
#include "translator/timecode_numbering.h"

#include "timecode/timecode.h"

namespace translator {

std::optional<std::int64_t> TimecodeFrameCount(MyMovie& movie, std::uint32_t dpxTimecode) {
  const qt::Media media = movie.timecodeMedia();
  if (!movie.hasTimeCodeTrack() || media == nullptr || dpxTimecode == timecode::kNoWord) return std::nullopt;
  const qt::MediaHandler handler = qt::GetMediaHandler(media);
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  long ignored = 0;
  // Only the definition found at time 0 is used further on; the record read with it is dropped,
  // since the label comes from the word.
  if (handler == nullptr || qt::TCGetTimeCodeAtTime(handler, 0, &ignored, &def, &rec, nullptr) != qt::noErr) {
    return std::nullopt;
  }
  // The word was written at the definition's labels a second (frame pairs above 30).
  const std::optional<timecode::Label> label = timecode::LabelOfWord(dpxTimecode, def.numFrames);
  if (!label) return std::nullopt;
  qt::TimeCodeRecord counted{};
  counted.t = {static_cast<std::uint8_t>(label->hours), static_cast<std::uint8_t>(label->minutes),
               static_cast<std::uint8_t>(label->seconds), static_cast<std::uint8_t>(label->frames)};
  long frames = 0;
  // Zero is a valid count, so failure is told by an empty result and never by 0.
  if (qt::TCTimeCodeToFrameNumber(handler, &def, &counted, &frames) != qt::noErr || frames < 0) return std::nullopt;
  return frames;
}

}  // namespace translator
