// Verify on files larger than the pieces it reads them in (translator::kFrameCheckPiece): a change
// past the first piece and in a last piece shorter than the rest is found and placed at the byte
// where the file first differs; an untouched file holds, so every piece is compared with its own
// part of the sample; and a payload changed with its manifest line changed to match is still a
// changed payload, not a sum fault. Files hashed against a manifest are checked on the threads
// asked for hashing, the others on the plain count.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/digest/checksum_file.h"
#include "platform/digest/hasher.h"
#include "tests/support/movie_builder.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"
#include "translator/frame_check.h"
#include "translator/sequence_verify.h"

namespace fs = std::filesystem;
using translator::FaultKind;

namespace {

// Two pieces and a shorter third one of payload behind the header.
constexpr std::size_t kLargeSample = 2 * translator::kFrameCheckPiece + 76000;

void changeByte(const fs::path& file, std::uint64_t offset) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(static_cast<std::streamoff>(offset));
  const int c = f.get();
  f.seekp(static_cast<std::streamoff>(offset));
  f.put(static_cast<char>(c ^ 0x01));
}

struct Verified {
  translator::VerifyResult result;
  std::vector<translator::Fault> faults;
};

Verified verify(const fs::path& movie, const fs::path& folder, const translator::VerifyOptions& options = {}) {
  Verified v;
  v.result = translator::VerifySequence(movie.string(), folder.string(), options,
                                        [&](const translator::Fault& f) { v.faults.push_back(f); });
  return v;
}

}  // namespace

TEST(SequenceVerify, FilesLargerThanOnePieceAreComparedPieceByPiece) {
  const fs::path dir = trtest::freshDir("verify_pieces");
  m2dtest::VideoShape shape;  // r10k 16x8: a frame is 512 bytes; longer samples are written as they are
  shape.durations.assign(2, 100);
  shape.samples = {m2dtest::RandomBytes(kLargeSample, 1), m2dtest::RandomBytes(512, 2)};
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const fs::path movie = dir / "a.mov";
  ASSERT_EQ(b.write(movie.string()), qt::noErr) << b.firstError();

  const struct {
    const char* name;
    std::int64_t payloadByte;  // the byte of the sample changed in the file; -1: none
    bool manifestFollows;      // the manifest's line rewritten to the changed file's sum
  } cases[] = {
      {"untouched", -1, false},
      {"in the second piece", 300000, false},
      {"in the short last piece", static_cast<std::int64_t>(kLargeSample) - 1, false},
      {"changed with its manifest line", 400000, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / (std::string("out_") + std::to_string(c.payloadByte));
    fs::create_directory(out);
    QTToDPXTranslator tr;
    tr.setOptions({.checksum = digest::Algorithm::md5});
    tr.translateQtToDpx(movie.string(), out.string(), ".dpx", false, nullptr);
    ASSERT_EQ(tr.error(), 0) << tr.failureReason();
    const fs::path first = out / "a_00000.dpx";
    ASSERT_EQ(fs::file_size(first), 2048 + kLargeSample);
    ASSERT_GT(fs::file_size(first), 2 * translator::kFrameCheckPiece);
    if (c.payloadByte >= 0) changeByte(first, 2048 + static_cast<std::uint64_t>(c.payloadByte));
    if (c.manifestFollows) {
      const auto hex = digest::HexOf(digest::Algorithm::md5, m2dtest::ReadFileBytes(first));
      ASSERT_TRUE(hex);
      const auto second = digest::HexOf(digest::Algorithm::md5, m2dtest::ReadFileBytes(out / "a_00001.dpx"));
      std::ofstream(out / "a.md5") << *hex << "  a_00000.dpx\n" << *second << "  a_00001.dpx\n";
    }

    const Verified v = verify(movie, out);
    ASSERT_TRUE(v.result.checked) << v.result.problem;
    EXPECT_EQ(v.result.checksumFile, (out / "a.md5").string());
    if (c.payloadByte < 0) {
      EXPECT_TRUE(v.result.ok());
      EXPECT_EQ(v.result.framesHeld, 2);
      EXPECT_TRUE(v.faults.empty()) << v.faults.front().detail;
      continue;
    }
    EXPECT_FALSE(v.result.ok());
    EXPECT_EQ(v.result.framesHeld, 1);
    // A changed payload, and a sum fault only where the manifest still has the written file's sum.
    std::vector<FaultKind> kinds;
    for (const auto& f : v.faults) kinds.push_back(f.kind);
    const std::vector<FaultKind> expected =
        c.manifestFollows ? std::vector<FaultKind>{FaultKind::changedPayload}
                          : std::vector<FaultKind>{FaultKind::changedPayload, FaultKind::checksum};
    EXPECT_EQ(kinds, expected);
    ASSERT_FALSE(v.faults.empty());
    EXPECT_EQ(v.faults[0].position, 0);
    EXPECT_EQ(v.faults[0].path, first.string());
    EXPECT_EQ(v.faults[0].detail, "its image data differ from the movie's sample from byte " +
                                      std::to_string(c.payloadByte) + " of " + std::to_string(kLargeSample));
  }
}

TEST(SequenceVerify, FilesHashedAgainstAManifestAreCheckedOnTheHashingWorkers) {
  const fs::path dir = trtest::freshDir("verify_hashing_workers");
  m2dtest::VideoShape shape;
  shape.durations.assign(6, 100);
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const fs::path movie = dir / "a.mov";
  ASSERT_EQ(b.write(movie.string()), qt::noErr) << b.firstError();
  const fs::path out = dir / "out";
  fs::create_directory(out);
  QTToDPXTranslator tr;
  tr.setOptions({.checksum = digest::Algorithm::md5});
  tr.translateQtToDpx(movie.string(), out.string(), ".dpx", false, nullptr);
  ASSERT_EQ(tr.error(), 0) << tr.failureReason();

  const struct {
    const char* name;
    bool manifest;  // a.md5 is beside the files
    int workers;
    int hashingWorkers;
    int expected;
  } cases[] = {
      {"a manifest: the hashing count", true, 1, 3, 3},
      {"a manifest, no hashing count: the plain one", true, 2, 0, 2},
      {"no manifest: the plain count", false, 1, 3, 1},
      {"no manifest, several", false, 2, 4, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.manifest) fs::remove(out / "a.md5");
    ASSERT_EQ(fs::exists(out / "a.md5"), c.manifest);
    translator::VerifyOptions options;
    options.workers = c.workers;
    options.hashingWorkers = c.hashingWorkers;
    const Verified v = verify(movie, out, options);
    ASSERT_TRUE(v.result.checked) << v.result.problem;
    EXPECT_TRUE(v.result.ok());
    EXPECT_EQ(v.result.framesHeld, 6);
    EXPECT_EQ(v.result.checksumFile.has_value(), c.manifest);
    EXPECT_EQ(v.result.workers, c.expected);
  }
}
