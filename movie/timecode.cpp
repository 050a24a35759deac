// The timecode track: finding it, the timecode at a movie time, and a frame's DPX time code word.
#include <algorithm>
#include <cstdint>

#include "movie/MyMovie.h"
#include "platform/quicktime/handlers/timecode_math.h"
#include "timecode/timecode.h"

namespace {

constexpr std::uint32_t kNoTimecode = timecode::kNoWord;

}  // namespace

qt::OSErr MyMovie::getTimecodeInfo() {
  m_bGotTimecode = false;
  const long trackCount = qt::GetMovieTrackCount(m_movie);
  for (long index = 1; index <= trackCount; ++index) {
    qt::Track track = qt::GetMovieIndTrack(m_movie, index);
    qt::Media media = qt::GetTrackMedia(track);
    qt::OSType mediaType = 0;
    qt::GetMediaHandlerDescription(media, &mediaType, nullptr, nullptr);
    if (qt::GetMoviesError() != qt::noErr) continue;
    if (mediaType == qt::TimeCodeMediaType) {
      m_tcTrack = track;
      m_tcMedia = media;
      m_bGotTimecode = true;
      break;
    }
  }
  return qt::noErr;
}

qt::OSErr MyMovie::getTimeCodeAtTime(qt::TimeValue movieTime, qt::TimeCodeDef* def, qt::TimeCodeRecord* rec) {
  if (m_tcTrack == nullptr) return qt::paramErr;
  const qt::TimeValue duration = m_movie != nullptr ? qt::GetMovieDuration(m_movie) : 0;
  // Within the movie, past a shorter timecode track's end, the timecode counts on as it does for
  // the frames; past the movie's end there is none.
  const bool inMovie = movieTime >= 0 && movieTime < duration;
  qt::TimeValue mediaTime = inMovie ? timecodeMediaTimeAt(movieTime) : qt::TrackTimeToMediaTime(movieTime, m_tcTrack);
  bool atEnd = false;
  if (mediaTime == -1 && m_movie != nullptr && movieTime == duration) {
    // The movie's end: the timecode one frame after the last video frame's.
    const qt::OSType video = qt::VideoMediaType;
    qt::TimeValue lastFrame = -1;
    qt::GetMovieNextInterestingTime(m_movie, qt::nextTimeMediaSample, 1, &video, movieTime, qt::X2Fix(-1.0),
                                    &lastFrame, nullptr);
    if (lastFrame < 0) return qt::paramErr;
    mediaTime = timecodeMediaTimeAt(lastFrame);
    atEnd = true;
  }
  if (mediaTime < 0 || m_tcMedia == nullptr) return qt::paramErr;

  qt::MediaHandler handler = qt::GetMediaHandler(m_tcMedia);
  long frameNumber = 0;
  const qt::OSErr err = qt::TCGetTimeCodeAtTime(handler, mediaTime, &frameNumber, def, rec, nullptr);
  if (err != qt::noErr || !atEnd) return err;
  return qt::TCFrameNumberToTimeCode(handler, frameNumber + 1, def, rec);
}

qt::TimeValue MyMovie::timecodeMediaTimeAt(qt::TimeValue movieTime) {
  const qt::TimeValue mediaTime = qt::TrackTimeToMediaTime(movieTime, m_tcTrack);
  const qt::TimeValue end = qt::GetTrackDuration(m_tcTrack);
  if (mediaTime >= 0 || movieTime < end) return mediaTime;
  // Past the track's end (a timecode track cut shorter than the video) the timecode counts on from
  // the track's last edit at its media's own rate, as a continuous recording would.
  qt::TimeValue lastEdit = -1;
  qt::TimeValue editMedia = -1;
  if (end > 0) {
    qt::GetTrackNextInterestingTime(m_tcTrack, qt::nextTimeTrackEdit, end, qt::X2Fix(-1.0), &lastEdit, nullptr);
    if (lastEdit < 0) return -1;
    editMedia = qt::TrackTimeToMediaTime(lastEdit, m_tcTrack);
  } else if (qt::GetMediaSampleCount(m_tcMedia) > 0) {
    // A track that lasts nothing but holds a sample (a fragmented movie's timecode sample lasts 0,
    // its writer not knowing for how long it would count) counts from the movie's start.
    lastEdit = 0;
    editMedia = 0;
  }
  const qt::TimeScale movieScale = qt::GetMovieTimeScale(m_movie);
  if (editMedia < 0 || movieScale <= 0) return -1;  // an empty last edit shows no label to go on from
  const std::int64_t elapsed =
      (static_cast<std::int64_t>(movieTime) - lastEdit) * qt::GetMediaTimeScale(m_tcMedia) / movieScale;
  return static_cast<qt::TimeValue>(std::min<std::int64_t>(editMedia + elapsed, INT32_MAX));
}

qt::TimeValue MyMovie::timecodeStartDelay() const {
  if (m_movieTrack == nullptr || m_movieMedia == nullptr) return 0;
  qt::TimeValue firstDecode = -1, firstDisplay = -1;
  long sample = 0;
  qt::SampleNumToMediaTime(m_movieMedia, 1, &firstDecode, nullptr);
  qt::MediaDisplayIndexToSampleNum(m_movieMedia, 1, &sample, &firstDisplay, nullptr);
  // Only where the movie starts the video at its first decode time, which no picture is shown at:
  // an edit that skips the delay, an empty edit and media skipped by an edit are the movie's own
  // timing and keep their movie time.
  if (firstDecode < 0 || firstDisplay <= firstDecode || qt::TrackTimeToMediaTime(0, m_movieTrack) != firstDecode) {
    return 0;
  }
  const qt::TimeValue shown = qt::MediaTimeToTrackTime(firstDisplay, m_movieTrack);
  return shown > 0 ? shown : 0;
}

qt::TimeValue MyMovie::timecodeMediaTimeFor(qt::TimeValue videoTime, qt::TimeValue frameDuration) {
  // Without both tracks there is nothing to map through.
  if (m_movieTrack == nullptr || m_tcTrack == nullptr) return videoTime;
  const qt::TimeValue movieTime = qt::MediaTimeToTrackTime(videoTime, m_movieTrack);
  if (movieTime < 0) return -1;  // the movie never shows this frame
  const qt::TimeValue delay = timecodeStartDelay();
  // Same units from the same origin: the video time is already the timecode media's time.
  if (delay == 0 && qt::GetMediaTimeScale(m_movieMedia) == qt::GetMediaTimeScale(m_tcMedia) &&
      qt::MediaTimeToTrackTime(videoTime, m_tcTrack) == movieTime) {
    return videoTime;
  }
  // The movie's time scale is often coarser than either media's, so a frame's start can round to
  // just before it and land in the previous timecode frame; the middle of the frame cannot.
  const std::int64_t half = static_cast<std::int64_t>(videoTime) + frameDuration / 2;
  const qt::TimeValue middle =
      qt::MediaTimeToTrackTime(static_cast<qt::TimeValue>(std::min<std::int64_t>(half, INT32_MAX)), m_movieTrack);
  return timecodeMediaTimeAt(std::max<qt::TimeValue>((middle >= 0 ? middle : movieTime) - delay, 0));
}

namespace {

std::uint32_t WordOf(const std::optional<timecode::Timecode>& tc) { return tc ? tc->word() : kNoTimecode; }

}  // namespace

std::uint32_t MyMovie::dpxTimecodeForFrame(std::int32_t frame) { return WordOf(timecodeForFrame(frame)); }

std::uint32_t MyMovie::dpxTimecodeForPresentedFrame(std::int32_t frame) {
  return WordOf(timecodeForPresentedFrame(frame));
}

std::uint32_t MyMovie::dpxTimecodeAtMovieTime(qt::TimeValue movieTime) {
  return WordOf(timecodeAtMovieTime(movieTime));
}

std::optional<timecode::Timecode> MyMovie::timecodeForFrame(std::int32_t frame) {
  // The timecode of when the sample is shown: its display time (decode time and composition
  // offset), which is its decode time in a movie without composition offsets. Pictures reordered
  // by B-frames thus keep their labels whatever order they are stored in.
  qt::TimeValue displayTime = -1;
  qt::TimeValue frameDuration = 0;
  if (frame >= 0 && m_movieMedia != nullptr) {
    qt::SampleNumToMediaDisplayTime(m_movieMedia, static_cast<long>(frame) + 1, &displayTime, &frameDuration);
  }
  return timecodeForVideoTime(frame, displayTime, frameDuration);
}

std::optional<timecode::Timecode> MyMovie::timecodeForPresentedFrame(std::int32_t frame) {
  qt::TimeValue displayTime = -1;
  qt::TimeValue frameDuration = 0;
  presentedTimeForFrame(frame, &displayTime, &frameDuration);
  return timecodeForVideoTime(frame, displayTime, frameDuration);
}

std::optional<timecode::Timecode> MyMovie::timecodeForVideoTime(std::int32_t frame, qt::TimeValue videoTime,
                                                                qt::TimeValue frameDuration) {
  qt::TimeValue time = videoTime;
  if (frame > 0) time = videoTime - firstFrameStartTime();
  if (videoTime < 0) return std::nullopt;
  if (m_tcMedia == nullptr) return std::nullopt;

  return timecodeAtTimecodeTime(timecodeMediaTimeFor(time, frameDuration));
}

std::optional<timecode::Timecode> MyMovie::timecodeAtMovieTime(qt::TimeValue movieTime) {
  if (m_tcTrack == nullptr || m_tcMedia == nullptr || movieTime < 0) return std::nullopt;
  return timecodeAtTimecodeTime(timecodeMediaTimeAt(std::max<qt::TimeValue>(movieTime - timecodeStartDelay(), 0)));
}

std::optional<timecode::Timecode> MyMovie::timecodeAtTimecodeTime(qt::TimeValue tcTime) {
  if (tcTime < 0) return std::nullopt;
  const qt::MediaHandler handler = qt::GetMediaHandler(m_tcMedia);
  qt::TimeCodeDef def{};
  qt::TimeCodeRecord rec{};
  long frameNumber = 0;
  if (qt::TCGetTimeCodeAtTime(handler, tcTime, &frameNumber, &def, &rec, nullptr) != qt::noErr) return std::nullopt;
  // SMPTE 12M labels end at 23:59:59 and know no negative times: a count past a day, or before its
  // start, wraps around the day (drop-frame counting included), whatever the track's own flags say.
  // A counter track counts frames all the same, at its labels a second.
  if (def.numFrames == 0) return std::nullopt;
  const timecode::Timecode tc(timecode::Rate{def.fTimeScale, def.frameDuration}, qt::CountingOf(def), frameNumber);
  // Labels that no word holds (above 80 a second) are no DPX timecode either.
  if (tc.word() == kNoTimecode) return std::nullopt;
  return tc;
}
