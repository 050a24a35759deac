// Opening a movie and describing its video: ffmpeg fixtures against ffprobe and the file's own
// sample description, the frame-rate classification, and writer-made movies with what ffmpeg cannot
// make (odd track orders, empty descriptions, two closed-caption or timecode tracks, extensions).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "imagedesc/image_description_extensions.h"
#include "tests/movie/movie_test_support.h"

namespace {

using m2dtest::MovieBuilder;
namespace ext = m2dtest::ext;

// Gamma values are 16.16 fixed point: 2.2 x 65536 is 144179.2, held as 144179. It is the gamma
// expected whenever neither a colr nor a gama extension decides one.
constexpr qt::Fixed kGamma22 = 144179;

// Packs the characters with the first one in the highest byte, so "r210" becomes 0x72323130. Only
// the last four characters of a longer string would survive the shifts, and a shorter one leaves
// the top bytes zero, so the caller checks for a length of four first.
qt::OSType FourCC(const std::string& s) {
  qt::OSType code = 0;
  // The cast to unsigned char keeps a character of 0x80 or above from being sign-extended, which
  // would set all the higher bits of the code.
  for (char c : s) code = code << 8 | static_cast<unsigned char>(c);
  return code;
}
// About 2.2222 in 16.16 fixed point, the gamma expected when a colr nclc extension has transfer 1.
constexpr qt::Fixed kGamma709 = 145636;

// What opening one fixture must give. These values are written by hand; the test compares the
// frame count with ffprobe as well, and takes size, codec, name and depth from ffprobe or the file
// instead of from here.
struct FixtureFacts {
  const char* name;
  std::int32_t frames;
  qt::Fixed rate;  // the classified rate the Part's table gives for the fixture's rate
  // Expected both of hasTimeCodeTrack() and of timecodeTrack() being non-null, so the flag and the
  // pointer cannot drift apart unnoticed.
  bool timecode;
  qt::Fixed gamma;
  // The third number of a colr nclc extension, or 6 when there is none.
  std::uint16_t colorSpace;
  // True as soon as a colr or gama extension is present, whether or not it changes the gamma or
  // the colour space.
  bool colrGama;
};

// Rates are 16.16 fixed point: 0x180000 is 24, 0x17F9DB is 23.976, 0x1DF851 is 29.97, 0x3BF0A3 is
// 59.94 and 0xEFC29 is 14.985. Each name must have both a .mov and ffprobe facts among the
// fixtures.
const FixtureFacts kFixtures[] = {
    {"r10k_24_tc", 48, 0x180000, true, kGamma22, 6, false},
    {"r10k_24_notc", 48, 0x180000, false, kGamma22, 6, false},
    {"r10k_12", 12, 0xEFC29, false, kGamma22, 6, false},  // 12 fps lies in the 14.985 row
    {"r10k_15", 12, 0xF0000, false, kGamma22, 6, false},
    {"r10k_30", 12, 0x1E0000, false, kGamma22, 6, false},
    {"r10k_50", 12, 0x320000, false, kGamma22, 6, false},
    {"r10k_60", 12, 0x3C0000, false, kGamma22, 6, false},
    {"r10k_23976", 24, 0x17F9DB, true, kGamma22, 6, false},
    {"r210_25_tc", 30, 0x190000, true, kGamma22, 6, false},
    {"v210_2997df_tc", 120, 0x1DF851, true, kGamma22, 6, false},
    {"v210_2997df_10min", 60, 0x1DF851, true, kGamma22, 6, false},
    {"r10k_2997ndf_tc", 60, 0x1DF851, true, kGamma22, 6, false},
    {"prores_25", 25, 0x190000, false, kGamma22, 6, false},
    {"mjpeg_23976", 24, 0x17F9DB, false, kGamma22, 6, false},
    {"r10k_5994df_tc", 180, 0x3BF0A3, true, kGamma22, 6, false},
    {"audio_first", 24, 0x180000, true, kGamma22, 6, false},
    {"faststart", 24, 0x180000, true, kGamma22, 6, false},
    {"interlaced", 10, 0x1DF851, false, kGamma22, 6, false},
    // colr nclc 1-1-1 decides both gamma (transfer 1) and the colour space; its gama is not consulted.
    {"colr_gama_pasp", 10, 0x180000, false, kGamma709, 1, true},
    {"closed_caption", 30, 0x1DF851, false, kGamma22, 6, false},
    {"empty_edit", 12, 0x180000, false, kGamma22, 6, false},
};

// Each fixture is judged against three sources: the table above, ffprobe's stream values and the
// sample description read from the raw file bytes. An ASSERT that fails returns from the whole
// test, so the fixtures after it are not run.
TEST(MyMovieOpening, FfmpegFixturesAgreeWithFfprobeAndTheirOwnDescription) {
  for (const FixtureFacts& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::string path = moviefacts::FixturePath(std::string(f.name) + ".mov");
    const auto streams = moviefacts::Streams(f.name);
    const int v = moviefacts::VideoStreamIndex(streams);
    ASSERT_GE(v, 0);
    // A missing tag becomes an empty string, which the length check below turns into a test
    // failure before FourCC is called.
    const std::string tag = moviefacts::StreamValue(streams, v, "codec_tag_string").value_or("");
    ASSERT_EQ(tag.size(), 4u);
    const qt::OSType codec = FourCC(tag);
    // The description is looked up in the file's bytes by codec, so the expected name and depth do
    // not come from the MyMovie being tested.
    const auto stored = moviefacts::FirstVideoDescription(m2dtest::ReadFileBytes(path), codec);
    ASSERT_TRUE(stored.has_value());

    // The capture has to exist before the movie is opened, otherwise messages logged while opening
    // would be missed.
    m2dtest::LogCapture log;
    auto movie = written::Open(path);
    ASSERT_NE(movie->movie(), nullptr);
    // The streamed text is evaluated only when the check fails, that is when there is a message,
    // so front() is not called on an empty vector.
    EXPECT_TRUE(log.messages.empty()) << log.messages.front();
    EXPECT_EQ(movie->frameCount(), f.frames);
    // Compared as text: a missing nb_frames gives an empty string and a plain mismatch, where
    // parsing it would throw.
    EXPECT_EQ(std::to_string(movie->frameCount()), moviefacts::StreamValue(streams, v, "nb_frames").value_or(""));
    // The "0" stands in for a missing value because std::stof throws on an empty string; a missing
    // width then shows up as a mismatch.
    EXPECT_EQ(movie->frameSize().width, std::stof(moviefacts::StreamValue(streams, v, "width").value_or("0")));
    EXPECT_EQ(movie->frameSize().height, std::stof(moviefacts::StreamValue(streams, v, "height").value_or("0")));
    EXPECT_EQ(movie->codecType(), codec);
    EXPECT_EQ(movie->codecString(), stored->compressorName);
    EXPECT_EQ(movie->depth(), stored->depth);
    EXPECT_EQ(movie->frameRate(), f.rate);
    EXPECT_EQ(movie->hasTimeCodeTrack(), f.timecode);
    EXPECT_EQ(movie->timecodeTrack() != nullptr, f.timecode);
    EXPECT_EQ(movie->gamma(), f.gamma);
    EXPECT_EQ(movie->colorSpace(), f.colorSpace);
    EXPECT_EQ(movie->hasColrGamaInfo(), f.colrGama);
    // The r10k movies carry a DpxE extension holding 1, the others none: big-endian samples either way.
    EXPECT_FALSE(movie->littleEndianMovieData());
    EXPECT_EQ(movie->avgFrameDuration(), 100) << "the media walk is not run on opening";
    EXPECT_EQ(movie->firstFrameStartTime(), 0);
  }
}

// Track indices count from 1 over all tracks of the movie, so with sound at index 1 the video is
// expected at 2 and the timecode at 3.
TEST(MyMovieOpening, TheVideoTrackIsTheFirstVideoTrackEvenAfterSound) {
  auto movie = written::Open(moviefacts::FixturePath("audio_first.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  EXPECT_EQ(movie->videoTrack(), qt::GetMovieIndTrack(movie->movie(), 2));
  EXPECT_EQ(movie->timecodeTrack(), qt::GetMovieIndTrack(movie->movie(), 3));
}

TEST(MyMovieOpening, TheClosedCaptionTrackIsDisabled) {
  auto movie = written::Open(moviefacts::FixturePath("closed_caption.mov"));
  ASSERT_NE(movie->movie(), nullptr);
  // With movieTrackMediaType the index counts only tracks of the given media type, so 1 means the
  // first closed-caption track wherever it stands in the movie.
  const qt::Track cc = qt::GetMovieIndTrackType(movie->movie(), 1, qt::ClosedCaptionMediaType, qt::movieTrackMediaType);
  ASSERT_NE(cc, nullptr);
  EXPECT_FALSE(qt::GetTrackEnabled(cc));
  // Shows that opening disables the caption track alone and leaves the picture enabled.
  EXPECT_TRUE(qt::GetTrackEnabled(movie->videoTrack()));
}

// A DpxE extension holding 0 marks little-endian sample data: ffmpeg writes 1, a patched copy 0.
TEST(MyMovieOpening, DpxEHoldingZeroReadsLittleEndian) {
  const std::string dir = written::ScratchDir("dpxe_patched");
  std::vector<std::uint8_t> bytes = m2dtest::ReadFileBytes(moviefacts::FixturePath("r10k_24_notc.mov"));
  const std::string tag = "DpxE";
  // Finds the first place in the file where the four type characters occur. The extension's 32-bit
  // value follows directly after them, hence the + 4 below.
  const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
  ASSERT_NE(at, bytes.end());
  const std::size_t value = static_cast<std::size_t>(at - bytes.begin()) + 4;
  // Besides stating what ffmpeg writes, this confirms that the match is the extension and not the
  // same four characters elsewhere, before anything is overwritten.
  ASSERT_EQ(m2dtest::Be32(&bytes[value]), 1u) << "ffmpeg's DpxE holds 1";
  // Overwriting in place keeps the file's length, so the sizes and offsets stored in it still hold
  // and the copy opens like the original.
  for (int i = 0; i < 4; ++i) bytes[value + static_cast<std::size_t>(i)] = 0;
  const std::string path = dir + "/little.mov";
  {
    // The inner block closes the stream, which flushes the bytes to disk before the file is opened
    // as a movie.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  auto movie = written::Open(path);
  ASSERT_NE(movie->movie(), nullptr);
  EXPECT_TRUE(movie->littleEndianMovieData());
  // The patch must alter only the byte order reported, so the frame count stays that of the
  // unpatched fixture.
  EXPECT_EQ(movie->frameCount(), 48);
}

// Covers a missing file and a file that is no movie. In both cases Open still returns a MyMovie,
// whose movie() is null, and its getters must answer without one.
TEST(MyMovieOpening, AFileThatCannotBeOpenedLeavesEveryFieldZero) {
  const std::string dir = written::ScratchDir("open_fails");
  const std::string text = dir + "/not_a_movie.mov";
  // The temporary stream is destroyed at the end of this statement, so the text is on disk before
  // the loop opens the file.
  std::ofstream(text) << "This is a text file, not a movie.\n";
  for (const std::string& path : {dir + "/missing.mov", text}) {
    SCOPED_TRACE(path);
    m2dtest::LogCapture log;
    auto movie = written::Open(path);
    EXPECT_EQ(movie->movie(), nullptr);
    // Comparing the whole list demands exactly one message, naming the path that was tried.
    EXPECT_EQ(log.messages,
              std::vector<std::string>{"Error: could not initialize QuickTime movie from " + path + "\n"});
    EXPECT_EQ(movie->frameCount(), 0);
    // A failed opening leaves 0 by 0, unlike a movie that opens but has no usable video, which
    // reports 720 by 486.
    EXPECT_EQ(movie->frameSize().width, 0.0f);
    EXPECT_EQ(movie->frameSize().height, 0.0f);
    EXPECT_EQ(movie->codecString(), std::nullopt);
    EXPECT_FALSE(movie->hasTimeCodeTrack());
    // All bits set is the answer when there is no timecode to read, which keeps it distinct from
    // 0, the code for 00:00:00:00.
    EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0xFFFFFFFFu);
    // Starts at a value other than 0 so that the check below proves the failed fetch wrote the
    // size.
    std::uint32_t size = 7;
    EXPECT_EQ(movie->pixelDataForFrame(0, &size), nullptr);
    EXPECT_EQ(size, 0u);
  }
  // A MyMovie that was never opened must give the same empty answers as one whose opening failed.
  MyMovie fresh;
  EXPECT_EQ(fresh.frameCount(), 0);
  EXPECT_EQ(fresh.codecString(), std::nullopt);
}

// GetTrackFPS over writer-made media: n samples x time scale / duration, classified by the table.
TEST(MyMovieOpening, FrameRateClassification) {
  struct Case {
    const char* label;
    qt::TimeScale scale;
    // One entry per sample, in units of the time scale; the number of entries is the number of
    // samples.
    std::vector<qt::TimeValue> durations;
    qt::Fixed rate;
  };
  // Every tenth sample lasts 101, so the total is 270 x 100 + 30 x 101 = 30030 units. At 3000
  // units a second that is 300 x 3000 / 30030 = 29.97003 frames a second.
  std::vector<qt::TimeValue> ntsc(300, 100);
  for (int i = 0; i < 30; ++i) ntsc[static_cast<std::size_t>(i) * 10] = 101;  // 300 samples in 30030
  // Most cases come in pairs on either side of a limit: 0x17FCFF is still 23.976 while 0x17FD00 is
  // 24. The 14.985 row runs from 0x98000 to 0xEFD6F, so 12 fps (0xC0000) lands in it. Rates that
  // fit no row become 29.97, as 8 fps (0x80000), 20 fps (0x140000) and 0x3D0000 show.
  const std::vector<Case> cases = {
      {"25 fps", 25, std::vector<qt::TimeValue>(250, 1), 0x190000},
      {"29.97003 fps", 3000, ntsc, 0x1DF851},
      {"12 fps", 1200, std::vector<qt::TimeValue>(6, 100), 0xEFC29},
      {"20 fps", 2000, std::vector<qt::TimeValue>(6, 100), 0x1DF851},
      {"8 fps", 800, std::vector<qt::TimeValue>(6, 100), 0x1DF851},
      // One sample of 65536 units: r is the time scale read as a Fixed value.
      {"r 0x17FCFF", 0x17FCFF, {65536}, 0x17F9DB},
      {"r 0x17FD00", 0x17FD00, {65536}, 0x180000},
      {"r 0x1DFCFF", 0x1DFCFF, {65536}, 0x1DF851},
      {"r 0x1DFD00", 0x1DFD00, {65536}, 0x1E0000},
      {"r 0xEFD6F", 0xEFD6F, {65536}, 0xEFC29},
      {"r 0xEFD70", 0xEFD70, {65536}, 0xF0000},
      {"r 0x3BF7FF", 0x3BF7FF, {65536}, 0x3BF0A3},
      {"r 0x3BF800", 0x3BF800, {65536}, 0x3C0000},
      {"r 0x98000", 0x98000, {65536}, 0xEFC29},
      {"r 0x97FFF", 0x97FFF, {65536}, 0x1DF851},
      {"r 0x3CFFFF", 0x3CFFFF, {65536}, 0x3C0000},
      {"r 0x3D0000", 0x3D0000, {65536}, 0x1DF851},
  };
  const std::string dir = written::ScratchDir("frame_rates");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MovieBuilder builder;
    builder.addVideo({.timeScale = c.scale, .durations = c.durations, .sampleSize = 4});
    // The running index gives each case a file of its own in the shared directory.
    auto movie = m2dtest::WriteAndOpen(builder, dir, "rate" + std::to_string(index++));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->frameRate(), c.rate);
  }
}

// What ffmpeg cannot make: track orders, empty descriptions, doubled tracks.
TEST(MyMovieOpening, WriterMadeTrackLayouts) {
  // Each block below builds its own movie. The order of the add calls is the order of the tracks,
  // which is what the index checks rely on.
  const std::string dir = written::ScratchDir("track_layouts");

  {  // The first vide track's description cannot be fetched: the scan ends there.
    MovieBuilder builder;
    // The second track is perfectly usable, yet it must not be picked up: the null track and zero
    // frame count below show that the search does not go on to it.
    builder.addVideo({.noDescription = true});
    builder.addVideo({.width = 32, .height = 16});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "empty_first_description");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->videoTrack(), nullptr);
    EXPECT_EQ(movie->frameCount(), 0);
    // 720 by 486 is the size reported when the movie opened but no video track was taken.
    EXPECT_EQ(movie->frameSize().width, 720.0f);
    EXPECT_EQ(movie->frameSize().height, 486.0f);
    EXPECT_EQ(movie->codecString(), std::nullopt);
    EXPECT_EQ(movie->frameRate(), 0);
    EXPECT_EQ(movie->depth(), 0);
    EXPECT_EQ(movie->gamma(), 0);
    std::uint32_t size = 0;
    EXPECT_EQ(movie->pixelDataForFrame(0, &size), nullptr);
  }
  {  // An MPEG track before a vide track is taken: size from the box, no description.
    MovieBuilder builder;
    builder.addVideo({.codec = qt::FOUR_CHAR_CODE("mpeg"),
                      .mediaType = qt::MPEGMediaType,
                      .width = 40,
                      .height = 30,
                      .durations = std::vector<qt::TimeValue>(5, 100)});
    builder.addVideo({.width = 16, .height = 8, .extensions = {ext::dpxE(0)}});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "mpeg_first");
    ASSERT_NE(movie, nullptr);
    ASSERT_NE(movie->videoTrack(), nullptr);
    EXPECT_EQ(movie->videoTrack(), qt::GetMovieIndTrack(movie->movie(), 1));
    EXPECT_EQ(movie->codecType(), qt::MPEGMediaType);
    // The expected size is taken from the movie's box and not from the 40 and 30 above, because
    // that is where the size has to come from when there is no image description.
    const qt::Rect box = movie->origBoxRect();
    EXPECT_EQ(movie->frameSize().width, static_cast<float>(box.right - box.left));
    EXPECT_EQ(movie->frameSize().height, static_cast<float>(box.bottom - box.top));
    // Depth 24, gamma 0x10000 (1.0) and colour space 0 are the values for a track without an image
    // description; they differ from the 2.2 and 6 of a described track without extensions.
    EXPECT_EQ(movie->depth(), 24);
    EXPECT_EQ(movie->gamma(), 0x10000);
    EXPECT_EQ(movie->colorSpace(), 0);
    EXPECT_FALSE(movie->hasColrGamaInfo());
    EXPECT_FALSE(movie->littleEndianMovieData()) << "the vide track's DpxE is not read";
    EXPECT_EQ(movie->codecString(), std::nullopt);
    EXPECT_EQ(movie->frameCount(), 5);
    EXPECT_EQ(movie->frameRate(), 0x180000);  // 24 a second in 2400ths
  }
  {  // Two closed-caption tracks: the first is disabled, the second stays enabled.
    MovieBuilder builder;
    builder.addVideo({});
    builder.addClosedCaption({});
    builder.addClosedCaption({});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "two_clcp");
    ASSERT_NE(movie, nullptr);
    // The index counts closed-caption tracks only, so 1 and 2 are the two added above although the
    // video track comes before them.
    const qt::Track first =
        qt::GetMovieIndTrackType(movie->movie(), 1, qt::ClosedCaptionMediaType, qt::movieTrackMediaType);
    const qt::Track second =
        qt::GetMovieIndTrackType(movie->movie(), 2, qt::ClosedCaptionMediaType, qt::movieTrackMediaType);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(qt::GetTrackEnabled(first));
    EXPECT_TRUE(qt::GetTrackEnabled(second));
  }
  {  // Two timecode tracks: the one with the lower index is taken.
    MovieBuilder builder;
    builder.addVideo({});
    // The two start frames differ so that the timecode read below tells which track was used.
    builder.addTimecode({.startFrame = 24});
    builder.addTimecode({.startFrame = 48});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "two_tmcd");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(movie->hasTimeCodeTrack());
    EXPECT_EQ(movie->timecodeTrack(), qt::GetMovieIndTrack(movie->movie(), 2));
    // Each byte holds one field, hours first. Reading the second track instead would give frame
    // 48, or 0x00000200.
    EXPECT_EQ(movie->dpxTimecodeForFrame(0), 0x00000100u);  // frame 24 at 24 a second: 00:00:01:00
  }
  {  // Sound, then video, then timecode.
    MovieBuilder builder;
    builder.addSound({});
    builder.addVideo({});
    builder.addTimecode({});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "sound_first");
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->videoTrack(), qt::GetMovieIndTrack(movie->movie(), 2));
    EXPECT_EQ(movie->timecodeTrack(), qt::GetMovieIndTrack(movie->movie(), 3));
  }
  {  // No video at all.
    MovieBuilder builder;
    builder.addSound({});
    // Created before the movie is written and opened, so that a message from the opening would be
    // seen.
    m2dtest::LogCapture log;
    auto movie = m2dtest::WriteAndOpen(builder, dir, "no_video");
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(log.messages.empty()) << "no message for a movie without video";
    EXPECT_EQ(movie->frameCount(), 0);
    EXPECT_EQ(movie->frameSize().width, 720.0f);
    EXPECT_EQ(movie->frameSize().height, 486.0f);
    EXPECT_EQ(movie->frameRate(), 0);
    EXPECT_EQ(movie->codecString(), std::nullopt);
    EXPECT_EQ(movie->countMovieFrames(movie->movie()), 0u);
    EXPECT_EQ(movie->firstFrameMovieStartTime(), 0) << "the average is the first frame's duration";
  }
  {  // The aspect ratio of a 720 by 486 frame, in single precision.
    MovieBuilder builder;
    builder.addVideo({.width = 720, .height = 486, .sampleSize = 16});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "ntsc_size");
    ASSERT_NE(movie, nullptr);
    // Both sides are divided as floats, so they must match exactly; a ratio computed in double
    // precision and compared here could differ in the last bits.
    EXPECT_EQ(movie->aspectRatio(), 720.0f / 486.0f);
    EXPECT_FLOAT_EQ(movie->aspectRatio(), 1.4814814f);
  }
}

// The names have 0, 1, 19 and 31 characters. 31 is the longest that fits, as the field has 32
// bytes and the first holds the length.
TEST(MyMovieOpening, CodecStringTakesAsManyCharactersAsTheLengthByteSays) {
  const std::string dir = written::ScratchDir("codec_strings");
  struct Case {
    std::string name;
  } const cases[] = {{""}, {"R"}, {"AJA Kona 10-bit RGB"}, {std::string(31, 'x')}};
  int index = 0;
  for (const Case& c : cases) {
    MovieBuilder builder;
    builder.addVideo({.compressorName = c.name});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "name" + std::to_string(index++));
    ASSERT_NE(movie, nullptr);
    // codecString() is an optional, so the empty name must come back as an empty string and not as
    // nullopt, which means there is no description.
    EXPECT_EQ(movie->codecString(), c.name);
  }
}

// Gamma, colour space and byte order from the video description's extensions (the last of a type
// counts); fiel and Rnge are read by their own readers and change nothing on opening.
TEST(MyMovieOpening, ImageDescriptionExtensions) {
  struct Case {
    const char* label;
    std::vector<m2dtest::Extension> extensions;
    qt::Fixed gamma;
    std::uint16_t colorSpace;
    bool colrGama;
    bool littleEndian;
  };
  // With colr (5, 2, 7) the transfer 2 decides no gamma, so gama's 0x18000 (1.5) is used, or 2.2
  // without it, while the 7 becomes the colour space. A colr of another kind sets only the flag.
  // For DpxE only the value 0 means little-endian; 1, 2 and no extension all read as big-endian.
  const std::vector<Case> cases = {
      {"none", {}, kGamma22, 6, false, false},
      {"colr nclc 1-1-1 and gama", {ext::colrNclc(1, 1, 1), ext::gama(0x18000)}, kGamma709, 1, true, false},
      {"colr nclc transfer 2, gama 1.5", {ext::colrNclc(5, 2, 7), ext::gama(0x18000)}, 0x18000, 7, true, false},
      {"colr nclc transfer 2, no gama", {ext::colrNclc(5, 2, 7)}, kGamma22, 7, true, false},
      {"colr not nclc",
       {ext::colrOther(qt::FOUR_CHAR_CODE("prof"), m2dtest::Bytes(12, 0xAB))},
       kGamma22,
       6,
       true,
       false},
      {"gama only", {ext::gama(0x1C000)}, 0x1C000, 6, true, false},
      {"two gama: the second counts", {ext::gama(0x18000), ext::gama(0x1CCCC)}, 0x1CCCC, 6, true, false},
      {"DpxE 0", {ext::dpxE(0)}, kGamma22, 6, false, true},
      {"DpxE 1", {ext::dpxE(1)}, kGamma22, 6, false, false},
      {"DpxE 2", {ext::dpxE(2)}, kGamma22, 6, false, false},
      {"fiel and Rnge", {ext::fiel(2, 9), ext::rnge(5)}, kGamma22, 6, false, false},
  };
  const std::string dir = written::ScratchDir("extensions");
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    MovieBuilder builder;
    builder.addVideo({.extensions = c.extensions});
    auto movie = m2dtest::WriteAndOpen(builder, dir, "ext" + std::to_string(index++));
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(movie->gamma(), c.gamma);
    EXPECT_EQ(movie->colorSpace(), c.colorSpace);
    EXPECT_EQ(movie->hasColrGamaInfo(), c.colrGama);
    EXPECT_EQ(movie->littleEndianMovieData(), c.littleEndian);
  }

  MovieBuilder builder;
  // A height of 486 has a field order of its own, 14, so an order of 9 can only have come from the
  // extension.
  builder.addVideo({.width = 720, .height = 486, .sampleSize = 16, .extensions = {ext::fiel(2, 9), ext::rnge(5)}});
  auto movie = m2dtest::WriteAndOpen(builder, dir, "fiel_rnge");
  ASSERT_NE(movie, nullptr);
  // Zero is none of the expected values, so the checks below fail if a reader returns noErr
  // without filling in its results.
  std::uint8_t count = 0, order = 0;
  EXPECT_EQ(GetFieldExtData(movie->imageDescription(), &count, &order), qt::noErr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(order, 9) << "the extension's order, not the 14 that a height of 486 would give";
  std::uint32_t range = 0;
  EXPECT_EQ(GetRangeExtData(movie->imageDescription(), &range), qt::noErr);
  EXPECT_EQ(range, 5u);
}

}  // namespace
