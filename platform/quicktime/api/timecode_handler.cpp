// The timecode media handler's calls, over the model and handlers/timecode_math: the timecode at a
// time of a timecode media (its sample's frame number and its description's definition),
// conversions between frame numbers, labels and text, and the handler's display flags.
#include <cstring>
#include <limits>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/handlers/timecode_math.h"
#include "platform/quicktime/model/movie.h"
#include "platform/quicktime/model/sample_data.h"

namespace qt {
namespace {

using detail::SetMoviesError;

// The first check of the TC calls below. Once it returns noErr, mh and mh->media are non-null and
// the media is a timecode media, so a call may dereference both. A failure is already recorded
// with SetMoviesError under the call's name, and callers just return it.
OSErr needTimecodeHandler(const char* call, MediaHandler mh) {
  if (!mh || !mh->media) return SetMoviesError(invalidMedia, std::string(call) + ": no media handler");
  if (mh->media->mediaType() != TimeCodeMediaType)
    return SetMoviesError(cantFindHandler, std::string(call) + ": a " + engine::FourCCText(mh->media->mediaType()) +
                                               " media has no timecode handler");
  return noErr;
}

// Refuses a caller's definition before the conversion arithmetic sees it. timecodeSample makes the
// same test on a stored definition but answers invalidSampleDescription, since there the media's
// data is wrong and not an argument.
OSErr checkDefinition(const char* call, const TimeCodeDef& def) {
  if (TimeCodeDefStatus(def) != noErr)
    return SetMoviesError(paramErr, std::string(call) + ": a definition of 0 frames a second");
  return noErr;
}

// The definition and first frame number of timecode sample s: from the handler's last read when it
// is the same sample in the same place, otherwise described and read from the file.
OSErr timecodeSample(const char* kCall, MediaHandlerRecord& handler, std::uint64_t s, const engine::SampleInfo& info,
                     TimeCodeDef* defOut, std::int32_t* firstOut) {
  const MediaRecord& media = *handler.media;
  // The sample number alone does not identify the bytes: once the media's samples change, the same
  // number can stand for another place, so offset, size, description and pending must match too. A
  // hit skips the checks below, which passed before the entry was stored.
  if (const auto& last = handler.lastTimecodeSample;
      last && last->sample == s && last->offset == info.offset && last->size == info.size &&
      last->descriptionIndex == info.descriptionIndex && last->pending == info.pending) {
    *defOut = last->def;
    *firstOut = last->firstFrame;
    return noErr;
  }

  // Description indexes count from 1, so index 1 is descriptions[0]. Index 0 must be refused here,
  // or the subtraction below would wrap.
  if (info.descriptionIndex < 1 || info.descriptionIndex > media.descriptions.size())
    return SetMoviesError(invalidSampleDescIndex,
                          std::string(kCall) + ": description " + std::to_string(info.descriptionIndex));
  const auto memory = engine::DescriptionToMemory(TimeCodeMediaType, media.descriptions[info.descriptionIndex - 1]);
  // Guards the memcpy, which takes sizeof desc bytes whatever the vector holds. A longer
  // description is accepted and its tail ignored.
  if (memory.size() < sizeof(TimeCodeDescription))
    return SetMoviesError(invalidSampleDescription, std::string(kCall) + ": timecode description too small");
  TimeCodeDescription desc;
  std::memcpy(&desc, memory.data(), sizeof desc);
  const TimeCodeDef def = desc.timeCodeDef;
  // TCGetTimeCodeAtTime multiplies by both fTimeScale and frameDuration and divides by the product
  // with the latter, so zero or negative values must stop here.
  if (def.fTimeScale <= 0 || def.frameDuration <= 0 || TimeCodeDefStatus(def) != noErr)
    return SetMoviesError(invalidSampleDescription, std::string(kCall) + ": timecode definition with time scale " +
                                                        std::to_string(def.fTimeScale) + ", frame duration " +
                                                        std::to_string(def.frameDuration) + ", " +
                                                        std::to_string(def.numFrames) + " frames a second");

  // The frame number is a signed 32-bit big-endian value in the first four bytes; a larger sample
  // passes and the rest of it is not read.
  if (info.size < 4)
    return SetMoviesError(invalidSampleTable,
                          std::string(kCall) + ": timecode sample of " + std::to_string(info.size) + " bytes");
  std::uint8_t bytes[4];
  engine::SampleSource source;
  engine::Status st = engine::LocateSampleData(media, info, &source);
  if (st) st = engine::ReadSampleData(source, bytes, sizeof bytes);
  if (!st) {
    // Puts the call's name before the place the engine reported, so the recorded error tells both.
    st.where = std::string(kCall) + ": " + st.where;
    return SetMoviesError(st);
  }
  *defOut = def;
  *firstOut = static_cast<std::int32_t>(engine::LoadBE32(bytes));
  // Stored only after everything succeeded, so a failed read leaves the earlier entry as it was.
  handler.lastTimecodeSample = MediaHandlerRecord::TimecodeSample{
      s, info.offset, info.size, info.descriptionIndex, info.pending, *firstOut, def};
  return noErr;
}

}  // namespace

// Finds the sample in force, gets its definition and first frame number from timecodeSample, and
// adds the whole frames elapsed since the sample began. frameNum, tcdef and tcrec may each be
// null, and none is written when the call fails.
OSErr TCGetTimeCodeAtTime(MediaHandler mh, TimeValue mediaTime, long* frameNum, TimeCodeDef* tcdef,
                          TimeCodeRecord* tcrec, void* srcRef) {
  constexpr const char* kCall = "TCGetTimeCodeAtTime";
  if (const OSErr e = needTimecodeHandler(kCall, mh); e != noErr) return e;
  if (srcRef) return detail::BadArgument(kCall, "source references are not supported");
  const MediaRecord& media = *mh->media;
  if (mediaTime < 0) return SetMoviesError(timeNotInMedia, std::string(kCall) + ": time " + std::to_string(mediaTime));
  // The sample in force: the last one starting at or before the time. A timecode sample counts on
  // past its own end (ffmpeg writes one sample for the whole track), so a time after the last
  // sample still has its timecode.
  const auto s = media.samples.lastAtOrBefore(mediaTime);
  // Happens when the media has no samples or its first one starts after mediaTime.
  if (!s)
    return SetMoviesError(timeNotInMedia, std::string(kCall) + ": no timecode sample at " + std::to_string(mediaTime));
  const engine::SampleInfo info = media.samples.sample(*s);
  TimeCodeDef def{};
  std::int32_t first = 0;
  if (const OSErr e = timecodeSample(kCall, *mh, *s, info, &def, &first); e != noErr) return e;
  // Frames since the sample's start: media time units to the definition's, whole frames only.
  __extension__ using Wide = __int128;  // exact products of 64-bit times
  // Both sides are scaled to avoid fractions. With a media time scale of 600 and a definition of
  // 24000/1001, 50 units after the sample's start give 1200000 / 600600, which is frame 1; 51
  // units give 1224000 / 600600, frame 2.
  const Wide elapsed = static_cast<Wide>(mediaTime - info.time) * def.fTimeScale;
  const Wide perFrame = static_cast<Wide>(media.timeScale()) * def.frameDuration;
  // A media time scale of 0 would make the divisor 0; the result is then the sample's first frame
  // number.
  Wide frame = first + (perFrame > 0 ? elapsed / perFrame : 0);
  // Only the upper end needs a limit: elapsed is not negative, so frame cannot fall below first,
  // which is a 32-bit value.
  if (frame > std::numeric_limits<long>::max()) frame = std::numeric_limits<long>::max();

  if (frameNum) *frameNum = static_cast<long>(frame);
  if (tcdef) *tcdef = def;
  if (tcrec) *tcrec = TimeCodeFromFrameNumber(def, static_cast<long>(frame));
  return SetMoviesError(noErr);
}

// The handler only has to pass the check. The conversion uses the caller's definition, not the one
// stored in the media, and reads no sample.
OSErr TCFrameNumberToTimeCode(MediaHandler mh, long frameNumber, const TimeCodeDef* tcdef, TimeCodeRecord* tcrec) {
  constexpr const char* kCall = "TCFrameNumberToTimeCode";
  if (const OSErr e = needTimecodeHandler(kCall, mh); e != noErr) return e;
  if (!tcdef || !tcrec) return detail::BadArgument(kCall, "no definition or no place for the timecode");
  if (const OSErr e = checkDefinition(kCall, *tcdef); e != noErr) return e;
  *tcrec = TimeCodeFromFrameNumber(*tcdef, frameNumber);
  return SetMoviesError(noErr);
}

// The reverse conversion, again with the caller's definition alone; *frameNumber is left untouched
// on an error.
OSErr TCTimeCodeToFrameNumber(MediaHandler mh, const TimeCodeDef* tcdef, const TimeCodeRecord* tcrec,
                              long* frameNumber) {
  constexpr const char* kCall = "TCTimeCodeToFrameNumber";
  if (const OSErr e = needTimecodeHandler(kCall, mh); e != noErr) return e;
  if (!tcdef || !tcrec || !frameNumber) return detail::BadArgument(kCall, "no definition, timecode or frame number");
  if (const OSErr e = checkDefinition(kCall, *tcdef); e != noErr) return e;
  *frameNumber = FrameNumberFromTimeCode(*tcdef, *tcrec);
  return SetMoviesError(noErr);
}

// The text is a counted string, with its length in the first byte. No buffer size is passed, so
// the caller must provide enough room.
OSErr TCTimeCodeToString(MediaHandler mh, const TimeCodeDef* tcdef, const TimeCodeRecord* tcrec, unsigned char* tcStr) {
  constexpr const char* kCall = "TCTimeCodeToString";
  if (const OSErr e = needTimecodeHandler(kCall, mh); e != noErr) return e;
  if (!tcdef || !tcrec || !tcStr) return detail::BadArgument(kCall, "no definition, timecode or text buffer");
  if (const OSErr e = checkDefinition(kCall, *tcdef); e != noErr) return e;
  TimeCodeToCountedString(*tcdef, *tcrec, tcStr);
  return SetMoviesError(noErr);
}

OSErr TCSetTimeCodeFlags(MediaHandler mh, long flags, long flagsMask) {
  if (const OSErr e = needTimecodeHandler("TCSetTimeCodeFlags", mh); e != noErr) return e;
  // Changes only the bits set in flagsMask. With flags 5 stored, a call with flags 2 and mask 3
  // keeps bit 4 and sets bit 2, giving 6; a mask of 0 changes nothing.
  mh->timecodeFlags = (mh->timecodeFlags & ~flagsMask) | (flags & flagsMask);
  return SetMoviesError(noErr);
}

OSErr TCGetTimeCodeFlags(MediaHandler mh, long* flags) {
  if (const OSErr e = needTimecodeHandler("TCGetTimeCodeFlags", mh); e != noErr) return e;
  // Unlike the optional outputs of TCGetTimeCodeAtTime, this one is required.
  if (!flags) return detail::BadArgument("TCGetTimeCodeFlags", "no place for the flags");
  *flags = mh->timecodeFlags;
  return SetMoviesError(noErr);
}

}  // namespace qt
