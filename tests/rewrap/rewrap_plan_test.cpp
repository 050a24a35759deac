// What a rewrap decides from a sequence's first header and the caller's options: the codec, the
// rate (1724, else 1940, else --rate), the timecode (drop-frame where the rate or the word says
// so) and the extensions; and the movie it then writes, as ffprobe reads it.
#include "rewrap/rewrap_plan.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <functional>

#include "dpx/header_template.h"
#include "rewrap/movie_rewrap.h"
#include "tests/support/test_files.h"

namespace {

constexpr std::uint32_t kWidth = 64, kHeight = 4;
// Three 10-bit samples share one 32-bit word, so a pixel takes 4 bytes and a frame 64 * 4 * 4 =
// 1024.
constexpr std::uint64_t kFrameBytes = kWidth * kHeight * 4;

// A sequence of `count` files name_0000.dpx ... holding `header` (host order) stored in `order`.
std::string WriteSequence(const std::string& name, DPXHeader header, dpx::ByteOrder order, int count = 3) {
  const auto dir = m2dtest::FreshDir("rewrap_plan", name);
  // Set while the header is still in host order, so that the flip below swaps it with the other
  // fields. The value is 2048 + 1024 = 3072, header and one frame.
  header.fileInfo.fileSize = static_cast<DPX_U32>(2048 + kFrameBytes);
  // The header arrives in host order, so it is flipped only when the order asked for is not the
  // host's own.
  if ((order == dpx::ByteOrder::bigEndian) != (std::endian::native == std::endian::big))
    FlipDPXHeaderEndianness(&header);
  for (int i = 0; i < count; ++i) {
    // The index is one digit after a fixed "000", so the four-digit numbering holds for at most
    // ten files.
    std::ofstream f(dir / ("name_000" + std::to_string(i) + ".dpx"), std::ios::binary);
    f.write(reinterpret_cast<const char*>(&header), sizeof header);
    // Each frame is filled with a letter of its own (a, b, c), so no two frames of a sequence have
    // the same bytes.
    const std::string payload(kFrameBytes, static_cast<char>('a' + i));
    f.write(payload.data(), static_cast<std::streamsize>(payload.size()));
  }
  return dir.string();
}

// An empty function leaves the template as it is. That bare template carries no frame rate, which
// the refusal test's "no rate" case relies on; the other tests set a rate in the header or pass
// one in the options.
DPXHeader Header(const std::function<void(DPXHeader&)>& change = {}) {
  DPXHeader h = dpx::MakeHeaderTemplate(kWidth, kHeight);
  if (change) change(h);
  return h;
}

// csv=p=0 prints the bare values without the section name. ffprobe lists them in its own field
// order, whatever the order in `entries`, so expected strings must follow ffprobe's order.
std::string Probe(const std::string& path, const std::string& entries) {
  return m2dtest::TrimEnd(m2dtest::RunCommand("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                                              " -of csv=p=0 " + m2dtest::ShellQuoted(path))
                              .out);
}

}  // namespace

TEST(RewrapPlan, RateAndTimecodeFromTheHeaderOrTheOptions) {
  struct Case {
    const char* name;
    std::function<void(DPXHeader&)> header;
    rewrap::RewrapOptions options;
    rewrap::FrameRate rate;
    const char* rateFrom;
    // Empty where the plan must have no start timecode.
    std::optional<timecode::Label> start;
  };
  const Case cases[] = {
      {"film rate first",
       [](DPXHeader& h) {
         // Both rates are set and differ, so the case shows that the film rate is taken before the
         // television rate.
         h.filmInfo.frameRate = 23.976f;
         h.videoInfo.tSampleRate = 25.0f;
         // The word holds two decimal digits a byte, hours first: 0x01000000 reads 01:00:00:00.
         h.videoInfo.timeCode = 0x01000000;
       },
       {},
       {24000, 1001},
       "the header's frame rate",
       timecode::Label{1, 0, 0, 0, false}},
      {"television rate",
       [](DPXHeader& h) { h.videoInfo.tSampleRate = 25.0f; },
       {},
       {25, 1},
       "the header's temporal sampling rate",
       std::nullopt},
      {"29.97 without the word's flag is non-drop",
       [](DPXHeader& h) {
         h.filmInfo.frameRate = 29.97f;
         h.videoInfo.timeCode = 0x01000000;
       },
       {},
       {30000, 1001},
       "the header's frame rate",
       timecode::Label{1, 0, 0, 0, false}},
      {"the word's flag says drop-frame",
       [](DPXHeader& h) {
         h.filmInfo.frameRate = 29.97f;
         // The frames byte 0x40 is the drop-frame flag over frame digits 00, so the word reads
         // 00:59:59;00.
         h.videoInfo.timeCode = 0x00595940;
       },
       {},
       {30000, 1001},
       "the header's frame rate",
       timecode::Label{0, 59, 59, 0, true}},
      {"frame pairs at 59.94",
       [](DPXHeader& h) {
         h.filmInfo.frameRate = 59.94f;
         // The seconds byte 0xD9 is 0x80 + 0x59, where the high bit marks the odd frame of a pair.
         // The frames byte 0x68 is the flag 0x40 + 0x28. The frame is then 28 * 2 + 1 = 57.
         h.videoInfo.timeCode = 0x0059D968;  // 00:59:59;57: pair 28, the odd frame
       },
       {},
       {60000, 1001},
       "the header's frame rate",
       timecode::Label{0, 59, 59, 57, true}},
      {"the options win",
       [](DPXHeader& h) {
         // The header's own rate and timecode are both usable here, so only precedence can explain
         // the expected result.
         h.filmInfo.frameRate = 24.0f;
         h.videoInfo.timeCode = 0x01000000;
       },
       {.rate = rewrap::FrameRate{30000, 1001}, .timecode = timecode::Label{0, 0, 1, 0, false}},
       {30000, 1001},
       "--rate",
       timecode::Label{0, 0, 1, 0, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index in the array names its directory, so each case plans a sequence of its own.
    const std::string dir =
        WriteSequence("rate" + std::to_string(&c - cases), Header(c.header), dpx::ByteOrder::bigEndian);
    rewrap::RewrapPlan plan;
    std::string problem;
    // A fatal assertion, since the checks after it read a plan that is filled only on success.
    ASSERT_TRUE(rewrap::PlanRewrap(dir, c.options, &plan, &problem)) << problem;
    EXPECT_EQ(plan.rate, c.rate);
    EXPECT_EQ(plan.rateFrom, c.rateFrom);
    EXPECT_EQ(plan.start, c.start);
  }
}

// The reel of the first file's header goes into the movie's timecode track; without a start
// timecode there is no track, and the user is told that the reel is lost and how to keep it.
TEST(RewrapPlan, AReelWithoutAStartTimecodeIsToldLost) {
  const struct {
    const char* name;
    const char* reel;
    // All bits set is DPX's mark for an undefined field. 0x0A000000 is defined, but its hours
    // digit A is not decimal, so it is no label and counts as having no start.
    std::uint32_t timeCode;
    rewrap::RewrapOptions options;
    bool warned;
    std::string probedReel;  // as ffprobe reads the movie's
  } cases[] = {
      {"a reel and a start", "A001", 0x01000000, {}, false, "A001"},
      {"a reel without a start", "A001", 0xFFFFFFFF, {}, true, ""},
      {"a reel and --timecode", "A001", 0xFFFFFFFF, {.timecode = timecode::Label{1, 0, 0, 0, false}}, false, "A001"},
      {"a reel and a timecode that is no label", "A001", 0x0A000000, {}, true, ""},
      {"no reel, no start", "", 0xFFFFFFFF, {}, false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = WriteSequence("reel" + std::to_string(&c - cases), Header([&](DPXHeader& h) {
                                            h.filmInfo.frameRate = 24.0f;
                                            h.videoInfo.timeCode = c.timeCode;
                                            // Clearing the whole field first removes what the
                                            // template holds there and supplies the terminating
                                            // zero, because the copy below takes only the strlen
                                            // bytes of the reel.
                                            std::memset(h.sourceInfo.inputDeviceName, 0,
                                                        sizeof h.sourceInfo.inputDeviceName);
                                            std::memcpy(h.sourceInfo.inputDeviceName, c.reel, std::strlen(c.reel));
                                          }),
                                          dpx::ByteOrder::bigEndian);
    rewrap::RewrapPlan plan;
    std::string problem;
    ASSERT_TRUE(rewrap::PlanRewrap(dir, c.options, &plan, &problem)) << problem;
    // Keeps the last warning that mentions a reel and ignores the others, so unrelated warnings do
    // not fail the case. It stays empty when there is none.
    std::string told;
    for (const std::string& w : plan.warnings)
      if (w.find("reel") != std::string::npos) told = w;
    if (c.warned) {
      EXPECT_EQ(told, dir + "/name_0000.dpx: the header names the reel A001, which a movie keeps in its timecode "
                            "track; without a start timecode the movie gets none and loses the reel (give the "
                            "first frame's with --timecode HH:MM:SS:FF)");
    } else {
      EXPECT_EQ(told, "");
    }
    const std::string movie = dir + "/out.mov";
    // The movie is written in the warned cases too: a lost reel is a warning and must not stop the
    // rewrap.
    const rewrap::RewrapResult r = rewrap::RewrapSequence(plan, movie);
    ASSERT_EQ(r.status, rewrap::RewrapStatus::ok) << r.problem;
    // No stream is selected, so a reel name on whichever stream carries it shows up in the output.
    const std::string probed = m2dtest::TrimEnd(
        m2dtest::RunCommand("ffprobe -v error -show_entries stream_tags=reel_name -of csv=p=0 " +
                            m2dtest::ShellQuoted(movie))
            .out);
    // An empty string is found in every text, so searching for an empty probedReel would prove
    // nothing. These cases check instead that A001 is absent.
    if (c.probedReel.empty()) {
      EXPECT_EQ(probed.find("A001"), std::string::npos) << probed;
    } else {
      EXPECT_NE(probed.find(c.probedReel), std::string::npos) << probed;
    }
  }
}

TEST(RewrapPlan, HeadersThatCannotBePlannedAreRefused) {
  const struct {
    const char* name;
    std::function<void(DPXHeader&)> header;
    rewrap::RewrapOptions options;
    // A fragment looked for within the message, not the whole of it; the last case stops after the
    // packing for this reason.
    const char* problem;
  } cases[] = {
      {"no rate", {}, {}, "the header gives no frame rate"},
      {"a timecode not at the rate",
       [](DPXHeader& h) { h.filmInfo.frameRate = 24.0f; },
       {.timecode = timecode::Label{0, 0, 0, 0, true}},
       "drop-frame timecode needs 29.97 or 59.94"},
      {"a 12-bit image",
       [](DPXHeader& h) { h.imageInfo.imageElement[0].bitDepth = 12; },
       {.rate = rewrap::FrameRate{24, 1}},
       "no QuickTime codec stores these images as they are"},
      // The recorded codec is believed only where the header's form agrees with it.
      {"an image of another codec's size",
       [](DPXHeader& h) {
         // The 15 bytes are the 14 characters and the terminating zero. The rate in the options
         // rules out a refusal for a missing rate, so the codec must be the cause.
         std::memcpy(h.imageInfo.imageElement[0].description, "QuickTime r210", 15);
         h.imageInfo.pixelsPerLine = 70;  // r210 pads its rows to 128 pixels: the header pads none
       },
       {.rate = rewrap::FrameRate{24, 1}},
       "its header names the codec r210, whose samples are not the image data it describes (descriptor 50, "
       "10-bit, packing 1, line padding 0, big-endian)"},
      {"a codec over another form",
       [](DPXHeader& h) {
         std::memcpy(h.imageInfo.imageElement[0].description, "QuickTime R10k", 15);
         // These three fields describe 16-bit RGBA, while the recorded codec R10k holds 10-bit
         // RGB, so name and form contradict each other.
         h.imageInfo.imageElement[0].descriptor = 51;  // 16-bit RGBA
         h.imageInfo.imageElement[0].bitDepth = 16;
         h.imageInfo.imageElement[0].packing = 0;
       },
       {.rate = rewrap::FrameRate{24, 1}},
       "its header names the codec R10k, whose samples are not the image data it describes (descriptor 51, "
       "16-bit, packing 0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir =
        WriteSequence("refused" + std::to_string(&c - cases), Header(c.header), dpx::ByteOrder::bigEndian);
    rewrap::RewrapPlan plan;
    std::string problem;
    // The exit is checked together with the message, so a refusal for some other reason still
    // fails the case.
    EXPECT_FALSE(rewrap::PlanRewrap(dir, c.options, &plan, &problem));
    EXPECT_NE(problem.find(c.problem), std::string::npos) << problem;
  }
}

TEST(RewrapPlan, ColourFieldsAndAspectReachTheMovie) {
  const std::string dir = WriteSequence("extensions", Header([](DPXHeader& h) {
                                          h.filmInfo.frameRate = 25.0f;
                                          // Code 6 in both colour fields is ITU-R 709, which
                                          // ffprobe must report as bt709 for transfer, primaries
                                          // and matrix alike.
                                          h.imageInfo.imageElement[0].transferCharacteristic = 6;
                                          h.imageInfo.imageElement[0].colorimetricSpec = 6;
                                          h.videoInfo.interlace = 1;
                                          h.videoInfo.fieldNum = 1;
                                          // 40 to 33 must come back as the sample aspect ratio
                                          // 40:33, with neither term swapped nor reduced to a
                                          // rounded number.
                                          h.sourceInfo.hPixelAspect = 40;
                                          h.sourceInfo.vPixelAspect = 33;
                                          std::memcpy(h.imageInfo.imageElement[0].description, "QuickTime r10k", 15);
                                        }),
                                        dpx::ByteOrder::littleEndian);
  rewrap::RewrapPlan plan;
  std::string problem;
  ASSERT_TRUE(rewrap::PlanRewrap(dir, {}, &plan, &problem)) << problem;
  // The bytes 72 31 30 6B spell r10k in ASCII. Case matters: R10k would begin with 52 and is
  // another codec.
  EXPECT_EQ(plan.codec.codec, 0x7231306Bu);  // r10k, as the header records it
  EXPECT_EQ(plan.codecFrom, "the files' header");
  // The sequence was written little-endian, and the plan has to carry that order along with the
  // codec.
  EXPECT_TRUE(plan.codec.littleEndianWords);
  const std::string movie = dir + "/out.mov";
  const rewrap::RewrapResult r = rewrap::RewrapSequence(plan, movie);
  ASSERT_EQ(r.status, rewrap::RewrapStatus::ok) << r.problem;
  // WriteSequence makes three files unless told otherwise.
  EXPECT_EQ(r.frames, 3u);
  // The aspect comes second although it was asked for near the end, since ffprobe prints in its
  // own order. Interlace 1 with field number 1 is expected as tt, and the header's 25.0 as 25/1.
  EXPECT_EQ(Probe(movie,
                  "stream=codec_tag_string,color_transfer,color_primaries,color_space,field_order,"
                  "sample_aspect_ratio,r_frame_rate"),
            "r10k,40:33,bt709,bt709,bt709,tt,25/1");
}
