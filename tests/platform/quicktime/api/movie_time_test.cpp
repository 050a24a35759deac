// Time walks and conversions on hand-made movies whose edit lists are chosen: no edits, an empty
// edit first, a media offset that starts inside a sample, one stretch of media shown twice. Movie
// time scale 600, media 2400: three video samples of 100 media units (25 movie units) each.
#include <gtest/gtest.h>

#include <filesystem>
#include <tuple>

#include "platform/quicktime/api/movies.h"
#include "tests/support/hostile_movie.h"

namespace fs = std::filesystem;

namespace {

using Edits = std::vector<std::tuple<std::uint32_t, std::int32_t, std::uint32_t>>;
// Rates are fixed-point numbers with 16 fraction bits, so 0x10000 is 1.0. The same bits read as
// signed make 0xFFFF0000 equal to -65536, or -1.0, which the walks take as the backward direction.
constexpr std::uint32_t kRate1 = 0x10000;
constexpr qt::Fixed kBackward = static_cast<qt::Fixed>(0xFFFF0000);

// The folder differs from the one used by the other movie tests, so equal file names cannot
// collide. As the function returns a value, it can only record failures, and callers must check
// the movie before using it.
qt::OwnedMovie OpenHandMade(const std::string& name, const hostile::HandMovie& m) {
  const fs::path dir = fs::path(MOV2DPX_BINARY_DIR) / "movie-time-tmp";
  fs::create_directories(dir);
  const std::string path = (dir / (name + ".mov")).string();
  EXPECT_TRUE(hostile::writeFile(path, m.bytes()));
  qt::OwnedMovie movie;
  EXPECT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr) << qt::GetMoviesErrorText();
  return movie;
}

// Each edit is a duration in movie units, a start in media units and a rate. A start of -1 makes
// an empty edit: {30, -1, kRate1} shows nothing for 30 movie units.
hostile::HandMovie WithEdits(const Edits& edits) {
  hostile::HandMovie m;
  m.elst = edits;
  return m;
}

// One call and its expected answer. All times here are movie units, and a wantTime of -1 means
// that no further sample exists in that direction.
struct Step {
  short flags;
  qt::TimeValue from;
  bool backward;
  qt::TimeValue wantTime;
  qt::TimeValue wantDuration;  // ignored when wantTime is -1
};

// All steps of a case run on one movie and each passes its own start time, so a step does not
// depend on the one before it.
struct WalkCase {
  const char* name;
  Edits edits;
  std::vector<Step> steps;
};

// kNext looks strictly beyond the given time, while kEdge also accepts a sample that starts
// exactly there. With no edits, from 25 forward, kEdge gives 25 and kNext gives 50.
constexpr short kNext = qt::nextTimeMediaSample;
constexpr short kEdge = qt::nextTimeMediaSample | qt::nextTimeEdgeOK;

TEST(MovieTime, NextInterestingTimeThroughEditLists) {
  // One movie unit is 4 media units at rate 1. With the empty edit first, the samples start at 30,
  // 55 and 80 and end at 105. Backward walks also look for starts, so from 31 the answer is 30,
  // even though 31 lies inside that sample. A sample shown by two edits counts once for each
  // showing.
  const std::vector<WalkCase> cases = {
      {"no edits",
       {},
       {{kEdge, 0, false, 0, 25},
        {kNext, 0, false, 25, 25},
        {kNext, 25, false, 50, 25},
        {kNext, 50, false, -1, 0},
        {kNext, 10, false, 25, 25},
        {kEdge, 25, false, 25, 25},
        {kNext, 75, true, 50, 25},
        {kNext, 50, true, 25, 25},
        {kNext, 25, true, 0, 25},
        {kNext, 0, true, -1, 0},
        {kEdge, 50, true, 50, 25},
        {kNext, 10, true, 0, 25},
        {kNext, 1000, true, 50, 25},
        {kNext, -5, false, 0, 25}}},
      {"empty edit first",
       {{30, -1, kRate1}, {75, 0, kRate1}},
       {{kEdge, 0, false, 30, 25},
        {kNext, 0, false, 30, 25},
        {kNext, 30, false, 55, 25},
        {kNext, 55, false, 80, 25},
        {kNext, 80, false, -1, 0},
        {kNext, 105, true, 80, 25},
        {kNext, 31, true, 30, 25},
        {kNext, 30, true, -1, 0},
        {kEdge, 30, true, 30, 25}}},
      // Media from 150: the second sample shows from 0 for its last half, the third from 12.5
      // (rounded up to 13), and the edit runs past the media's end.
      {"media offset inside a sample",
       {{50, 150, kRate1}},
       {{kEdge, 0, false, 0, 13},
        {kNext, 0, false, 13, 25},
        {kNext, 13, false, -1, 0},
        {kNext, 50, true, 13, 25},
        {kNext, 13, true, 0, 13},
        {kNext, 5, true, 0, 13}}},
      {"first sample shown twice",
       {{25, 0, kRate1}, {25, 0, kRate1}},
       {{kEdge, 0, false, 0, 25},
        {kNext, 0, false, 25, 25},
        {kNext, 25, false, -1, 0},
        {kNext, 50, true, 25, 25},
        {kNext, 25, true, 0, 25}}},
      // Twice the speed: 8 media units a movie unit, so the samples show from 0, 12.5 and 25
      // (rounded up) and the edit ends 40 units into the last one.
      {"double rate",
       {{30, 0, 2 * kRate1}},
       {{kEdge, 0, false, 0, 13},
        {kNext, 0, false, 13, 12},
        {kNext, 13, false, 25, 5},
        {kNext, 25, false, -1, 0},
        {kNext, 30, true, 25, 5},
        {kNext, 25, true, 13, 12}}},
      // Rate 0 holds one media time for the whole edit: one interesting time at its start.
      {"a still, then the first sample",
       {{20, 150, 0}, {25, 0, kRate1}},
       {{kEdge, 0, false, 0, 20},
        {kNext, 0, false, 20, 25},
        {kNext, 20, false, -1, 0},
        {kNext, 20, true, 0, 20},
        {kNext, 45, true, 20, 25}}},
  };
  const qt::OSType vide = qt::VideoMediaType;
  for (const WalkCase& c : cases) {
    SCOPED_TRACE(c.name);
    qt::OwnedMovie movie = OpenHandMade("walk", WithEdits(c.edits));
    ASSERT_TRUE(movie);
    for (const Step& s : c.steps) {
      SCOPED_TRACE("from " + std::to_string(s.from) + (s.backward ? " backward" : " forward") + " flags " +
                   std::to_string(s.flags));
      // A start value of -2 is neither a time nor the -1 that means none, so an output left
      // unwritten cannot pass for an answer.
      qt::TimeValue t = -2, d = -2;
      // The types are passed as a count and an array, hence the address of vide. The rate is 1.0
      // or -1.0 here, and its sign picks the direction.
      qt::GetMovieNextInterestingTime(movie.get(), s.flags, 1, &vide, s.from, s.backward ? kBackward : 0x10000, &t, &d);
      EXPECT_EQ(qt::GetMoviesError(), qt::noErr) << "no sample is not an error";
      EXPECT_EQ(t, s.wantTime);
      // Without a sample the duration has no expected value here, though the comparison further
      // down still requires the movie's and the track's walk to agree on it.
      if (s.wantTime >= 0) {
        EXPECT_EQ(d, s.wantDuration);
      }
      // The video is the movie's only enabled track: its own walk is the movie's.
      qt::TimeValue trackTime = -2, trackDuration = -2;
      qt::GetTrackNextInterestingTime(qt::GetMovieIndTrack(movie.get(), 1), s.flags, s.from,
                                      s.backward ? kBackward : 0x10000, &trackTime, &trackDuration);
      EXPECT_EQ(trackTime, t);
      EXPECT_EQ(trackDuration, d);
    }
  }
}

TEST(MovieTime, WalkCountsEachSampleOnceAndOnlyEnabledTracksOfTheTypes) {
  qt::OwnedMovie movie = OpenHandMade("walk_types", WithEdits({{30, -1, kRate1}, {75, 0, kRate1}}));
  ASSERT_TRUE(movie);
  // Walks forward from 0 and counts the stops. The first call uses kEdge so that a sample at time
  // 0 would be counted, and the later ones use kNext so that the walk leaves the sample it stands
  // on.
  auto count = [&](short numTypes, const qt::OSType* types) {
    int n = 0;
    qt::TimeValue t = 0;
    short flags = kEdge;
    for (;;) {
      qt::TimeValue next = -1;
      qt::GetMovieNextInterestingTime(movie.get(), flags, numTypes, types, t, 0x10000, &next, nullptr);
      if (next < 0) break;
      // After the first stop the time must grow strictly. The first one is exempt because it may
      // equal the start time of 0.
      EXPECT_TRUE(n == 0 || next > t);
      t = next;
      flags = kNext;
      // The limit ends a walk that never reports -1. It then returns 11, which fails the check on
      // the count instead of hanging the test.
      if (++n > 10) break;
    }
    return n;
  };
  const qt::OSType vide = qt::VideoMediaType, soun = qt::SoundMediaType, tmcd = qt::TimeCodeMediaType;
  EXPECT_EQ(count(1, &vide), 3);
  EXPECT_EQ(count(1, &soun), 0);
  EXPECT_EQ(count(1, &tmcd), 0) << "the hand-made timecode track is disabled";
  // No types and a null list means every media type. The count is still 3, since the timecode
  // track is disabled and adds nothing.
  EXPECT_EQ(count(0, nullptr), 3);
  qt::SetTrackEnabled(qt::GetMovieIndTrack(movie.get(), 1), false);
  EXPECT_EQ(count(1, &vide), 0);
}

// Edit starts of one track, enabled or not: the timecode track of the hand-made movie is disabled.
TEST(MovieTime, TrackEditStartsOfAnyTrack) {
  qt::OwnedMovie movie = OpenHandMade("track_edits", WithEdits({{30, -1, kRate1}, {75, 0, kRate1}}));
  ASSERT_TRUE(movie);
  qt::Track video = qt::GetMovieIndTrack(movie.get(), 1);
  constexpr short kEdit = qt::nextTimeTrackEdit;
  // The edits start at 0 and 30, and the track ends at 105. The empty edit's start counts as well,
  // so backward from 30 gives 0. The end is not an edit start, so forward from 30 gives -1. With
  // nextTimeEdgeOK a start equal to the given time is accepted.
  struct Case {
    short flags;
    qt::TimeValue from;
    bool backward;
    qt::TimeValue want;
  } const cases[] = {
      {kEdit, 105, true, 30}, {kEdit, 30, true, 0},   {kEdit | qt::nextTimeEdgeOK, 30, true, 30},
      {kEdit, 0, false, 30},  {kEdit, 30, false, -1}, {kEdit | qt::nextTimeEdgeOK, 0, false, 0},
  };
  for (const Case& c : cases) {
    qt::TimeValue t = -2;
    qt::GetTrackNextInterestingTime(video, c.flags, c.from, c.backward ? kBackward : 0x10000, &t, nullptr);
    EXPECT_EQ(t, c.want) << "from " << c.from << (c.backward ? " backward" : " forward");
  }
  qt::Track timecode = qt::GetMovieIndTrack(movie.get(), 2);
  // Were this track enabled, the next call would say nothing about disabled ones, so the test
  // stops here if that changes.
  ASSERT_FALSE(qt::GetTrackEnabled(timecode));
  qt::TimeValue t = -2, d = -2;
  // A walk over one named track does not look at whether it is enabled, unlike the movie's walk,
  // which skips such a track.
  qt::GetTrackNextInterestingTime(timecode, kEdge, 0, 0x10000, &t, &d);
  EXPECT_EQ(t, 0);
  EXPECT_GT(d, 0);
  // The time holds 0 from the call before, so the -1 must be written by this one even though there
  // is no track.
  qt::GetTrackNextInterestingTime(nullptr, kEdge, 0, 0x10000, &t, &d);
  EXPECT_EQ(t, -1);
  EXPECT_EQ(qt::GetMoviesError(), qt::invalidTrack);
}

TEST(MovieTime, TrackAndMediaTimeConversions) {
  qt::OwnedMovie movie = OpenHandMade("convert", WithEdits({{30, -1, kRate1}, {75, 0, kRate1}}));
  ASSERT_TRUE(movie);
  qt::Track track = qt::GetMovieIndTrack(movie.get(), 1);
  // Movie time 31 is 1 unit into the second edit, so 1 * 4 = 4 in the media, and 104 gives 74 * 4
  // = 296. Times 0 to 29 fall in the empty edit and 105 is the first time past the end, so they
  // have no media time.
  const std::vector<std::pair<qt::TimeValue, qt::TimeValue>> movieToMedia = {
      {-1, -1}, {0, -1}, {29, -1}, {30, 0}, {31, 4}, {55, 100}, {104, 296}, {105, -1}, {100000, -1}};
  for (auto [movieTime, mediaTime] : movieToMedia) {
    EXPECT_EQ(qt::TrackTimeToMediaTime(movieTime, track), mediaTime) << "movie time " << movieTime;
  }
  // The way back rounds up: media time 5 is 1.25 movie units, so 30 + 2 = 32. For 299 that would
  // give 30 + 75 = 105, which is outside the edit, so the answer is held at the last unit, 104.
  const std::vector<std::pair<qt::TimeValue, qt::TimeValue>> mediaToMovie = {
      {0, 30}, {4, 31}, {5, 32}, {100, 55}, {299, 105 - 1}, {300, -1}, {-1, -1}};
  for (auto [mediaTime, movieTime] : mediaToMovie) {
    EXPECT_EQ(qt::MediaTimeToTrackTime(mediaTime, track), movieTime) << "media time " << mediaTime;
  }
  // The empty edit counts towards the track's length: 30 + 75 = 105.
  EXPECT_EQ(qt::GetTrackDuration(track), 105);
  qt::OwnedMovie still = OpenHandMade("convert_still", WithEdits({{20, 150, 0}, {25, 0, kRate1}}));
  ASSERT_TRUE(still);
  qt::Track stillTrack = qt::GetMovieIndTrack(still.get(), 1);
  // At rate 0 each movie time in the edit maps to the same media time, so 0 and 19 both give 150.
  // The next edit begins at 20, which makes 21 one unit in, or 4.
  EXPECT_EQ(qt::TrackTimeToMediaTime(0, stillTrack), 150);
  EXPECT_EQ(qt::TrackTimeToMediaTime(19, stillTrack), 150);
  EXPECT_EQ(qt::TrackTimeToMediaTime(21, stillTrack), 4);
  // The second edit covers only media times 0 to 99, so 150 is shown by the still alone and maps
  // to the start of that edit.
  EXPECT_EQ(qt::MediaTimeToTrackTime(150, stillTrack), 0);
  EXPECT_EQ(qt::GetMovieDuration(movie.get()), 105);
}

TEST(MovieTime, MediaWalksAndSampleLookups) {
  hostile::HandMovie m;
  // The starts are 0, 100 and 100, and the media ends at 300.
  m.stts = {{1, 100}, {1, 0}, {1, 200}};  // a zero-duration sample in the middle
  qt::OwnedMovie movie = OpenHandMade("media", m);
  ASSERT_TRUE(movie);
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  struct MediaStep {
    short flags;
    qt::TimeValue from;
    bool backward;
    qt::TimeValue want, wantDuration;
  };
  // Two samples start at 100. Reaching that time forward reports the first of them, with duration
  // 0, and reaching it backward reports the last, with duration 200. The walk goes by time, so
  // forward from 100 with kNext passes both and finds nothing.
  for (const MediaStep s :
       {MediaStep{kEdge, 0, false, 0, 100}, MediaStep{kNext, 0, false, 100, 0}, MediaStep{kNext, 100, false, -1, 0},
        MediaStep{kEdge, 100, false, 100, 0}, MediaStep{kNext, 300, true, 100, 200},
        MediaStep{kNext, 100, true, 0, 100}, MediaStep{kEdge, 100, true, 100, 200}, MediaStep{kNext, 0, true, -1, 0}}) {
    SCOPED_TRACE("from " + std::to_string(s.from));
    qt::TimeValue t = -2, d = -2;
    qt::GetMediaNextInterestingTime(media, s.flags, s.from, s.backward ? kBackward : 0x10000, &t, &d);
    EXPECT_EQ(qt::GetMoviesError(), qt::noErr);
    EXPECT_EQ(t, s.want);
    if (s.want >= 0) {
      EXPECT_EQ(d, s.wantDuration);
    }
  }
  // Sample numbers and times, both ways; the zero-duration sample shares its time with the third,
  // which is the one presented there.
  const std::vector<std::tuple<long, qt::TimeValue, qt::TimeValue>> samples = {{1, 0, 100}, {2, 100, 0}, {3, 100, 200}};
  for (auto [n, time, duration] : samples) {
    qt::TimeValue t = -2, d = -2;
    qt::SampleNumToMediaTime(media, n, &t, &d);
    EXPECT_EQ(t, time) << "sample " << n;
    EXPECT_EQ(d, duration) << "sample " << n;
  }
  // The number is out of range for a media of three samples. The time is set to -1, so it cannot
  // be mistaken for the valid 0 it held.
  for (long bad : {0L, 4L, -1L}) {
    qt::TimeValue t = 0;
    qt::SampleNumToMediaTime(media, bad, &t, nullptr);
    EXPECT_EQ(t, -1) << "sample " << bad;
    EXPECT_EQ(qt::GetMoviesError(), qt::invalidSampleNum);
  }
  const std::vector<std::pair<qt::TimeValue, long>> covering = {{0, 1},   {99, 1},  {100, 3}, {101, 3},
                                                                {299, 3}, {300, 0}, {-1, 0}};
  for (auto [time, n] : covering) {
    // Sample numbers start at 1, which leaves 0 free to mean that no sample covers the time.
    // Starting from -1 tells that answer apart from an output that was not written.
    long got = -1;
    qt::MediaTimeToSampleNum(media, time, &got, nullptr, nullptr);
    EXPECT_EQ(got, n) << "time " << time;
  }
}

// Samples decoded I P B B P B and shown I B B P B P: composition offsets give each its display time,
// which edits, the movie walks and the display lookups use; decode times stay the samples' own.
TEST(MovieTime, CompositionOffsetsGiveDisplayTimesAndOrder) {
  // Each ctts pair is a run of samples and the offset they share, added to the decode time to give
  // the display time. Version 0 holds unsigned offsets and version 1 signed ones, so only the
  // latter can show a sample earlier than it is decoded.
  struct Case {
    const char* name;
    std::uint8_t version;
    std::vector<std::pair<std::uint32_t, std::int64_t>> ctts;
    Edits edits;
    std::vector<long> shownOrder;  // sample numbers, in display order
    qt::TimeValue firstShown;      // display time of the first; each lasts 100
  };
  // In the first case the decode times 0 to 500 plus offsets 100, 300, 0, 0, 200, 0 give display
  // times 100, 400, 200, 300, 600, 500. Sorted, that is samples 1, 3, 4, 2, 6, 5 from time 100.
  // Its edit starts at media time 100, so the track still shows its first sample at 0.
  const std::vector<Case> cases = {
      {"unsigned, an edit past the decoder's delay",
       0,
       {{1, 100}, {1, 300}, {2, 0}, {1, 200}, {1, 0}},
       {{150, 100, kRate1}},
       {1, 3, 4, 2, 6, 5},
       100},
      {"signed, from 0", 1, {{1, 0}, {1, 200}, {2, -100}, {1, 100}, {1, -100}}, {}, {1, 3, 4, 2, 6, 5}, 0},
      {"one offset for all", 0, {{6, 100}}, {{150, 100, kRate1}}, {1, 2, 3, 4, 5, 6}, 100},
      {"no ctts", 0, {}, {}, {1, 2, 3, 4, 5, 6}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hostile::HandMovie m;
    // The default movie has three samples. The sample list, the durations and the chunk table must
    // all speak of six, so they are replaced together.
    m.samples.clear();
    for (std::uint8_t k = 0; k < 6; ++k) m.samples.push_back(hostile::Bytes(64, k));
    m.stts = {{6, 100}};
    m.stsc = {{1, 6, 1}};
    m.ctts = c.ctts;
    m.cttsVersion = c.version;
    m.elst = c.edits;
    qt::OwnedMovie movie = OpenHandMade("composition", m);
    ASSERT_TRUE(movie);
    qt::Track track = qt::GetMovieIndTrack(movie.get(), 1);
    qt::Media media = qt::GetTrackMedia(track);
    // k serves first as a place in display order and further down as a sample number in decode
    // order. In the first case, place 2 is sample 3, while sample 2 is decoded at 100.
    for (long k = 1; k <= 6; ++k) {
      long n = 0;
      qt::TimeValue t = -2, d = -2;
      qt::MediaDisplayIndexToSampleNum(media, k, &n, &t, &d);
      EXPECT_EQ(n, c.shownOrder[static_cast<std::size_t>(k - 1)]) << "shown " << k;
      EXPECT_EQ(t, c.firstShown + 100 * (k - 1)) << "shown " << k;
      EXPECT_EQ(d, 100) << "shown " << k;
      // By display time: the sample shown there, from its start to just before the next one's.
      for (const qt::TimeValue at : {t, t + 99}) {
        long byTime = 0;
        qt::MediaDisplayTimeToSampleNum(media, at, &byTime, nullptr, nullptr);
        EXPECT_EQ(byTime, n) << "display time " << at;
      }
      // Decode times are the samples' own.
      qt::SampleNumToMediaTime(media, k, &t, nullptr);
      EXPECT_EQ(t, 100 * (k - 1)) << "sample " << k;
    }
    // The six samples cover 600 units from firstShown, so these are the last time before them and
    // the first time after them.
    for (const qt::TimeValue outside : {c.firstShown - 1, c.firstShown + 600}) {
      long n = -1;
      qt::MediaDisplayTimeToSampleNum(media, outside, &n, nullptr, nullptr);
      EXPECT_EQ(n, 0) << "display time " << outside;
      EXPECT_EQ(qt::GetMoviesError(), qt::timeNotInMedia);
    }
    long n = -1;
    // Places in display order run from 1 to 6, so 7 is one too many. It is reported as a bad
    // sample number, not as a time outside the media.
    qt::MediaDisplayIndexToSampleNum(media, 7, &n, nullptr, nullptr);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(qt::GetMoviesError(), qt::invalidSampleNum);
    // The track shows all six, one every 25 movie units from 0, in display order.
    qt::TimeValue t = 0, d = 0;
    // Only the first step may accept the sample at its own start time. If the flags stayed at
    // kEdge, the walk would find the sample at 0 again and again.
    short flags = kEdge;
    for (qt::TimeValue want = 0; want <= 125; want += 25) {
      // The time found becomes the start of the next step, since t is both the start passed in and
      // the output. Each sample lasts 100 / 4 = 25 movie units, so the last of the six starts at
      // 125.
      qt::GetTrackNextInterestingTime(track, flags, t, 0x10000, &t, &d);
      EXPECT_EQ(t, want);
      EXPECT_EQ(d, 25) << "at " << want;
      flags = kNext;
    }
    qt::GetTrackNextInterestingTime(track, kNext, t, 0x10000, &t, &d);
    EXPECT_EQ(t, -1);
    // The length is the same with and without an edit: the edit is 150 units long, and six samples
    // of 100 media units are 600 / 4 = 150.
    EXPECT_EQ(qt::GetTrackDuration(track), 150);
  }
}

TEST(MovieTime, TimecodeAtTimesOfTheTimecodeMedia) {
  hostile::HandMovie m;  // 24 frames a second, 100 units a frame at 2400, starting at frame 86400
  qt::OwnedMovie movie = OpenHandMade("timecode", m);
  ASSERT_TRUE(movie);
  // The timecode track is disabled, so the search must not ask for enabled tracks only.
  qt::Media media =
      qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::TimeCodeMediaType, qt::movieTrackMediaType));
  ASSERT_NE(media, nullptr);
  qt::MediaHandler mh = qt::GetMediaHandler(media);
  // The frame is the starting frame plus the whole frames elapsed: 250 / 100 gives 2, hence 86402.
  // Frame 86400 at 24 a second is 3600 seconds, or 01:00:00:00, and time 4800 adds 48 frames, or
  // two seconds.
  const std::vector<std::tuple<qt::TimeValue, long, std::string>> at = {{0, 86400, "01:00:00:00"},
                                                                        {99, 86400, "01:00:00:00"},
                                                                        {250, 86402, "01:00:00:02"},
                                                                        // Past the one sample's end the count goes on.
                                                                        {2400 * 2, 86448, "01:00:02:00"}};
  for (const auto& [time, frame, text] : at) {
    long f = 0;
    qt::TimeCodeDef def{};
    qt::TimeCodeRecord rec{};
    ASSERT_EQ(qt::TCGetTimeCodeAtTime(mh, time, &f, &def, &rec, nullptr), qt::noErr) << qt::GetMoviesErrorText();
    EXPECT_EQ(f, frame) << "time " << time;
    EXPECT_EQ(def.fTimeScale, 2400);
    EXPECT_EQ(def.frameDuration, 100);
    EXPECT_EQ(def.numFrames, 24);
    unsigned char s[32] = {};
    ASSERT_EQ(qt::TCTimeCodeToString(mh, &def, &rec, s), qt::noErr);
    // The text comes back as a Pascal string: the first byte is the length and the characters
    // follow from s + 1, so it must not be read as a C string from s.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), text);
  }
  long f = 0;
  // The count may run on past the end of the media, but a time before its start is an error.
  EXPECT_NE(qt::TCGetTimeCodeAtTime(mh, -1, &f, nullptr, nullptr, nullptr), qt::noErr);
  // The timecode calls belong to a timecode media's handler.
  qt::Media video = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  EXPECT_EQ(qt::TCGetTimeCodeAtTime(qt::GetMediaHandler(video), 0, &f, nullptr, nullptr, nullptr), qt::cantFindHandler);
  long flags = 0;
  // The second argument holds the new values and the third says which flags they apply to, so this
  // turns tcdfShowTimeCode off and the flags read back are 0.
  ASSERT_EQ(qt::TCSetTimeCodeFlags(mh, 0, qt::tcdfShowTimeCode), qt::noErr);
  ASSERT_EQ(qt::TCGetTimeCodeFlags(mh, &flags), qt::noErr);
  EXPECT_EQ(flags, 0);
}

}  // namespace
