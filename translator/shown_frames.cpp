#include "translator/shown_frames.h"

#include <algorithm>
#include <limits>

namespace translator {

std::optional<std::vector<ShownFrame>> ShownFrames(MyMovie& movie, std::string* problem) {
  const qt::Track track = movie.videoTrack();
  const qt::Media media = movie.videoMedia();
  std::vector<ShownFrame> frames;
  if (track == nullptr || media == nullptr) return frames;
  // The walk is made in 32-bit times: a track or media whose times pass them would lose its later
  // frames, so it is refused instead.
  constexpr qt::TimeValue64 kLatest = std::numeric_limits<qt::TimeValue>::max();
  const qt::TimeValue64 trackEnd = qt::GetTrackDuration64(track);
  const qt::TimeValue64 mediaEnd = std::max(qt::GetMediaDuration64(media), qt::GetMediaDisplayEndTime(media));
  if (trackEnd > kLatest || mediaEnd > kLatest) {
    if (problem)
      *problem = "its video track's times pass " + std::to_string(kLatest) + " (it lasts " + std::to_string(trackEnd) +
                 " in movie time, its media " + std::to_string(mediaEnd) + " in media time)";
    return std::nullopt;
  }
  const std::int64_t movieScale = qt::GetMovieTimeScale(movie.movie());
  const std::int64_t mediaScale = qt::GetMediaTimeScale(media);
  short flags = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;
  qt::TimeValue from = 0;
  for (;;) {
    qt::TimeValue start = -1;
    qt::TimeValue duration = 0;
    qt::GetTrackNextInterestingTime(track, flags, from, 0x10000, &start, &duration);
    // The end of the track, or a time that does not move on, which would loop for ever.
    if (start < 0 || ((flags & qt::nextTimeEdgeOK) == 0 && start <= from)) break;
    // The middle of its showing: a movie time scale coarser than the media's rounds a start to a
    // time that may map back just before the sample.
    // Within the track, so it fits a time value; summed in 64 bits all the same.
    const auto middle = static_cast<qt::TimeValue>(qt::TimeValue64{start} + (duration > 1 ? duration / 2 : 0));
    const qt::TimeValue mediaTime = qt::TrackTimeToMediaTime(middle, track);
    long sampleNumber = 0;
    qt::TimeValue sampleDuration = 0;
    // Edits map to display times: with B-frames the sample decoded then is another than the one shown.
    if (mediaTime >= 0) qt::MediaDisplayTimeToSampleNum(media, mediaTime, &sampleNumber, nullptr, &sampleDuration);
    // A sample the edit shows for no more than half its duration is no frame: a stream-copy trim
    // starts its edit inside a picture (12/24000 s before its end, or half-way), and players
    // (ffmpeg's among them) do not show that sliver, whose timecode would be the next frame's.
    const bool sliver = sampleNumber >= 1 && sampleDuration > 0 && movieScale > 0 && mediaScale > 0 &&
                        2 * static_cast<std::int64_t>(duration) * mediaScale <=
                            static_cast<std::int64_t>(sampleDuration) * movieScale;
    if (sampleNumber >= 1 && !sliver) {
      if (frames.size() >= kMaxShownFrames) {
        if (problem) *problem = "its edit list shows more than " + std::to_string(kMaxShownFrames) + " frames";
        return std::nullopt;
      }
      frames.push_back({static_cast<std::int32_t>(sampleNumber - 1), middle});
    }
    flags = qt::nextTimeMediaSample;
    from = start;
  }
  return frames;
}

}  // namespace translator
