// Read -> flatten -> read: the movie read back from the flattened file has the same tracks,
// samples, sample descriptions (extensions included), edit lists, references and unknown atoms as
// the movie it was made from. Over every ffmpeg fixture and over odd movies of our own builder.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/quicktime/model/movie.h"
#include "tests/platform/quicktime/writing/writer_oracle.h"
#include "tests/support/movie_builder.h"

namespace {

void ExpectSameMovie(qt::Movie a, qt::Movie b) {
  ASSERT_EQ(qt::GetMovieTrackCount(a), qt::GetMovieTrackCount(b));
  EXPECT_EQ(qt::GetMovieTimeScale(a), qt::GetMovieTimeScale(b));
  EXPECT_EQ(qt::GetMovieDuration(a), qt::GetMovieDuration(b));
  EXPECT_EQ(a->others.size(), b->others.size());
  for (std::size_t i = 0; i < a->others.size() && i < b->others.size(); ++i) {
    EXPECT_EQ(a->others[i].type(), b->others[i].type());
    EXPECT_EQ(a->others[i].payload, b->others[i].payload);
  }
  for (long t = 1; t <= qt::GetMovieTrackCount(a); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    qt::Track ta = qt::GetMovieIndTrack(a, t);
    qt::Track tb = qt::GetMovieIndTrack(b, t);
    ASSERT_TRUE(ta && tb);
    EXPECT_EQ(ta->tkhd.trackID, tb->tkhd.trackID);
    EXPECT_EQ(ta->tkhd.full.flags, tb->tkhd.full.flags);
    EXPECT_EQ(ta->tkhd.width, tb->tkhd.width);
    EXPECT_EQ(ta->tkhd.height, tb->tkhd.height);
    EXPECT_EQ(ta->tkhd.matrix, tb->tkhd.matrix);
    EXPECT_EQ(qt::GetTrackDuration(ta), qt::GetTrackDuration(tb));
    const auto ea = ta->effectiveEdits();
    const auto eb = tb->effectiveEdits();
    ASSERT_EQ(ea.size(), eb.size());
    for (std::size_t e = 0; e < ea.size(); ++e) {
      EXPECT_EQ(ea[e].trackStart, eb[e].trackStart) << "edit " << e;
      EXPECT_EQ(ea[e].duration, eb[e].duration) << "edit " << e;
      EXPECT_EQ(ea[e].mediaTime, eb[e].mediaTime) << "edit " << e;
      EXPECT_EQ(ea[e].rate, eb[e].rate) << "edit " << e;
    }
    ASSERT_EQ(ta->tref.groups.size(), tb->tref.groups.size());
    for (std::size_t g = 0; g < ta->tref.groups.size(); ++g) {
      EXPECT_EQ(ta->tref.groups[g].refType, tb->tref.groups[g].refType);
      EXPECT_EQ(ta->tref.groups[g].trackIDs, tb->tref.groups[g].trackIDs);
    }
    qt::Media ma = qt::GetTrackMedia(ta);
    qt::Media mb = qt::GetTrackMedia(tb);
    ASSERT_TRUE(ma && mb);
    EXPECT_EQ(ma->mediaType(), mb->mediaType());
    EXPECT_EQ(qt::GetMediaTimeScale(ma), qt::GetMediaTimeScale(mb));
    EXPECT_EQ(qt::GetMediaDuration(ma), qt::GetMediaDuration(mb));
    EXPECT_EQ(ma->descriptions, mb->descriptions);
    ASSERT_EQ(qt::GetMediaSampleDescriptionCount(ma), qt::GetMediaSampleDescriptionCount(mb));
    for (long d = 1; d <= qt::GetMediaSampleDescriptionCount(ma); ++d)
      EXPECT_EQ(wtest::Description(ma, d), wtest::Description(mb, d)) << "description " << d;
    ASSERT_EQ(qt::GetMediaSampleCount(ma), qt::GetMediaSampleCount(mb));
    for (long s = 1; s <= qt::GetMediaSampleCount(ma); ++s) {
      const wtest::SampleRead ra = wtest::ReadSample(ma, s);
      const wtest::SampleRead rb = wtest::ReadSample(mb, s);
      ASSERT_EQ(ra.status, qt::noErr) << "sample " << s << " " << qt::GetMoviesErrorText();
      ASSERT_EQ(rb.status, qt::noErr) << "sample " << s << " " << qt::GetMoviesErrorText();
      EXPECT_EQ(ra.bytes, rb.bytes) << "sample " << s;
      EXPECT_EQ(ra.time, rb.time) << "sample " << s;
      EXPECT_EQ(ra.duration, rb.duration) << "sample " << s;
      EXPECT_EQ(ra.descriptionIndex, rb.descriptionIndex) << "sample " << s;
      EXPECT_EQ(ra.flags, rb.flags) << "sample " << s;
    }
  }
}

class FixtureRoundTrip : public ::testing::TestWithParam<std::string> {};

TEST_P(FixtureRoundTrip, ReadFlattenReadKeepsEverything) {
  const std::string source = wtest::Fixture(GetParam() + ".mov");
  ASSERT_TRUE(std::filesystem::exists(source)) << source;
  const std::string dir = wtest::ScratchDir("roundtrip_" + GetParam());
  qt::OwnedMovie movie = wtest::OpenMovie(source);
  ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
  for (bool moovFirst : {true, false}) {
    SCOPED_TRACE(moovFirst ? "movie atom first" : "movie atom last");
    const std::string flat = dir + (moovFirst ? "/first.mov" : "/last.mov");
    ASSERT_EQ(wtest::Flatten(movie.get(), flat, moovFirst), qt::noErr) << qt::GetMoviesErrorText();
    EXPECT_EQ(m2dtest::TopLevelTypes(flat), moovFirst ? (std::vector<std::string>{"ftyp", "moov", "mdat"})
                                                      : (std::vector<std::string>{"ftyp", "mdat", "moov"}));
    qt::OwnedMovie back = wtest::OpenMovie(flat);
    ASSERT_TRUE(back) << qt::GetMoviesErrorText();
    ExpectSameMovie(movie.get(), back.get());
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureRoundTrip,
                         ::testing::Values("r10k_24_tc", "r10k_24_notc", "r10k_12", "r10k_23976", "r210_25_tc",
                                           "v210_2997df_tc", "v210_2997df_10min", "r10k_2997ndf_tc", "prores_25",
                                           "mjpeg_23976", "r10k_5994df_tc", "audio_first", "faststart", "interlaced",
                                           "colr_gama_pasp", "closed_caption", "empty_edit"),
                         [](const auto& info) { return info.param; });

// The odd movies tests need, built by our writer, survive a second flatten of what was read.
TEST(BuiltRoundTrip, OddTracksSurviveReadFlattenRead) {
  const std::string dir = wtest::ScratchDir("roundtrip_built");
  m2dtest::MovieBuilder b;
  m2dtest::VideoShape v;
  v.durations = {150, 100, 100, 37, 0, 100};  // a long first frame, an irregular one, a zero-length one
  v.extensions = {m2dtest::ext::colrNclc(1, 1, 1), m2dtest::ext::gama(0x23333), m2dtest::ext::fiel(2, 9),
                  m2dtest::ext::dpxE(0), m2dtest::ext::pasp(4, 3)};
  // An empty edit, then the media from its second frame on, then the first frame again at half speed.
  v.edits.push_back({25, 150, 337, 0x10000});
  v.edits.push_back({-1, 0, 150, 0x8000});
  b.addVideo(v);
  m2dtest::TimecodeShape tc1;
  tc1.startFrame = 86400;
  b.addTimecode(tc1);
  m2dtest::TimecodeShape tc2;
  tc2.def = {qt::tc24HourMax | qt::tcDropFrame, 30000, 1001, 30, 0};
  tc2.startFrame = 1800;
  tc2.moreSamples = {{5000, 1001}};
  tc2.referencedBy = -1;
  b.addTimecode(tc2);
  m2dtest::VideoShape mpeg;
  mpeg.mediaType = qt::MPEGMediaType;
  mpeg.codec = qt::FOUR_CHAR_CODE("MPEG");
  mpeg.sampleSize = 40;
  b.addVideo(mpeg);
  b.addClosedCaption({});
  m2dtest::VideoShape bare;
  bare.noDescription = true;
  b.addVideo(bare);
  b.addSound({});
  ASSERT_EQ(b.status(), qt::noErr) << b.firstError();

  const std::string first = dir + "/first.mov";
  ASSERT_EQ(b.write(first), qt::noErr) << qt::GetMoviesErrorText();
  qt::OwnedMovie read = wtest::OpenMovie(first);
  ASSERT_TRUE(read) << qt::GetMoviesErrorText();
  // The movie in memory and the one read from its flattened file agree...
  ExpectSameMovie(b.movie(), read.get());
  // ...and so does a second generation.
  const std::string second = dir + "/second.mov";
  ASSERT_EQ(wtest::Flatten(read.get(), second), qt::noErr) << qt::GetMoviesErrorText();
  qt::OwnedMovie again = wtest::OpenMovie(second);
  ASSERT_TRUE(again) << qt::GetMoviesErrorText();
  ExpectSameMovie(read.get(), again.get());
  // The bytes each sample was given are in the self-contained file where its tables say (read by
  // sample number: a zero-length sample shares its time with the next one).
  const wtest::Bytes file = m2dtest::ReadFileBytes(second);
  const auto& built = b.tracks();
  for (std::size_t t = 0; t < built.size(); ++t) {
    qt::Media m = qt::GetTrackMedia(qt::GetMovieIndTrack(again.get(), static_cast<long>(t + 1)));
    ASSERT_EQ(m->samples.sampleCount(), built[t].samples.size()) << "track " << t + 1;
    for (std::uint64_t s = 0; s < m->samples.sampleCount(); ++s) {
      const auto info = m->samples.sample(s);
      ASSERT_LE(info.offset + info.size, file.size());
      const auto at = file.begin() + static_cast<std::ptrdiff_t>(info.offset);
      EXPECT_EQ(wtest::Bytes(at, at + info.size), built[t].samples[s]) << "track " << t + 1 << " sample " << s;
    }
  }
}

}  // namespace

namespace {

// A large flatten lays the media data out at the same place within a 64 KiB block as in its source
// (behind a free atom), which lets the kernel copy it at full speed; the movie reads the same.
TEST(FlattenLayout, LargeDataKeepsItsPlaceWithinA64KiBBlock) {
  const std::string dir = wtest::ScratchDir("flatten_layout");
  const std::string source = dir + "/source.mov";
  {
    m2dtest::MovieBuilder b;
    m2dtest::VideoShape v;
    v.width = 512;
    v.height = 512;
    v.durations.assign(20, 100);
    v.samples.assign(20, wtest::Bytes(512 * 512 * 4, 0x3C));
    b.addVideo(v);
    b.addTimecode({});
    ASSERT_EQ(b.write(source, {.moovFirst = false}), qt::noErr);
  }
  qt::OwnedMovie movie = wtest::OpenMovie(source);
  ASSERT_TRUE(movie);
  const std::string flat = dir + "/flat.mov";
  ASSERT_EQ(wtest::Flatten(movie.get(), flat), qt::noErr) << qt::GetMoviesErrorText();
  EXPECT_EQ(m2dtest::TopLevelTypes(flat), (std::vector<std::string>{"ftyp", "moov", "free", "mdat"}));
  qt::OwnedMovie back = wtest::OpenMovie(flat);
  ASSERT_TRUE(back);
  ExpectSameMovie(movie.get(), back.get());
  const auto first = [](qt::Movie m) {
    return qt::GetTrackMedia(qt::GetMovieIndTrack(m, 1))->samples.sample(0).offset;
  };
  EXPECT_EQ(first(back.get()) % 65536, first(movie.get()) % 65536);
  EXPECT_NE(first(back.get()), first(movie.get()));
}

}  // namespace

namespace {

// Every hostile regression file that opens is flattened or refused cleanly: no crash, no file left
// when refused, and a flattened one opens again with the same sample count.
TEST(HostileFlatten, EveryCommittedFileFlattensOrIsRefusedWithoutAFile) {
  const std::string dir = wtest::ScratchDir("hostile_flatten");
  const std::filesystem::path hostile = std::filesystem::path(MOV2DPX_SOURCE_DIR) / "tests/platform/quicktime/hostile";
  int opened = 0;
  for (const auto& entry : std::filesystem::directory_iterator(hostile)) {
    if (entry.path().extension() != ".mov") continue;
    SCOPED_TRACE(entry.path().filename().string());
    qt::OwnedMovie movie = wtest::OpenMovie(entry.path().string());
    if (!movie) continue;
    ++opened;
    const std::string out = dir + "/" + entry.path().filename().string();
    const qt::OSErr e = wtest::Flatten(movie.get(), out);
    if (e != qt::noErr) {
      EXPECT_NE(qt::GetMoviesErrorText(), "");
      EXPECT_FALSE(std::filesystem::exists(out));
      continue;
    }
    qt::OwnedMovie back = wtest::OpenMovie(out);
    ASSERT_TRUE(back) << qt::GetMoviesErrorText();
    ASSERT_EQ(qt::GetMovieTrackCount(back.get()), qt::GetMovieTrackCount(movie.get()));
    for (long t = 1; t <= qt::GetMovieTrackCount(movie.get()); ++t)
      EXPECT_EQ(qt::GetMediaSampleCount(qt::GetTrackMedia(qt::GetMovieIndTrack(back.get(), t))),
                qt::GetMediaSampleCount(qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), t))));
  }
  EXPECT_GT(opened, 0);
  // Nothing but finished files: no temporaries of refused flattens.
  for (const auto& e : std::filesystem::directory_iterator(dir)) EXPECT_NE(e.path().filename().string()[0], '.');
}

}  // namespace
