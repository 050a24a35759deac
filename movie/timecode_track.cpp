// Giving a movie a timecode track that spans its video, counting from a chosen label (00:00:00:00
// for addDummyTimecodeTrackToMovie), without or with drop frames. The timecode media shares the video media's time scale and
// frame duration, so a video media time is also a time of the timecode media.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "movie/MyMovie.h"
#include "platform/foundation/byte_order.h"
#include "timecode/timecode.h"

namespace {

constexpr qt::Fixed kTrackHeight = 0x140000;  // 20
constexpr qt::Fixed kRate1 = 0x10000;

// Labels a second of the new definition: the time scale over the frame duration, divided in single
// precision and rounded half up. False when that does not fit the definition's 8 bits or is 0.
bool LabelsPerSecond(qt::TimeScale scale, qt::TimeValue frameDuration, std::uint8_t* labels) {
  const float quotient = static_cast<float>(scale) / static_cast<float>(frameDuration);
  const double rounded = static_cast<double>(quotient) + 0.5;
  if (!std::isfinite(rounded) || rounded < 1.0 || rounded >= 256.0) return false;
  *labels = static_cast<std::uint8_t>(rounded);
  return true;
}

// The status the services left, or `fallback` when a call failed without saying why.
qt::OSErr FailureStatus(qt::OSErr fallback) {
  const qt::OSErr err = qt::GetMoviesError();
  return err != qt::noErr ? err : fallback;
}

}  // namespace

qt::OSErr MyMovie::addDummyTimecodeTrackToMovie() {
  qt::TimeCodeRecord start{};
  start.t = {0, 0, 0, 0};
  return addTimecodeTrackToMovie(start);
}

qt::OSErr MyMovie::addTimecodeTrackToMovie(const qt::TimeCodeRecord& start, bool dropFrame) {
  if (m_movieTrack == nullptr || m_movie == nullptr) return qt::invalidTrack;
  const qt::TimeScale scale = qt::GetMediaTimeScale(m_movieMedia);
  // The real frame duration, not the placeholder that m_avgDuration holds after opening: a track
  // written at the wrong rate would label every frame wrongly.
  const qt::TimeValue frameDuration = videoMediaAverageSampleDuration();
  std::uint8_t labels = 0;
  if (scale <= 0 || frameDuration <= 0 || !LabelsPerSecond(scale, frameDuration, &labels)) return qt::paramErr;
  // Drop-frame counting exists for 29.97 and 59.94 frames a second (30 or 60 labels a second at a
  // rate that is no whole number); the labels it skips (the first two or four of every minute but
  // each tenth) cannot start it.
  const timecode::Label label{start.t.hours, start.t.minutes, start.t.seconds, start.t.frames, dropFrame};
  if (!timecode::LabelFits(label, labels, nullptr) || (dropFrame && scale % frameDuration == 0)) return qt::paramErr;

  const auto width = static_cast<std::int16_t>(static_cast<std::int32_t>(m_movieSize.width));
  const qt::Track track = qt::NewMovieTrack(m_movie, qt::FixRatio(width, 1), kTrackHeight, 0);
  if (track == nullptr) return FailureStatus(qt::invalidTrack);
  const qt::Media media = qt::NewTrackMedia(track, qt::TimeCodeMediaType, scale, nullptr, 0);
  if (media == nullptr) return FailureStatus(qt::invalidMedia);
  const qt::MediaHandler handler = qt::GetMediaHandler(media);
  if (handler == nullptr) return FailureStatus(qt::noMediaHandler);

  const qt::TimeValue duration = qt::GetMediaDuration(m_movieMedia);
  qt::SetTrackEnabled(track, false);
  qt::TCSetTimeCodeFlags(handler, 0, qt::tcdfShowTimeCode);

  // The first step that fails decides the result; the later steps still run, so that the track is
  // left as complete as it can be and every edit is ended.
  qt::OSErr failed = qt::BeginMediaEdits(media);
  if (failed == qt::noErr) {
    qt::OwnedHandle desc = qt::NewHandleClear(sizeof(qt::TimeCodeDescription));
    qt::OwnedHandle sample = desc ? qt::NewHandle(4) : nullptr;
    if (!desc || !sample) {
      failed = qt::memFullErr;
    } else {
      qt::TimeCodeDescription tcd{};
      tcd.descSize = sizeof(qt::TimeCodeDescription);
      tcd.dataFormat = qt::TimeCodeMediaType;
      tcd.timeCodeDef.flags = qt::tc24HourMax | (dropFrame ? qt::tcDropFrame : 0);
      tcd.timeCodeDef.fTimeScale = scale;
      tcd.timeCodeDef.frameDuration = frameDuration;
      tcd.timeCodeDef.numFrames = labels;
      std::memcpy(desc->data(), &tcd, sizeof tcd);

      long startFrame = 0;
      failed = qt::TCTimeCodeToFrameNumber(handler, &tcd.timeCodeDef, &start, &startFrame);
      ns::StoreBE32(sample->data(), static_cast<std::uint32_t>(startFrame));
      if (failed == qt::noErr) {
        failed = qt::AddMediaSample(media, sample.get(), 0, static_cast<unsigned long>(qt::GetHandleSize(sample.get())),
                                    duration, desc.get(), 1, 0, nullptr);
      }
    }
  }
  const qt::OSErr ended = qt::EndMediaEdits(media);
  if (failed == qt::noErr) failed = ended;
  const qt::OSErr inserted = qt::InsertMediaIntoTrack(track, 0, 0, duration, kRate1);
  if (failed == qt::noErr) failed = inserted;

  const qt::Track video = qt::GetMovieIndTrackType(m_movie, 1, qt::VideoMediaType, qt::movieTrackMediaType);
  const qt::OSErr referenced =
      video != nullptr ? qt::AddTrackReference(video, track, qt::TimeCodeTrackReferenceType, nullptr) : qt::invalidTrack;
  if (failed == qt::noErr) failed = referenced;
  // Only a whole track replaces the timecode the object reads, so a failed add never hides the
  // movie's own timecode track.
  if (failed == qt::noErr) {
    m_tcTrack = track;
    m_tcMedia = media;
  }
  return failed;
}

std::optional<std::string> MyMovie::reelName() const {
  if (m_tcMedia == nullptr || qt::GetMediaSampleDescriptionCount(m_tcMedia) < 1) return std::nullopt;
  qt::OwnedHandle desc = qt::NewHandle(0);
  if (!desc) return std::nullopt;
  qt::GetMediaSampleDescription(m_tcMedia, 1, desc.get());
  std::string name;
  if (qt::GetHandleSize(desc.get()) == 0 || qt::TCGetSourceName(desc.get(), &name) != qt::noErr || name.empty())
    return std::nullopt;
  return name;
}
