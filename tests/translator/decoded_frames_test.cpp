// The translator's loop for decoded frames, with a decoder that stands in for FFmpeg's: which
// samples it is given, in which order, how late pictures and failures come out, what the files
// hold and say, cancel, ranges, and the movies that are refused or copied instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <mutex>
#include <filesystem>
#include <memory>

#include "tests/support/hostile_movie.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;

namespace {

constexpr std::uint8_t kUndecodable = 0xEE;  // a sample starting with this byte fails

// Each sample's picture is its first byte, repeated; it comes out `lag` samples later, as from a
// decoder with frame threads. Every sample given is recorded (decoders on several workers record
// into one list).
class FakeDecoder final : public codec::FrameDecoder {
 public:
  FakeDecoder(std::size_t pictureBytes, bool standAlone, std::size_t lag, std::vector<std::int64_t>* sent,
              std::mutex* sentLock)
      : pictureBytes_(pictureBytes), standAlone_(standAlone), lag_(lag), sent_(sent), sentLock_(sentLock) {}

  void send(std::int64_t frame, std::span<const std::uint8_t> sample) override {
    {
      const std::lock_guard lock(*sentLock_);
      sent_->push_back(frame);
    }
    queue_.push_back({frame, sample.empty() ? std::optional<std::uint8_t>() : sample[0]});
  }
  void finish() override { finished_ = true; }
  bool picturesStandAlone() const override { return standAlone_; }
  std::optional<codec::DecodedFrame> next() override {
    if (queue_.empty() || (!finished_ && queue_.size() <= lag_)) return std::nullopt;
    const auto [frame, first] = queue_.front();
    queue_.pop_front();
    codec::DecodedFrame d;
    d.frame = frame;
    if (!first || *first == kUndecodable) {
      d.error = "undecodable";
    } else {
      picture_.assign(pictureBytes_, *first);
      d.picture = picture_;
    }
    return d;
  }

 private:
  std::size_t pictureBytes_;
  bool standAlone_;
  std::size_t lag_;
  std::vector<std::int64_t>* sent_;
  std::mutex* sentLock_;
  std::deque<std::pair<std::int64_t, std::optional<std::uint8_t>>> queue_;
  Bytes picture_;
  bool finished_ = false;
};

class FakeDecoders final : public codec::DecoderFactory {
 public:
  bool standAlone = true;
  std::size_t lag = 2;
  std::vector<std::int64_t> sent;
  mutable std::mutex sentLock;
  mutable std::atomic<int> opened = 0;
  codec::DecoderSettings lastSettings;  // of the last decoder opened

  bool canDecode(std::uint32_t) const override { return true; }
  std::unique_ptr<codec::FrameDecoder> open(const codec::StreamDescription& stream,
                                            const codec::DecoderSettings& settings, std::string* why) const override {
    ++opened;
    {
      const std::lock_guard lock(sentLock);
      const_cast<FakeDecoders*>(this)->lastSettings = settings;
    }
    if (stream.codecType == qt::FOUR_CHAR_CODE("nope")) {
      *why = "no decoder for codec 'nope'";
      return nullptr;
    }
    const std::size_t bytes =
        codec::RowBytes(settings.layout, static_cast<std::size_t>(stream.width)) * static_cast<std::size_t>(stream.height);
    return std::make_unique<FakeDecoder>(bytes, standAlone, lag, &const_cast<FakeDecoders*>(this)->sent, &sentLock);
  }
};

// A 16x8 movie of the codec whose samples start with the given bytes.
std::string writeMovie(const fs::path& dir, qt::OSType codec, const std::vector<std::uint8_t>& firstBytes,
                       std::vector<m2dtest::Extension> extensions = {}) {
  m2dtest::VideoShape shape;
  shape.codec = codec;
  shape.durations.assign(firstBytes.size(), 100);
  // Samples are 300 bytes long, unlike any picture size used here, so a sample copied by mistake
  // in place of its picture would show in the file's size.
  for (const std::uint8_t b : firstBytes) shape.samples.push_back(Bytes(300, b));
  shape.extensions = std::move(extensions);
  m2dtest::MovieBuilder builder;
  builder.addVideo(shape);
  const std::string path = (dir / "a.mov").string();
  EXPECT_EQ(builder.write(path), qt::noErr) << builder.firstError();
  return path;
}

// The log capture is made together with the translator, before translate() runs, so the messages
// of the whole conversion can be looked up in it.
struct Translation {
  std::unique_ptr<QTToDPXTranslator> translator = std::make_unique<QTToDPXTranslator>();
  m2dtest::LogCapture log;
};

// The options come by value, so the caller's own stay without the decoder. The decoders are passed
// on as a pointer and must live through the conversion. No output folder is given: the files land
// beside the movie, where framePath() looks for them.
void translate(Translation& r, const std::string& movie, FakeDecoders& decoders, TranslationOptions options = {},
               CancelQuery* callback = nullptr) {
  options.decode.decoders = &decoders;
  r.translator->setOptions(options);
  r.translator->translateQtToDpx(movie, std::nullopt, ".dpx", false, callback);
}

// The number is the frame's place in the movie, not a count of files written: when frame 2 fails,
// the next file is still a_00003.dpx.
std::string framePath(const fs::path& dir, int k) {
  char name[32];
  std::snprintf(name, sizeof name, "a_%05d.dpx", k);
  return (dir / name).string();
}

TEST(DecodedFrames, EachPictureIsWrittenBehindABigEndianRgbHeader) {
  struct Case {
    codec::RgbLayout layout;
    std::uint32_t bytesPerPixel;
    std::uint8_t bitDepth;
    std::uint16_t packing;
  };
  // The expected file sizes are 2048 + 512 = 2560 bytes for the 10-bit layout and 2048 + 768 =
  // 2816 for the 16-bit one.
  for (const Case& c : {Case{codec::RgbLayout::k10BitMethodA, 4, 10, 1}, Case{codec::RgbLayout::k16Bit, 6, 16, 0}}) {
    SCOPED_TRACE(c.bitDepth);
    const fs::path dir = trtest::freshDir("decoding_layout_" + std::to_string(c.bitDepth));
    // Samples marked little-endian: the decoded pictures are big-endian all the same.
    const std::string movie =
        writeMovie(dir, qt::FOUR_CHAR_CODE("apch"), {0x10, 0x20, 0x30, 0x40}, {m2dtest::ext::dpxE(0)});
    // The default lag of 2 stays, so the last two of the four pictures are written only if the
    // loop calls finish() and then drains the decoder.
    FakeDecoders decoders;
    Translation r;
    TranslationOptions options;
    options.decode.layout = c.layout;
    translate(r, movie, decoders, options);
    EXPECT_EQ(r.translator->error(), 0);
    EXPECT_EQ(decoders.sent, (std::vector<std::int64_t>{0, 1, 2, 3}));
    ASSERT_EQ(r.translator->filePathsArray(),
              (std::vector<std::string>{framePath(dir, 0), framePath(dir, 1), framePath(dir, 2), framePath(dir, 3)}));
    for (int k = 0; k < 4; ++k) {
      const Bytes file = m2dtest::ReadFileBytes(framePath(dir, k));
      ASSERT_EQ(file.size(), 2048u + 16 * 8 * c.bytesPerPixel);
      EXPECT_EQ(trtest::readBE32(file, 0), 0x53445058u);  // SDPX
      EXPECT_EQ(trtest::readBE32(file, 16), file.size());
      EXPECT_EQ(file[780 + 20], 50);  // descriptor: RGB
      EXPECT_EQ(file[780 + 23], c.bitDepth);
      // The packing is a 16-bit field, put together high byte first because the header is
      // big-endian.
      EXPECT_EQ((file[780 + 24] << 8) | file[780 + 25], c.packing);
      // Frame 2, for example, must hold nothing but 0x30, the first byte of sample 2.
      EXPECT_TRUE(std::all_of(file.begin() + 2048, file.end(), [&](std::uint8_t b) { return b == 0x10 * (k + 1); }));
    }
    EXPECT_EQ(r.translator->framesCompleted(), 4);
  }
}

TEST(DecodedFrames, AFrameThatCannotBeDecodedIsSkippedAndTheLoopGoesOn) {
  const fs::path dir = trtest::freshDir("decoding_undecodable");
  const std::string movie = writeMovie(dir, qt::FOUR_CHAR_CODE("apch"), {0x10, 0x20, kUndecodable, 0x40});
  FakeDecoders decoders;
  Translation r;
  trtest::RecordingCallback progress;
  translate(r, movie, decoders, {}, &progress);
  // A frame that fails leaves the movie's status at 0; the loss shows in the list of paths and in
  // the log.
  EXPECT_EQ(r.translator->error(), 0);
  EXPECT_EQ(r.translator->filePathsArray(),
            (std::vector<std::string>{framePath(dir, 0), framePath(dir, 1), framePath(dir, 3)}));
  EXPECT_TRUE(r.log.contains("Error: could not decode frame 2 (undecodable)!\n"));
  EXPECT_FALSE(fs::exists(framePath(dir, 2)));
  // No report for the failed frame; the next one counts it.
  EXPECT_EQ(progress.dpxCounts, (std::vector<std::pair<std::int32_t, std::int32_t>>{{1, 4}, {2, 4}, {4, 4}}));
}

// Pictures that depend on earlier samples need every sample from the first; pictures that stand
// alone need only the range's.
TEST(DecodedFrames, ARangeSendsTheSamplesItsPicturesNeed) {
  for (const bool standAlone : {true, false}) {
    SCOPED_TRACE(standAlone);
    const fs::path dir = trtest::freshDir(standAlone ? "decoding_range_alone" : "decoding_range_dependent");
    const std::string movie = writeMovie(dir, qt::FOUR_CHAR_CODE("avc1"), {1, 2, 3, 4, 5, 6, 7, 8});
    FakeDecoders decoders;
    decoders.standAlone = standAlone;
    // One picture is held back, which makes it visible how far past the range the loop reads.
    decoders.lag = 1;
    Translation r;
    TranslationOptions options;
    // Both ends belong to the range: 2 to 3 gives two files.
    options.plan.firstFrame = 2;
    options.plan.lastFrame = 3;
    translate(r, movie, decoders, options);
    EXPECT_EQ(r.translator->error(), 0);
    EXPECT_EQ(r.translator->filePathsArray(), (std::vector<std::string>{framePath(dir, 2), framePath(dir, 3)}));
    // Once frame 3 is out nothing more is sent.
    const std::vector<std::int64_t> needed =
        standAlone ? std::vector<std::int64_t>{2, 3} : std::vector<std::int64_t>{0, 1, 2, 3, 4};
    // Standing alone, samples 2 and 3 are enough, as finish() releases the last picture. Otherwise
    // sending starts at 0, and frame 3 comes out only once sample 4 is queued behind it; samples 5
    // to 7 are never sent.
    EXPECT_EQ(decoders.sent, needed);
    // Sample k starts with k + 1, so the file of frame 2 must end in 3.
    for (int k : {2, 3}) EXPECT_EQ(m2dtest::ReadFileBytes(framePath(dir, k)).back(), k + 1);
  }
}

// Frame k of a decoded sequence is the picture shown k-th: pictures that stand alone are sent in
// that order (samples decoded I P B B P B, shown I B B P B P), each file with the timecode of when
// its picture is shown.
TEST(DecodedFrames, PicturesThatStandAloneAreSentInTheOrderTheyAreShown) {
  const fs::path dir = trtest::freshDir("decoding_shown_order");
  hostile::HandMovie m;
  m.samples.clear();
  for (std::uint8_t k = 1; k <= 6; ++k) m.samples.push_back(Bytes(64, k));
  m.stts = {{6, 100}};
  m.stsc = {{1, 6, 1}};
  // Samples are decoded at 0, 100, ... 500; with these offsets they are shown at 100, 400, 200,
  // 300, 600 and 500. Sorted by that time the samples are 0, 2, 3, 1, 5, 4.
  m.ctts = {{1, 100}, {1, 300}, {2, 0}, {1, 200}, {1, 0}};
  // The edit starts at media time 100, the time of the first picture shown, and plays at rate 1.0
  // in 16.16 fixed point.
  m.elst = {{150, 100, 0x10000}};
  Bytes description = m.imageDescription();
  // A sample description begins with its 32-bit size; the codec type is the four bytes after it.
  std::copy_n("apch", 4, description.begin() + 4);
  m.videoDescription = description;
  const std::string movie = (dir / "a.mov").string();
  ASSERT_TRUE(hostile::writeFile(movie, m.bytes()));
  FakeDecoders decoders;
  Translation r;
  translate(r, movie, decoders);
  EXPECT_EQ(r.translator->error(), 0);
  // These are places in the shown order, not sample numbers, so the list looks the same as for a
  // movie without reordering. The picture bytes checked below prove which sample went to which
  // place.
  EXPECT_EQ(decoders.sent, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
  ASSERT_EQ(r.translator->filePathsArray().size(), 6u);
  // Sample n holds the byte n + 1, so the shown order 0, 2, 3, 1, 5, 4 reads as these values.
  const std::uint8_t shown[] = {1, 3, 4, 2, 6, 5};
  for (int k = 0; k < 6; ++k) {
    SCOPED_TRACE(k);
    const Bytes file = m2dtest::ReadFileBytes(framePath(dir, k));
    ASSERT_EQ(file.size(), 2048u + 16 * 8 * 4);
    EXPECT_EQ(file.back(), shown[k]);
    // The word is BCD, and adding k is right only because k stays below 10.
    EXPECT_EQ(trtest::readBE32(file, 1920), 0x01000000u + static_cast<std::uint32_t>(k));  // 01:00:00:0k
  }
}

TEST(DecodedFrames, ACancelAtTheFirstQuestionLeavesOneFile) {
  const fs::path dir = trtest::freshDir("decoding_cancel");
  const std::string movie = writeMovie(dir, qt::FOUR_CHAR_CODE("apch"), {1, 2, 3, 4, 5});
  FakeDecoders decoders;
  Translation r;
  trtest::RecordingCallback cancel(0);
  translate(r, movie, decoders, {}, &cancel);
  EXPECT_EQ(r.translator->error(), 0);
  EXPECT_EQ(r.translator->filePathsArray(), std::vector<std::string>{framePath(dir, 0)});
  // The question comes after the first file is written, and once it is answered with a cancel it
  // is not asked again. Pictures still waiting in the decoder give no files.
  EXPECT_EQ(cancel.questions, 1);
  EXPECT_EQ(trtest::entries(dir), (std::vector<std::string>{"a.mov", "a_00000.dpx"}));
}

TEST(DecodedFrames, AMovieWithoutADecoderIsRefusedAndTenBitRgbIsCopied) {
  {
    const fs::path dir = trtest::freshDir("decoding_no_decoder");
    const std::string movie = writeMovie(dir, qt::FOUR_CHAR_CODE("nope"), {1, 2});
    FakeDecoders decoders;
    Translation r;
    translate(r, movie, decoders);
    EXPECT_EQ(r.translator->error(), QTToDPXTranslator::kStatusCannotDecode);
    EXPECT_NE(r.translator->failureReason().find("no decoder for codec 'nope'"), std::string::npos)
        << r.translator->failureReason();
    EXPECT_TRUE(r.translator->filePathsArray().empty());
    // The listing also shows that the refusal left no partial or temporary file behind.
    EXPECT_EQ(trtest::entries(dir), std::vector<std::string>{"a.mov"});
  }
  {
    const fs::path dir = trtest::freshDir("decoding_r10k_copied");
    m2dtest::MovieBuilder builder;
    // The reference points into the builder, which therefore has to outlive the comparison with
    // the samples below.
    auto& video = builder.addVideo({});  // r10k 16x8
    ASSERT_EQ(builder.write((dir / "a.mov").string()), qt::noErr);
    FakeDecoders decoders;
    Translation r;
    translate(r, (dir / "a.mov").string(), decoders);
    // No decoder was even opened, although canDecode() accepts every codec: 10-bit RGB samples
    // take the copying path.
    EXPECT_EQ(decoders.opened, 0);
    ASSERT_EQ(r.translator->filePathsArray().size(), video.samples.size());
    const Bytes file = m2dtest::ReadFileBytes(framePath(dir, 0));
    EXPECT_TRUE(std::equal(video.samples[0].begin(), video.samples[0].end(), file.begin() + 2048));
  }
}

// A sample claiming hundreds of megabytes is not read, let alone decoded: its frame cannot be got.
TEST(DecodedFrames, AHugeSampleIsNotReadAndItsFrameFails) {
  const fs::path dir = trtest::freshDir("decoding_huge_sample");
  const fs::path movie = dir / "a.mov";
  ASSERT_TRUE(hostile::writeHugeFirstSampleMovie(movie.string(), 300u << 20, qt::FOUR_CHAR_CODE("apch")));
  FakeDecoders decoders;
  Translation r;
  translate(r, movie.string(), decoders);
  EXPECT_EQ(r.translator->error(), 0);
  // Sample 0 never reaches the decoder, while sample 1 is sent under its own number, so one
  // refused sample does not shift the frames after it.
  EXPECT_EQ(decoders.sent, std::vector<std::int64_t>{1});
  EXPECT_EQ(r.translator->filePathsArray(), std::vector<std::string>{framePath(dir, 1)});
  // The size is 300 << 20. The first message gives the cause, the second reports the lost frame.
  EXPECT_TRUE(r.log.contains("Error: frame 0: its sample of 314572800 bytes is too large to decode!\n"));
  EXPECT_TRUE(r.log.contains("Error: could not get frame data for frame 0!\n"));
  fs::remove(movie);
}

// With several workers, pictures that decode alone are decoded on the worker that writes them, each
// worker with a decoder of its own, on its own thread; a decoder that keeps a picture back gives it
// when told that no sample follows, and a fresh one takes its place. Pictures that depend on one
// another keep one decoder, fed in order.
TEST(DecodedFrames, PicturesThatStandAloneAreDecodedOnTheWorkers) {
  struct Case {
    const char* name;
    bool standAlone;
    std::size_t lag;
    int leastOpened, mostOpened;  // the first is the one that tells whether pictures stand alone
  };
  const Case cases[] = {
      {"alone", true, 0, 2, 1 + 4},
      {"alone_held_back", true, 1, 1 + 8, 1 + 8},
      {"dependent", false, 2, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = trtest::freshDir(std::string("decoding_workers_") + c.name);
    const std::string movie = writeMovie(dir, qt::FOUR_CHAR_CODE("apch"), {1, 2, 3, kUndecodable, 5, 6, 7, 8});
    FakeDecoders decoders;
    decoders.standAlone = c.standAlone;
    decoders.lag = c.lag;
    Translation r;
    TranslationOptions options;
    options.workers = 4;
    translate(r, movie, decoders, options);
    EXPECT_EQ(r.translator->error(), 0);
    std::vector<std::string> expected;
    for (const int k : {0, 1, 2, 4, 5, 6, 7}) expected.push_back(framePath(dir, k));
    EXPECT_EQ(r.translator->filePathsArray(), expected);
    EXPECT_TRUE(r.log.contains("Error: could not decode frame 3 (undecodable)!\n"));
    for (int k = 0; k < 8; ++k) {
      const Bytes file = m2dtest::ReadFileBytes(framePath(dir, k));
      if (k == 3) {
        EXPECT_TRUE(file.empty());
        continue;
      }
      ASSERT_EQ(file.size(), 2048u + 16 * 8 * 4) << k;
      EXPECT_TRUE(std::all_of(file.begin() + 2048, file.end(), [&](std::uint8_t b) { return b == k + 1; })) << k;
    }
    std::vector<std::int64_t> sent = decoders.sent;
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_GE(decoders.opened.load(), c.leastOpened);
    EXPECT_LE(decoders.opened.load(), c.mostOpened);
    EXPECT_EQ(decoders.lastSettings.onCallingThread, c.standAlone);
  }
}

}  // namespace
