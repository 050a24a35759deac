// The FFmpeg decoders against ffmpeg's own decoding and conversion of the same movies: the sample
// bytes are cut out of the file where ffprobe says each packet lies, so that nothing of this
// program's movie reading takes part.
#include "codec/ffmpeg/ffmpeg_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixture_facts.h"

namespace {

using codec::RgbLayout;

// Packs four characters with the first in the top byte, so "apch" gives 0x61706368. The cast
// through uint8_t keeps a char above 0x7F from sign-extending over the other bytes. The string
// must hold at least four characters, since the indexes are not checked.
constexpr std::uint32_t Tag(const std::string& s) {
  return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16) |
         (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

// An nclc payload whose primaries, transfer and matrix are all code 1, BT.709.
const std::vector<std::uint8_t> kColr709 = {'n', 'c', 'l', 'c', 0, 1, 0, 1, 0, 1};

// The samples are in packet order, and a sample's index serves as its frame number throughout the
// tests.
struct Movie {
  codec::StreamDescription stream;
  std::vector<std::vector<std::uint8_t>> samples;
};

// The movie's video samples and what its description says, as ffprobe tells them.
Movie Load(const std::string& name, bool tagged709) {
  const std::string fixture = "decode/" + name;
  const auto streams = moviefacts::Streams(fixture);
  Movie m;
  // The fallbacks keep std::stoi from throwing when ffprobe gives no value. A width of 0 then
  // shows up as a refused open.
  m.stream.codecType = Tag(moviefacts::StreamValue(streams, 0, "codec_tag_string").value_or("????"));
  m.stream.width = std::stoi(moviefacts::StreamValue(streams, 0, "width").value_or("0"));
  m.stream.height = std::stoi(moviefacts::StreamValue(streams, 0, "height").value_or("0"));
  m.stream.depth = 24;
  // Without this extension the decoder has no movie tag to go by and must find the matrix some
  // other way, which is what the untagged fixtures exercise.
  if (tagged709) m.stream.extensions.push_back({Tag("colr"), kColr709});
  const std::vector<std::uint8_t> file = m2dtest::ReadFileBytes(moviefacts::FixturePath(fixture + ".mov"));
  for (const moviefacts::Packet& p : moviefacts::Packets(fixture, 0)) {
    // EXPECT only records the failure, so the break is what stops iterators being formed past the
    // end of the file's bytes.
    EXPECT_LE(p.pos + p.size, file.size());
    if (p.pos + p.size > file.size()) break;
    m.samples.emplace_back(file.begin() + static_cast<std::ptrdiff_t>(p.pos),
                           file.begin() + static_cast<std::ptrdiff_t>(p.pos + p.size));
  }
  return m;
}

struct Result {
  std::int64_t frame = 0;
  std::vector<std::uint8_t> picture;
  std::string error;
};

// Every sample through the decoder, the outcomes collected as they come.
std::vector<Result> DecodeAll(const Movie& m, RgbLayout layout, int threads, bool onCallingThread = false) {
  const codec::ffmpeg::FfmpegDecoderFactory factory;
  std::string why;
  codec::DecoderSettings settings{layout, threads};
  settings.onCallingThread = onCallingThread;
  const auto decoder = factory.open(m.stream, settings, &why);
  EXPECT_NE(decoder, nullptr) << why;
  std::vector<Result> out;
  if (!decoder) return out;
  auto drain = [&] {
    while (auto d = decoder->next()) out.push_back({d->frame, {d->picture.begin(), d->picture.end()}, d->error});
  };
  for (std::size_t i = 0; i < m.samples.size(); ++i) {
    decoder->send(static_cast<std::int64_t>(i), m.samples[i]);
    drain();
  }
  decoder->finish();
  drain();
  return out;
}

// One component of pixel i of a picture in the layout.
std::uint16_t Component(RgbLayout layout, const std::vector<std::uint8_t>& p, std::size_t i, int c) {
  // Six bytes a pixel, R, G, B, each big-endian: blue of pixel 1 is in bytes 10 and 11.
  if (layout == RgbLayout::k16Bit) return static_cast<std::uint16_t>((p[6 * i + 2 * c] << 8) | p[6 * i + 2 * c + 1]);
  // One big-endian 32-bit word a pixel: R in bits 31-22, G in 21-12, B in 11-2, giving shifts of
  // 22, 12 and 2. The two lowest bits are padding and must be zero.
  const std::uint32_t w = (std::uint32_t{p[4 * i]} << 24) | (std::uint32_t{p[4 * i + 1]} << 16) |
                          (std::uint32_t{p[4 * i + 2]} << 8) | p[4 * i + 3];
  EXPECT_EQ(w & 3u, 0u);
  return static_cast<std::uint16_t>((w >> (22 - 10 * c)) & 0x3FF);
}

// The frame's picture from ffmpeg's conversion: planes G, B, R of 16-bit little-endian words.
struct Reference {
  std::vector<std::uint8_t> bytes;
  std::size_t pixels = 0;
  // Does no bounds check; the test compares the file's size with the frame count before calling
  // it.
  std::uint16_t at(std::size_t frame, int component, std::size_t i) const {
    static constexpr int kPlaneOf[] = {2, 0, 1};  // R, G, B
    // Whole planes follow one another, three to a frame. Red of frame 1 is in plane 1 * 3 + 2 = 5,
    // so its sample i starts at byte (5 * pixels + i) * 2.
    const std::size_t at = ((frame * 3 + static_cast<std::size_t>(kPlaneOf[component])) * pixels + i) * 2;
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
  }
};

Reference LoadReference(const std::string& name, RgbLayout layout, const Movie& m) {
  // The 10-bit reference also spends two bytes on each sample, so at() reads both files the same
  // way.
  const std::string suffix = layout == RgbLayout::k10BitMethodA ? ".gbrp10" : ".gbrp16";
  Reference r;
  r.bytes = m2dtest::ReadFileBytes(moviefacts::FixturePath("decode/" + name + suffix));
  r.pixels = static_cast<std::size_t>(m.stream.width) * static_cast<std::size_t>(m.stream.height);
  return r;
}

// Largest difference of any component of a frame from ffmpeg's, and the PSNR over the frame.
struct Difference {
  int largest = 0;
  // Stays infinite when the frames are equal, where the formula would divide by zero.
  double psnr = INFINITY;
};

Difference Compare(const Reference& ref, std::size_t frame, RgbLayout layout, const std::vector<std::uint8_t>& p) {
  Difference d;
  double squares = 0;
  for (std::size_t i = 0; i < ref.pixels; ++i) {
    for (int c = 0; c < 3; ++c) {
      const int diff = int(Component(layout, p, i, c)) - int(ref.at(frame, c, i));
      d.largest = std::max(d.largest, std::abs(diff));
      // Multiplied as double because a 16-bit difference can reach 65535, whose square overflows
      // int.
      squares += double(diff) * diff;
    }
  }
  const double peak = layout == RgbLayout::k16Bit ? 65535.0 : 1023.0;
  // The mean is over three components a pixel. If every 10-bit component were off by one, the mean
  // square would be 1 and the PSNR 20 * log10(1023), about 60.2 dB.
  if (squares > 0) d.psnr = 10 * std::log10(peak * peak / (squares / (3.0 * double(ref.pixels))));
  return d;
}

// tagged709 says whether Load adds the BT.709 colr extension to the stream description.
struct FixtureCase {
  const char* name;
  bool tagged709;
};

// GoogleTest finds this by argument-dependent lookup and prints the fixture's name in place of the
// struct's raw bytes.
void PrintTo(const FixtureCase& c, std::ostream* os) { *os << c.name; }

class DecodesLikeFfmpeg : public testing::TestWithParam<FixtureCase> {};

// Both ways a decoder runs: with frame threads and a conversion thread converting whole pictures,
// and (a decoder per worker) on the calling thread alone, whose conversion goes a band of rows at a
// time where every row has its chroma (the last band shorter at these heights).
TEST_P(DecodesLikeFfmpeg, EveryFrameInOrderInBothLayoutsOnThreadsAndOnTheCallingThread) {
  const FixtureCase& fc = GetParam();
  const Movie m = Load(fc.name, fc.tagged709);
  ASSERT_FALSE(m.samples.empty());
  for (const auto& [layout, onCallingThread] : {std::pair{RgbLayout::k10BitMethodA, false},
                                                std::pair{RgbLayout::k16Bit, false},
                                                std::pair{RgbLayout::k10BitMethodA, true},
                                                std::pair{RgbLayout::k16Bit, true}}) {
    SCOPED_TRACE(onCallingThread ? "on the calling thread" : "on threads");
    const Reference ref = LoadReference(fc.name, layout, m);
    ASSERT_EQ(ref.bytes.size(), m.samples.size() * 3 * ref.pixels * 2);
    const std::vector<Result> results = DecodeAll(m, layout, onCallingThread ? 1 : 0, onCallingThread);
    ASSERT_EQ(results.size(), m.samples.size());
    for (std::size_t f = 0; f < results.size(); ++f) {
      const Result& r = results[f];
      EXPECT_EQ(r.frame, static_cast<std::int64_t>(f));
      EXPECT_EQ(r.error, "");
      ASSERT_EQ(r.picture.size(), codec::RowBytes(layout, std::size_t(m.stream.width)) * std::size_t(m.stream.height));
      const Difference d = Compare(ref, f, layout, r.picture);
      EXPECT_EQ(d.largest, 0) << fc.name << " frame " << f << " psnr " << d.psnr;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, DecodesLikeFfmpeg,
                         testing::Values(FixtureCase{"prores_hq", true}, FixtureCase{"mjpeg", false},
                                         FixtureCase{"v210", true}, FixtureCase{"uyvy", true},
                                         FixtureCase{"sd_untagged", false}, FixtureCase{"hd_untagged", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A sample whose frame header is broken fails as that frame's outcome, in its place, whether the
// decoder runs on one thread or several (where the error surfaces while later samples decode).
TEST(FfmpegDecoders, ADamagedSampleFailsItsOwnFrameOnly) {
  const Movie damaged = Load("damaged_prores", true);
  const Movie intact = Load("prores_hq", true);
  ASSERT_EQ(damaged.samples.size(), 6u);
  for (const int threads : {1, 3, 0}) {
    const std::vector<Result> bad = DecodeAll(damaged, RgbLayout::k10BitMethodA, threads);
    const std::vector<Result> good = DecodeAll(intact, RgbLayout::k10BitMethodA, threads);
    ASSERT_EQ(bad.size(), 6u) << threads;
    ASSERT_EQ(good.size(), 6u) << threads;
    for (std::size_t f = 0; f < bad.size(); ++f) {
      EXPECT_EQ(bad[f].frame, static_cast<std::int64_t>(f));
      // The third sample is the damaged one. It must still yield a result, so that the frames
      // after it keep their numbers.
      if (f == 2) {
        EXPECT_TRUE(bad[f].picture.empty());
        EXPECT_NE(bad[f].error, "") << threads;
      } else {
        EXPECT_EQ(bad[f].error, "") << threads << " frame " << f;
        // Compared inside EXPECT_TRUE so that a mismatch does not print two whole pictures.
        EXPECT_TRUE(bad[f].picture == good[f].picture) << threads << " frame " << f;
      }
    }
  }
}

// Whatever bytes a sample holds, every frame sent comes out once, in order, as a picture or an
// error, and nothing reads outside what it was given (the sanitizer build watches).
TEST(FfmpegDecoders, GarbageSamplesFailFrameByFrame) {
  struct Case {
    const char* codec;
    std::vector<std::uint8_t> sample;
  };
  std::vector<std::uint8_t> noise(5000);
  // A fixed formula, so each run feeds the same bytes: index 1 gives 7919 >> 3 = 989, which is cut
  // to 221.
  for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<std::uint8_t>((i * 7919u) >> 3);
  // Starts like a ProRes frame: 0x1388 is 5000, the length the sample is padded to, and 'icpf'
  // follows. That gives the decoder a plausible opening before the 0xFF filling.
  std::vector<std::uint8_t> proresHeader = {0, 0, 0x13, 0x88, 'i', 'c', 'p', 'f', 0, 0x94, 0, 0};
  proresHeader.resize(5000, 0xFF);
  const Case cases[] = {
      {"apch", noise}, {"apch", proresHeader}, {"apch", {}}, {"jpeg", noise}, {"jpeg", {0xFF, 0xD8, 0xFF}},
      {"v210", noise}, {"2vuy", {1, 2, 3}},
  };
  const codec::ffmpeg::FfmpegDecoderFactory factory;
  for (const Case& c : cases) {
    codec::StreamDescription stream;
    stream.codecType = Tag(c.codec);
    stream.width = 64;
    stream.height = 48;
    stream.depth = 24;
    std::string why;
    const auto decoder = factory.open(stream, {RgbLayout::k10BitMethodA, 2}, &why);
    ASSERT_NE(decoder, nullptr) << c.codec << ": " << why;
    // Filled by both loops below, since a frame's outcome may come out after any later send or
    // only after finish(). The final comparison catches a lost, repeated or misplaced frame in
    // either.
    std::vector<std::int64_t> frames;
    for (std::int64_t f = 0; f < 4; ++f) {
      decoder->send(f, c.sample);
      while (auto d = decoder->next()) {
        frames.push_back(d->frame);
        EXPECT_TRUE(d->picture.empty()) << c.codec << " " << c.sample.size();
        EXPECT_NE(d->error, "");
      }
    }
    decoder->finish();
    while (auto d = decoder->next()) {
      frames.push_back(d->frame);
      EXPECT_TRUE(d->picture.empty());
    }
    EXPECT_EQ(frames, (std::vector<std::int64_t>{0, 1, 2, 3})) << c.codec << " " << c.sample.size();
  }
}

TEST(FfmpegDecoders, OpeningSaysWhyItCannot) {
  const codec::ffmpeg::FfmpegDecoderFactory factory;
  struct Case {
    const char* codec;
    int width;
    const char* reason;
  };
  // The avc1 and hvc1 rows fail because the description has no extensions at all, and the last row
  // because of its zero width.
  const Case cases[] = {
      {"zzzz", 64, "no decoder for codec 'zzzz'"},
      {"avc1", 64, "has no 'avcC' record"},
      {"hvc1", 64, "has no 'hvcC' record"},
      {"apch", 0, "no picture size"},
  };
  for (const Case& c : cases) {
    codec::StreamDescription stream;
    stream.codecType = Tag(c.codec);
    stream.width = c.width;
    stream.height = 48;
    std::string why;
    EXPECT_EQ(factory.open(stream, {}, &why), nullptr) << c.codec;
    EXPECT_NE(why.find(c.reason), std::string::npos) << why;
  }
  // canDecode sees only the codec tag, so avc1 and hvc1 count as known here although open refuses
  // them above without their records.
  for (const char* known : {"apch", "ap4h", "AVdn", "jpeg", "avc1", "hvc1", "v210", "2vuy", "r10k"}) {
    EXPECT_TRUE(factory.canDecode(Tag(known))) << known;
  }
  for (const char* unknown : {"zzzz", "tmcd", "mp4a"}) EXPECT_FALSE(factory.canDecode(Tag(unknown))) << unknown;
}

}  // namespace
