// Time walks and conversions: the next or previous sample in movie time through each track's edits,
// the same within one media, movie <-> media time, and sample number <-> media time. Every lookup
// is a binary search of the sample table or the edit list; nothing walks from the first sample.
//
// A sample's movie time is where its media time lands through its edit, rounded up; a sample that
// begins before an edit's media time shows from the edit's start, so an edit start is a sample
// time when some sample covers the edit's first media time. Edits, and so every walk in movie
// time, speak of the samples' display times (decode time plus composition offset), in display
// order; the media walk and the sample number lookups keep to decode times.
#include <algorithm>
#include <limits>
#include <optional>

#include "platform/quicktime/api/call_support.h"
#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"

namespace qt {
namespace {

using detail::ClampTime;
using detail::SetMoviesError;
using engine::Edit;
using engine::EditList;
using engine::SampleTable;

// The sync sample flag is left out on purpose: checkFlags refuses it first, with an error of its
// own.
constexpr short kKnownFlags = nextTimeMediaSample | nextTimeMediaEdit | nextTimeTrackEdit | nextTimeEdgeOK;

constexpr std::int64_t kTimeMax = std::numeric_limits<std::int64_t>::max();

// Sums of times from a file saturate instead of overflowing.
std::int64_t addTimes(std::int64_t a, std::int64_t b) {
  // The test is made by subtraction because the sum itself must not overflow, which is undefined
  // for signed integers. For example, kTimeMax - 5 plus 10 gives kTimeMax.
  if (b > 0 && a > kTimeMax - b) return kTimeMax;
  return a + b;
}

// The media time just past the edit's last one. An edit of 600 at movie scale 600, from media time
// 1000 at media scale 30000 and rate 1, ends at 1000 + 30000 = 31000.
std::int64_t mediaEndOf(const Edit& e, TimeScale movieScale, TimeScale mediaScale) {
  return addTimes(e.mediaTime, engine::EditMediaDuration(e, movieScale, mediaScale));
}

// Times are in the movie's scale when they come from TrackTimes, and in the media's scale in
// GetMediaNextInterestingTime.
struct Found {
  std::int64_t time = -1;
  std::int64_t duration = 0;
};

// The track's edits: its own list, or the whole media from 0 at rate 1 kept in `scratch`.
const EditList& editsOf(const TrackRecord& t, EditList& scratch) {
  // The result refers either to the track's own list or to `scratch`. The caller must keep
  // `scratch` alive, and not fill it again, while the result is in use.
  if (t.explicitEdits) return t.edits;
  scratch.assign(t.effectiveEdits());
  return scratch;
}

// One track's view for the walks: its edits and the two time scales.
class TrackTimes {
 public:
  // The track must have passed usable() first, as its media and movie are used here without a
  // test. The edits are held by reference, so `scratch` must outlive this object.
  TrackTimes(const TrackRecord& t, EditList& scratch)
      : edits_(editsOf(t, scratch).edits()),
        samples_(t.media->samples),
        movieScale_(t.movie->timeScale()),
        mediaScale_(t.media->timeScale()) {}

  // Finds the earliest start after t, or at t when edgeOK is set. Edits are tried in track order
  // and the first answer is returned, since a later edit can't start sooner.
  std::optional<Found> next(std::int64_t t, bool edgeOK, bool samples, bool editStarts) const {
    // The first edit that ends after t; edits are contiguous, so their ends never decrease.
    auto it = std::upper_bound(edits_.begin(), edits_.end(), t,
                               [](std::int64_t v, const Edit& e) { return v < e.trackEnd(); });
    for (; it != edits_.end(); ++it) {
      const Edit& e = *it;
      // An edit of no length shows nothing, so neither its start nor a sample in it can be an
      // answer.
      if (e.duration == 0) continue;
      // Tells whether the edit's own start is still ahead. For an edit from 100 to 200 it counts
      // at t = 99, at t = 100 only with edgeOK, and not at t = 150. It is true for each edit after
      // the first one looked at.
      const bool startCounts = t < e.trackStart || (edgeOK && t == e.trackStart);
      // No sample in the edit shows before its start, so the edit start is answered first, with
      // the length of the whole edit. This comes before the test for empty edits, so the start of
      // a gap counts as well.
      if (editStarts && startCounts) return Found{e.trackStart, static_cast<std::int64_t>(e.duration)};
      if (!samples || e.empty()) continue;
      // At rate 0 one sample is held for the whole edit. It shows from the edit's start, and
      // nothing else begins inside.
      if (e.rate == 0) {
        if (startCounts && samples_.displayedCovering(e.mediaTime))
          return Found{e.trackStart, static_cast<std::int64_t>(e.duration)};
        continue;
      }
      // The earliest media time at which a sample may begin. With movie scale 600, media scale
      // 1000, an edit from 0 and t = 10, media(t) is 16 and low is 17, which shows at 10.2 rounded
      // up, 11. With edgeOK, media(9) is 15 and low is 16, which shows at 9.6 rounded up, exactly
      // 10.
      std::int64_t low;
      if (startCounts) {
        // With equal scales, samples 100 long and an edit from media time 250, the sample from 200
        // to 300 shows from the edit's start for 50. If no sample covers that time, the search
        // goes on to the first one that begins later in the edit.
        if (auto s = samples_.displayedCovering(e.mediaTime)) return shown(e, *s, e.trackStart);
        low = e.mediaTime;
      } else {
        // A sample shows from movie time ceil(movie(media)): after t means media > media(t); at t
        // or after means media > media(t - 1).
        low = addTimes(engine::MovieToMedia(e, edgeOK ? t - 1 : t, movieScale_, mediaScale_), 1);
      }
      // When the rest of this edit has no further sample, the loop goes on to the next edit, whose
      // start then counts.
      if (auto f = firstIn(e, low)) return f;
    }
    return std::nullopt;
  }

  // The mirror of next(): finds the latest start before t, or at t when edgeOK is set, going back
  // through the edits until one has an answer.
  std::optional<Found> previous(std::int64_t t, bool edgeOK, bool samples, bool editStarts) const {
    const std::int64_t limit = edgeOK ? t : t - 1;  // the latest start that counts
    // The last edit that starts at or before the limit.
    auto it = std::upper_bound(edits_.begin(), edits_.end(), limit,
                               [](std::int64_t v, const Edit& e) { return v < e.trackStart; });
    // The search ends one past the wanted edit, so the iterator steps back before it is read. If
    // no edit starts by the limit, the loop doesn't run.
    while (it != edits_.begin()) {
      const Edit& e = *--it;
      if (e.duration == 0) continue;
      // A sample inside the edit starts no earlier than the edit itself, so it is looked at first.
      if (auto f = previousSample(e, limit, samples)) return f;
      // When a sample and the edit start at the same time, the sample has already been returned
      // with its own duration. next() does it the other way round and gives the edit's duration.
      if (editStarts) return Found{e.trackStart, static_cast<std::int64_t>(e.duration)};
    }
    return std::nullopt;
  }

 private:
  // Finds the last sample shown in this edit by the limit. The caller has made sure that the edit
  // starts no later than the limit, so the edit's start itself is always within reach.
  std::optional<Found> previousSample(const Edit& e, std::int64_t limit, bool samples) const {
    if (!samples || e.empty()) return std::nullopt;
    if (e.rate == 0) {
      if (samples_.displayedCovering(e.mediaTime)) return Found{e.trackStart, static_cast<std::int64_t>(e.duration)};
      return std::nullopt;
    }
    // For an edit that ends before the limit, the search begins at its last moment; trackEnd
    // already belongs to the next edit.
    const std::int64_t latest = std::min(limit, e.trackEnd() - 1);
    // Starts at or before `latest` in movie time are media times at or before media(latest).
    std::int64_t y = engine::MovieToMedia(e, latest, movieScale_, mediaScale_);
    // The media end is exclusive as well, so a sample beginning there is not part of this edit.
    y = std::min(y, mediaEnd(e) - 1);
    // The comparison is strict because a sample that begins at or before the edit's media time
    // shows from the edit's start. That case is left to the covering lookup further down.
    if (auto s = samples_.lastDisplayedAtOrBefore(y); s && samples_.displayTimeAt(*s) > e.mediaTime) {
      const std::int64_t at = engine::MediaToMovie(e, samples_.displayTimeAt(*s), movieScale_, mediaScale_);
      if (at < e.trackEnd()) return shown(e, *s, at);
    }
    // No sample begins inside the edit by the limit, so the one on display at its first media time
    // is the answer, if there is one.
    if (auto s = samples_.displayedCovering(e.mediaTime)) return shown(e, *s, e.trackStart);
    return std::nullopt;
  }

  std::int64_t mediaEnd(const Edit& e) const { return mediaEndOf(e, movieScale_, mediaScale_); }

  // The first sample starting at media time `low` or later that still shows in the edit.
  std::optional<Found> firstIn(const Edit& e, std::int64_t low) const {
    // The index found is a position in display order, not a sample number, and has to be used with
    // the lookups ending in At.
    auto s = samples_.firstDisplayedAtOrAfter(low);
    if (!s || samples_.displayTimeAt(*s) >= mediaEnd(e)) return std::nullopt;
    const std::int64_t at = engine::MediaToMovie(e, samples_.displayTimeAt(*s), movieScale_, mediaScale_);
    if (at >= e.trackEnd()) return std::nullopt;  // lands on the next edit's start
    return shown(e, *s, at);
  }

  // The sample at display position k shown from movie time `at` in edit e: until it ends or the
  // edit does.
  Found shown(const Edit& e, std::uint64_t k, std::int64_t at) const {
    // The end is first cut in media time, to the sample's or the edit's end, and after conversion
    // cut again to the edit's end in movie time, as rounding up may go past it.
    const std::int64_t end =
        std::min(addTimes(samples_.displayTimeAt(k), samples_.displayDurationAt(k)), mediaEnd(e));
    const std::int64_t movieEnd = std::min(engine::MediaToMovie(e, end, movieScale_, mediaScale_), e.trackEnd());
    // The duration can be 0 when the movie's scale is coarse. At movie scale 10 and media scale
    // 1000, a sample from 1 to 2 both starts and ends at movie time 1, since 0.01 and 0.02 round
    // up alike.
    return Found{at, std::max<std::int64_t>(0, movieEnd - at)};
  }

  // Both references point into the track or the caller's scratch list, so neither may change while
  // this object is in use.
  const std::vector<Edit>& edits_;
  const SampleTable& samples_;
  TimeScale movieScale_;
  TimeScale mediaScale_;
};

// Must hold before a TrackTimes is made or a time converted: both pointers are followed there, and
// a scale of 0 allows no conversion.
bool usable(const TrackRecord& t) { return t.media && t.movie && t.movie->timeScale() > 0 && t.media->timeScale() > 0; }

// The callers have checked interestingTime, while interestingDuration may be null. Nothing found
// gives -1 and 0 and is not an error.
void put(TimeValue* interestingTime, TimeValue* interestingDuration, const std::optional<Found>& f) {
  // A time past what a time value holds is as good as none.
  if (!f || f->time > std::numeric_limits<TimeValue>::max()) {
    *interestingTime = -1;
    if (interestingDuration) *interestingDuration = 0;
    return;
  }
  *interestingTime = static_cast<TimeValue>(f->time);
  if (interestingDuration) *interestingDuration = ClampTime(f->duration);
}

// On failure the error is already recorded, so the callers simply return.
OSErr checkFlags(const char* call, short flags) {
  if (flags & nextTimeSyncSample)
    return SetMoviesError(featureUnsupported, std::string(call) + ": sync sample search is not supported");
  // At least one kind of thing to look for must be named; nextTimeEdgeOK alone is refused.
  if ((flags & ~kKnownFlags) != 0 || (flags & (nextTimeMediaSample | nextTimeMediaEdit | nextTimeTrackEdit)) == 0)
    return SetMoviesError(paramErr, std::string(call) + ": flags " + std::to_string(flags));
  return noErr;
}

}  // namespace

void GetMovieNextInterestingTime(Movie m, short interestingTimeFlags, short numMediaTypes,
                                 const OSType* whichMediaTypes, TimeValue time, Fixed rate, TimeValue* interestingTime,
                                 TimeValue* interestingDuration) {
  constexpr const char* kCall = "GetMovieNextInterestingTime";
  if (!interestingTime) return (void)detail::BadArgument(kCall, "no place for the time");
  *interestingTime = -1;
  if (interestingDuration) *interestingDuration = 0;
  if (!m) return (void)detail::NoMovie(kCall);
  // With a count of 0 the list is not read and tracks of all media types are searched; a positive
  // count needs a list.
  if (numMediaTypes < 0 || (numMediaTypes > 0 && !whichMediaTypes))
    return (void)detail::BadArgument(kCall, "media types");
  if (checkFlags(kCall, interestingTimeFlags) != noErr) return;
  const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
  const bool samples = (interestingTimeFlags & nextTimeMediaSample) != 0;
  // The two edit flags are treated alike: either one asks for the starts of the track's edits.
  const bool editStarts = (interestingTimeFlags & (nextTimeMediaEdit | nextTimeTrackEdit)) != 0;
  // Just the sign of the rate matters, and a rate of 0 searches forward.
  const bool forward = rate >= 0;

  std::optional<Found> best;
  // One list serves all tracks in turn. This works because each TrackTimes is done with before the
  // next one fills the list again.
  EditList scratch;
  for (const auto& t : m->tracks) {
    if (!t->enabled() || !usable(*t)) continue;
    if (numMediaTypes > 0 && std::find(whichMediaTypes, whichMediaTypes + numMediaTypes, t->media->mediaType()) ==
                                 whichMediaTypes + numMediaTypes)
      continue;
    const TrackTimes times(*t, scratch);
    const auto f =
        forward ? times.next(time, edgeOK, samples, editStarts) : times.previous(time, edgeOK, samples, editStarts);
    // Forward the smallest time wins and backward the largest: of 40 and 30, a forward search
    // takes 30 and a backward one 40. The comparison is strict, so on a tie the earlier track in
    // the movie keeps its answer and its duration.
    if (f && (!best || (forward ? f->time < best->time : f->time > best->time))) best = f;
  }
  put(interestingTime, interestingDuration, best);
  SetMoviesError(noErr);
}

void GetMediaNextInterestingTime(Media m, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
  constexpr const char* kCall = "GetMediaNextInterestingTime";
  if (!interestingTime) return (void)detail::BadArgument(kCall, "no place for the time");
  *interestingTime = -1;
  if (interestingDuration) *interestingDuration = 0;
  if (!m) return (void)detail::NoMedia(kCall);
  if (checkFlags(kCall, interestingTimeFlags) != noErr) return;
  std::optional<Found> found;
  // A search for edit starts alone finds nothing here, as this walk looks at samples only, and the
  // answer is -1 with noErr.
  if (interestingTimeFlags & nextTimeMediaSample) {
    const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
    const SampleTable& st = m->samples;
    // The time is widened first, so that adding or subtracting 1 can't overflow at the ends of a
    // TimeValue.
    const std::int64_t t = time;
    // With samples at 0, 100 and 200 and time 100, forward without edgeOK searches from 101 and
    // finds 200, and backward from 99 finds 0. With edgeOK both directions find 100.
    const auto s = rate >= 0 ? st.firstAtOrAfter(edgeOK ? t : t + 1) : st.lastAtOrBefore(edgeOK ? t : t - 1);
    if (s) found = Found{st.timeOf(*s), st.durationOf(*s)};
  }
  put(interestingTime, interestingDuration, found);
  SetMoviesError(noErr);
}

void GetTrackNextInterestingTime(Track t, short interestingTimeFlags, TimeValue time, Fixed rate,
                                 TimeValue* interestingTime, TimeValue* interestingDuration) {
  constexpr const char* kCall = "GetTrackNextInterestingTime";
  if (!interestingTime) return (void)detail::BadArgument(kCall, "no place for the time");
  *interestingTime = -1;
  if (interestingDuration) *interestingDuration = 0;
  if (!t) return (void)detail::NoTrack(kCall);
  if (checkFlags(kCall, interestingTimeFlags) != noErr) return;
  std::optional<Found> found;
  // Unlike the movie's walk, this one also searches a disabled track. A track that can't be used
  // gives -1 with noErr.
  if (usable(*t)) {
    const bool edgeOK = (interestingTimeFlags & nextTimeEdgeOK) != 0;
    const bool samples = (interestingTimeFlags & nextTimeMediaSample) != 0;
    const bool editStarts = (interestingTimeFlags & (nextTimeMediaEdit | nextTimeTrackEdit)) != 0;
    EditList scratch;
    const TrackTimes times(*t, scratch);
    found =
        rate >= 0 ? times.next(time, edgeOK, samples, editStarts) : times.previous(time, edgeOK, samples, editStarts);
  }
  put(interestingTime, interestingDuration, found);
  SetMoviesError(noErr);
}

TimeValue TrackTimeToMediaTime(TimeValue value, Track t) {
  if (!t) return detail::NoTrack("TrackTimeToMediaTime"), -1;
  SetMoviesError(noErr);
  // From here on, -1 means that no media shows at this time, and the recorded error stays noErr. A
  // null track also gives -1, but with an error.
  if (!usable(*t) || value < 0) return -1;
  EditList scratch;
  const EditList& edits = editsOf(*t, scratch);
  const auto i = edits.editAt(value);
  if (!i) return -1;
  const Edit& e = edits.edits()[*i];
  // An empty edit is a gap in the track, so there is no media time to answer with.
  if (e.empty()) return -1;
  return ClampTime(engine::MovieToMedia(e, value, t->movie->timeScale(), t->media->timeScale()));
}

TimeValue MediaTimeToTrackTime(TimeValue mediaTime, Track t) {
  if (!t) return detail::NoTrack("MediaTimeToTrackTime"), -1;
  SetMoviesError(noErr);
  if (!usable(*t) || mediaTime < 0) return -1;
  const TimeScale movieScale = t->movie->timeScale();
  const TimeScale mediaScale = t->media->timeScale();
  EditList scratch;
  // Media times need not rise from one edit to the next, so the edits are tried in turn. If the
  // same media time is shown more than once, the first edit showing it gives the answer.
  for (const Edit& e : editsOf(*t, scratch).edits()) {
    if (e.empty() || e.duration == 0) continue;
    // A held sample has one media time for the whole edit, so just that exact time matches, and it
    // maps to the edit's start.
    if (e.rate == 0) {
      if (mediaTime == e.mediaTime) return ClampTime(e.trackStart);
      continue;
    }
    const std::int64_t end = mediaEndOf(e, movieScale, mediaScale);
    // The media end is exclusive. The result is held to trackEnd - 1 because rounding up could
    // otherwise land on the next edit's start.
    if (mediaTime >= e.mediaTime && mediaTime < end)
      return ClampTime(std::min(engine::MediaToMovie(e, mediaTime, movieScale, mediaScale), e.trackEnd() - 1));
  }
  return -1;
}

void SampleNumToMediaTime(Media m, long logicalSampleNum, TimeValue* sampleTime, TimeValue* sampleDuration) {
  // The outputs are set to their "none" values before any check, so each failure leaves -1 and 0
  // in them. Both are optional.
  if (sampleTime) *sampleTime = -1;
  if (sampleDuration) *sampleDuration = 0;
  if (!m) return (void)detail::NoMedia("SampleNumToMediaTime");
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > m->samples.sampleCount())
    return (void)SetMoviesError(invalidSampleNum, "SampleNumToMediaTime: sample " + std::to_string(logicalSampleNum) +
                                                      " of " + std::to_string(m->samples.sampleCount()));
  const auto s = static_cast<std::uint64_t>(logicalSampleNum - 1);
  const std::int64_t t = m->samples.timeOf(s);
  // A time that doesn't fit is an error and is not clamped, since a clamped time would name
  // another moment. A duration that is too long is merely clamped.
  if (t > std::numeric_limits<TimeValue>::max())
    return (void)SetMoviesError(invalidTime, "SampleNumToMediaTime: time past what a time value holds");
  if (sampleTime) *sampleTime = static_cast<TimeValue>(t);
  if (sampleDuration) *sampleDuration = ClampTime(m->samples.durationOf(s));
  SetMoviesError(noErr);
}

void MediaTimeToSampleNum(Media m, TimeValue time, long* sampleNum, TimeValue* sampleTime, TimeValue* sampleDuration) {
  if (sampleNum) *sampleNum = 0;
  if (sampleTime) *sampleTime = -1;
  if (sampleDuration) *sampleDuration = 0;
  if (!m) return (void)detail::NoMedia("MediaTimeToSampleNum");
  // Finds the sample on at this decode time, not just one that begins there. With samples 100
  // long, time 250 gives number 3 with time 200 and duration 100.
  const auto s = m->samples.covering(time);
  if (!s) return (void)SetMoviesError(timeNotInMedia, "MediaTimeToSampleNum: time " + std::to_string(time));
  // Numbers are counted from 1, so the 0 set above can't be taken for a sample.
  if (sampleNum) *sampleNum = static_cast<long>(*s + 1);
  if (sampleTime) *sampleTime = ClampTime(m->samples.timeOf(*s));
  if (sampleDuration) *sampleDuration = ClampTime(m->samples.durationOf(*s));
  SetMoviesError(noErr);
}

void SampleNumToMediaDisplayTime(Media m, long logicalSampleNum, TimeValue* displayTime, TimeValue* sampleDuration) {
  if (displayTime) *displayTime = -1;
  if (sampleDuration) *sampleDuration = 0;
  if (!m) return (void)detail::NoMedia("SampleNumToMediaDisplayTime");
  if (logicalSampleNum < 1 || static_cast<std::uint64_t>(logicalSampleNum) > m->samples.sampleCount())
    return (void)SetMoviesError(invalidSampleNum, "SampleNumToMediaDisplayTime: sample " +
                                                      std::to_string(logicalSampleNum) + " of " +
                                                      std::to_string(m->samples.sampleCount()));
  const auto s = static_cast<std::uint64_t>(logicalSampleNum - 1);
  const std::int64_t t = m->samples.displayTimeOf(s);
  // Composition offsets can make a display time negative, so both ends are tested. For the same
  // reason -1 may be a real answer here, and the recorded error tells it from a failure.
  if (t > std::numeric_limits<TimeValue>::max() || t < std::numeric_limits<TimeValue>::min())
    return (void)SetMoviesError(invalidTime, "SampleNumToMediaDisplayTime: time past what a time value holds");
  if (displayTime) *displayTime = static_cast<TimeValue>(t);
  // This is the sample's duration in decode time, whereas the two lookups below give display
  // durations.
  if (sampleDuration) *sampleDuration = ClampTime(m->samples.durationOf(s));
  SetMoviesError(noErr);
}

void MediaDisplayTimeToSampleNum(Media m, TimeValue displayTime, long* sampleNum, TimeValue* sampleDisplayTime,
                                 TimeValue* sampleDisplayDuration) {
  if (sampleNum) *sampleNum = 0;
  if (sampleDisplayTime) *sampleDisplayTime = -1;
  if (sampleDisplayDuration) *sampleDisplayDuration = 0;
  if (!m) return (void)detail::NoMedia("MediaDisplayTimeToSampleNum");
  // The lookup gives a position in display order, which sampleAtDisplay turns into the stored
  // index. If samples stored as 0, 1, 2, 3 are displayed as 0, 2, 3, 1, position 3 is stored index
  // 1, so the number is 2.
  const auto k = m->samples.displayedCovering(displayTime);
  if (!k)
    return (void)SetMoviesError(timeNotInMedia, "MediaDisplayTimeToSampleNum: time " + std::to_string(displayTime));
  if (sampleNum) *sampleNum = static_cast<long>(m->samples.sampleAtDisplay(*k) + 1);
  if (sampleDisplayTime) *sampleDisplayTime = ClampTime(m->samples.displayTimeAt(*k));
  if (sampleDisplayDuration) *sampleDisplayDuration = ClampTime(m->samples.displayDurationAt(*k));
  SetMoviesError(noErr);
}

void MediaDisplayIndexToSampleNum(Media m, long displayIndex, long* sampleNum, TimeValue* sampleDisplayTime,
                                  TimeValue* sampleDisplayDuration) {
  if (sampleNum) *sampleNum = 0;
  if (sampleDisplayTime) *sampleDisplayTime = -1;
  if (sampleDisplayDuration) *sampleDisplayDuration = 0;
  if (!m) return (void)detail::NoMedia("MediaDisplayIndexToSampleNum");
  // The display index is counted from 1 and has the same range as sample numbers, so going from 1
  // to the count visits each sample once, in display order.
  if (displayIndex < 1 || static_cast<std::uint64_t>(displayIndex) > m->samples.sampleCount())
    return (void)SetMoviesError(invalidSampleNum, "MediaDisplayIndexToSampleNum: sample " +
                                                      std::to_string(displayIndex) + " of " +
                                                      std::to_string(m->samples.sampleCount()));
  const auto k = static_cast<std::uint64_t>(displayIndex - 1);
  const std::int64_t t = m->samples.displayTimeAt(k);
  // This is tested before any output is written, so a failure doesn't leave a sample number
  // without its time.
  if (t > std::numeric_limits<TimeValue>::max() || t < std::numeric_limits<TimeValue>::min())
    return (void)SetMoviesError(invalidTime, "MediaDisplayIndexToSampleNum: time past what a time value holds");
  if (sampleNum) *sampleNum = static_cast<long>(m->samples.sampleAtDisplay(k) + 1);
  if (sampleDisplayTime) *sampleDisplayTime = static_cast<TimeValue>(t);
  if (sampleDisplayDuration) *sampleDisplayDuration = ClampTime(m->samples.displayDurationAt(k));
  SetMoviesError(noErr);
}

}  // namespace qt
