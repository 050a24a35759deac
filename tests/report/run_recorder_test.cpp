// The run recorder as the pipeline drives it: sequences and their files told in order, each file's
// header fed to the recorder's observer as the writer sends it out; and the DPX time code read from
// a header in either byte order.
#include "report/run_recorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// A DPX header of the byte order given, with its time code; the rest zero.
std::vector<std::uint8_t> Header(bool bigEndian, std::uint32_t timeCode) {
  std::vector<std::uint8_t> h(2048, 0);
  std::memcpy(h.data(), bigEndian ? "SDPX" : "XPDS", 4);
  for (int k = 0; k < 4; ++k) {
    h[1920 + static_cast<std::size_t>(bigEndian ? k : 3 - k)] = static_cast<std::uint8_t>(timeCode >> (24 - 8 * k));
  }
  return h;
}

// Tells one file to the recorder as the translator does: its observer fed the header in two pieces,
// then payload bytes, then the whole file.
void TellFile(report::RunRecorder& recorder, const pipeline::Sequence& sequence, std::int32_t position,
              const std::string& path, const std::vector<std::uint8_t>& header, std::uint64_t size) {
  std::unique_ptr<pipeline::WriteObserver> observer = recorder.observeFile(sequence, path);
  ASSERT_NE(observer, nullptr);
  observer->wrote(std::span(header).subspan(0, 100));
  observer->wrote(std::span(header).subspan(100));
  const std::vector<std::uint8_t> payload(64, 0xAB);
  observer->wrote(payload);
  recorder.fileIsWhole({position, position, path, size, observer.get()});
}

}  // namespace

TEST(DpxTimecodeText, BcdDigitsOrNothing) {
  const struct {
    std::uint32_t bcd;
    const char* text;
  } cases[] = {
      {0x01000000, "01:00:00:00"}, {0x23595923, "23:59:59:23"}, {0x10000104, "10:00:01:04"},
      {0xFFFFFFFF, ""},            {0x0100001A, ""},  // a digit that is no BCD digit
      {0x00005969, "00:00:59;29"},                     // the drop-frame flag
  };
  for (const auto& c : cases) EXPECT_EQ(report::DpxTimecodeText(c.bcd), c.text) << std::hex << c.bcd;
  // Above 30 frames a second the digits count frame pairs, the odd frame in the field flag.
  EXPECT_EQ(report::DpxTimecodeText(0x81000022, 50), "01:00:00:45");
  EXPECT_EQ(report::DpxTimecodeText(0x00008062, 60), "00:00:00;45");
}

TEST(DpxTimecodeOf, EitherByteOrderAndNoHeader) {
  EXPECT_EQ(report::DpxTimecodeOf(Header(true, 0x01020304)), 0x01020304u);
  EXPECT_EQ(report::DpxTimecodeOf(Header(false, 0x01020304)), 0x01020304u);
  // The frame rate (50.0, 0x42480000) gives the labels a second its frame pairs are read at.
  for (const bool big : {true, false}) {
    std::vector<std::uint8_t> rated = Header(big, 0x81000022);
    for (int k = 0; k < 4; ++k)
      rated[1724 + static_cast<std::size_t>(big ? k : 3 - k)] = static_cast<std::uint8_t>(0x42480000u >> (24 - 8 * k));
    std::uint32_t labels = 0;
    EXPECT_EQ(report::DpxTimecodeOf(rated, &labels), 0x81000022u);
    EXPECT_EQ(labels, 50u);
  }
  std::uint32_t none = 7;
  EXPECT_EQ(report::DpxTimecodeOf(Header(true, 0), &none), 0u);
  EXPECT_EQ(none, 0u);  // no frame rate: the plain digits
  std::vector<std::uint8_t> notDpx = Header(true, 0x01020304);
  std::memcpy(notDpx.data(), "RIFF", 4);
  EXPECT_EQ(report::DpxTimecodeOf(notDpx), std::nullopt);
  std::vector<std::uint8_t> shortHeader = Header(true, 0x01020304);
  shortHeader.resize(1000);
  EXPECT_EQ(report::DpxTimecodeOf(shortHeader), std::nullopt);
}

// Each sequence keeps its first and last file with their headers' timecodes, its counts and bytes;
// a movie given twice has two sequences, taken in the order they began.
TEST(RunRecorder, KeepsEachSequencesEndsCountsAndBytes) {
  report::RunRecorder recorder;
  const pipeline::Sequence a{"/cards/A/clip.mov", "/out/clip_", "clip", ".dpx"};
  const pipeline::Sequence b{"/cards/B/other.mov", "/out/other_", "other", ".dpx"};
  recorder.sequenceBegins(a);
  ASSERT_NO_FATAL_FAILURE(TellFile(recorder, a, 0, "/out/clip_/clip_00000.dpx", Header(true, 0x01000000), 3000));
  ASSERT_NO_FATAL_FAILURE(TellFile(recorder, a, 1, "/out/clip_/clip_00001.dpx", Header(true, 0x01000001), 3000));
  ASSERT_NO_FATAL_FAILURE(TellFile(recorder, a, 2, "/out/clip_/clip_00002.dpx", Header(true, 0x01000002), 3001));
  recorder.sequenceEnds(a, {.canceled = false, .failed = false, .filesTold = 3});
  recorder.sequenceBegins(b);
  ASSERT_NO_FATAL_FAILURE(TellFile(recorder, b, 0, "/out/other_/other_00000.dpx", Header(false, 0x10000000), 10));
  recorder.sequenceEnds(b, {.canceled = true, .failed = false, .filesTold = 1});
  recorder.sequenceBegins(a);  // the same movie again, say under another range
  recorder.sequenceEnds(a, {.canceled = false, .failed = true, .filesTold = 0});

  EXPECT_EQ(recorder.take("/cards/C/none.mov"), std::nullopt);
  const auto first = recorder.take(a.moviePath);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->folder, "/out/clip_");
  EXPECT_EQ(first->filesWritten, 3);
  EXPECT_EQ(first->bytesWritten, 9001u);
  ASSERT_TRUE(first->firstFile && first->lastFile);
  EXPECT_EQ(first->firstFile->path, "/out/clip_/clip_00000.dpx");
  EXPECT_EQ(first->firstFile->timecode, "01:00:00:00");
  EXPECT_EQ(first->lastFile->path, "/out/clip_/clip_00002.dpx");
  EXPECT_EQ(first->lastFile->number, 2);
  EXPECT_EQ(first->lastFile->timecode, "01:00:00:02");
  EXPECT_TRUE(first->ended);
  EXPECT_FALSE(first->canceled || first->failed);

  const auto again = recorder.take(a.moviePath);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->filesWritten, 0);
  EXPECT_FALSE(again->firstFile.has_value());
  EXPECT_TRUE(again->failed);
  EXPECT_EQ(recorder.take(a.moviePath), std::nullopt);

  const auto other = recorder.take(b.moviePath);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->firstFile);
  EXPECT_EQ(other->firstFile->timecode, "10:00:00:00");  // a little-endian header
  EXPECT_TRUE(other->canceled);
}
