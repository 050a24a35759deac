// One frame's file as a worker writes it, for each place a payload can come from (bytes in memory,
// a sample in memory, a sample read from its file, a large sample copied piece by piece; observed
// frames of some megabytes in pieces, each hashed as it is written): the file
// is its own copy of the header (size, name, timecode filled, byte order as asked) and then exactly
// the payload; an observer is fed exactly the file's bytes, in order. A sample that cannot be read
// leaves nothing, nor does a file that cannot be made.
#include "pipeline/frame_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "dpx/header_template.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

class Recorder : public pipeline::WriteObserver {
 public:
  explicit Recorder(Bytes* into) : into_(into) {}
  void wrote(std::span<const std::uint8_t> bytes) override {
    into_->insert(into_->end(), bytes.begin(), bytes.end());
    ++pieces_;
  }
  int pieces() const { return pieces_; }

 private:
  Bytes* into_;
  int pieces_ = 0;
};

// Bytes that repeat at no piece length, so a piece read from the wrong place shows.
Bytes pattern(std::size_t n, std::uint8_t seed) { return m2dtest::RandomBytes(n, seed); }

// A file of `before` bytes of filler and then `payload`, open for reading.
class SourceFile {
 public:
  SourceFile(const fs::path& path, const Bytes& payload, std::size_t before) {
    std::ofstream(path, std::ios::binary).write(std::string(before, 'x').data(), static_cast<std::streamsize>(before));
    std::ofstream(path, std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(payload.data()), static_cast<std::streamsize>(payload.size()));
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  ~SourceFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  SourceFile(const SourceFile&) = delete;
  SourceFile& operator=(const SourceFile&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_ = -1;
};

std::shared_ptr<pipeline::SequenceHeader> sequenceHeader(bool flip) {
  auto s = std::make_shared<pipeline::SequenceHeader>();
  s->header = dpx::MakeHeaderTemplate(16, 8);
  s->flipHeader = flip;
  return s;
}

std::vector<std::string> entries(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST(FrameFile, EveryPayloadGivesItsHeaderCopyAndExactlyItsBytes) {
  const fs::path dir = m2dtest::FreshDir("pipeline", "payloads");
  const Bytes small = pattern(5000, 3);
  const Bytes large = pattern(pipeline::kStreamedSampleBytes + 4321, 9);
  // Above the size an observed frame is written whole at, with a piece cut short at the end.
  const Bytes medium = pattern(3 * pipeline::kObservedWholeBytes + 999, 5);
  const SourceFile smallSource(dir / "small.src", small, 777);
  const SourceFile largeSource(dir / "large.src", large, 100);
  const SourceFile mediumSource(dir / "medium.src", medium, 4096);
  enum class From { bytes, sampleInMemory, sampleInFile, largeSample, mediumBytes, mediumSampleInFile };
  const struct {
    const char* name;
    From from;
    bool observed;
    bool flip;
  } cases[] = {
      {"decoded picture", From::bytes, true, false},
      {"sample in memory", From::sampleInMemory, true, true},
      {"sample read from its file", From::sampleInFile, true, false},
      {"sample read from its file, flipped", From::sampleInFile, false, true},
      {"large sample, copied by the kernel", From::largeSample, false, false},
      {"large sample, in pieces for an observer", From::largeSample, true, false},
      {"decoded picture of some megabytes, in pieces for an observer", From::mediumBytes, true, false},
      {"decoded picture of some megabytes, unobserved", From::mediumBytes, false, true},
      {"sample of some megabytes, in pieces for an observer", From::mediumSampleInFile, true, true},
      {"sample of some megabytes, unobserved", From::mediumSampleInFile, false, false},
  };
  pipeline::Worker worker(0);
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const bool isMedium = c.from == From::mediumBytes || c.from == From::mediumSampleInFile;
    const Bytes& payload = c.from == From::largeSample ? large : isMedium ? medium : small;
    pipeline::FrameFile file;
    file.sequence = sequenceHeader(c.flip);
    file.path = (dir / ("f_0000" + std::to_string(n++) + ".dpx")).string();
    file.timeCode = 0x01020304;
    if (c.from == From::bytes) {
      file.bytes = small;
    } else if (c.from == From::mediumBytes) {
      file.bytes = medium;
    } else if (c.from == From::mediumSampleInFile) {
      file.sample = qt::MediaSampleLocation{mediumSource.fd(), nullptr, 4096, medium.size()};
    } else if (c.from == From::sampleInMemory) {
      file.sample = qt::MediaSampleLocation{-1, small.data(), 0, small.size()};
    } else if (c.from == From::sampleInFile) {
      file.sample = qt::MediaSampleLocation{smallSource.fd(), nullptr, 777, small.size()};
    } else {
      file.sample = qt::MediaSampleLocation{largeSource.fd(), nullptr, 100, large.size()};
    }
    Bytes observed;
    Bytes alsoObserved;
    auto recorder = std::make_unique<Recorder>(&observed);
    const Recorder* seen = recorder.get();
    // A sink that wants nothing computed gives a null observer; two sinks that want the bytes (a
    // checksum and another) each get all of them, whatever stands between them.
    file.observers.push_back(c.observed ? std::move(recorder) : nullptr);
    file.observers.push_back(nullptr);
    if (c.observed) file.observers.push_back(std::make_unique<Recorder>(&alsoObserved));

    const pipeline::FrameFileResult r = pipeline::WriteFrameFile(file, worker);
    ASSERT_EQ(r.outcome, pipeline::FrameFileResult::Outcome::written) << std::strerror(r.error);
    const Bytes written = m2dtest::ReadFileBytes(file.path);
    EXPECT_EQ(r.size, written.size());
    ASSERT_EQ(written.size(), kDPXHeaderSize + payload.size());
    EXPECT_TRUE(std::equal(payload.begin(), payload.end(), written.begin() + kDPXHeaderSize));

    DPXHeader header{};
    std::memcpy(&header, written.data(), sizeof header);
    if (c.flip) {
      EXPECT_EQ(header.fileInfo.magicNumber, kDPXMagicNumberSwapped);
      FlipDPXHeaderEndianness(&header);
    }
    EXPECT_EQ(header.fileInfo.magicNumber, kDPXMagicNumber);
    EXPECT_EQ(header.fileInfo.fileSize, written.size());
    EXPECT_STREQ(header.fileInfo.filename, fs::path(file.path).filename().c_str());
    EXPECT_EQ(header.videoInfo.timeCode, 0x01020304u);
    EXPECT_NE(header.fileInfo.creationDateTime[0], '\0');
    // The shared template is never touched.
    EXPECT_EQ(file.sequence->header.fileInfo.filename[0], '\0');

    if (c.observed) {
      EXPECT_EQ(observed, written);
      EXPECT_EQ(alsoObserved, written) << "the second observer missed bytes";
      if (c.from == From::largeSample) {
        EXPECT_GE(seen->pieces(), 3) << "the large sample was not fed in pieces";
      }
      if (isMedium) {
        // The header, then pieces that stay in the processor's cache.
        EXPECT_EQ(seen->pieces(), 1 + static_cast<int>((medium.size() + pipeline::kObservedPieceBytes - 1) /
                                                       pipeline::kObservedPieceBytes));
      }
    }
  }
}

TEST(FrameFile, NothingIsLeftOfAFrameThatCannotBeReadOrWritten) {
  const fs::path dir = m2dtest::FreshDir("pipeline", "failures");
  const Bytes small = pattern(3000, 1);
  const SourceFile source(dir / "movie.src", small, 0);
  // Some pieces of an observed frame can be read and written before its file ends.
  const Bytes medium = pattern(2 * pipeline::kObservedPieceBytes + 10, 2);
  const SourceFile mediumSource(dir / "medium.src", medium, 0);
  pipeline::Worker worker(0);
  const struct {
    const char* name;
    qt::MediaSampleLocation sample;
    std::string path;
    pipeline::FrameFileResult::Outcome outcome;
    int error;
  } cases[] = {
      // The movie's file ends before the sample does (cut short since it was opened).
      {"sample past the end of its file",
       {source.fd(), nullptr, 1000, 5000},
       (dir / "a_00000.dpx").string(),
       pipeline::FrameFileResult::Outcome::unreadable,
       ENODATA},
      {"sample of some megabytes past the end of its file, after some pieces",
       {mediumSource.fd(), nullptr, 0, 2 * pipeline::kObservedWholeBytes},
       (dir / "a_00003.dpx").string(),
       pipeline::FrameFileResult::Outcome::unreadable,
       ENODATA},
      {"large sample past the end of its file",
       {source.fd(), nullptr, 0, pipeline::kStreamedSampleBytes + 1},
       (dir / "a_00001.dpx").string(),
       pipeline::FrameFileResult::Outcome::notCreated,
       ENODATA},
      {"folder that is not there",
       {source.fd(), nullptr, 0, small.size()},
       (dir / "gone" / "a_00002.dpx").string(),
       pipeline::FrameFileResult::Outcome::notCreated,
       ENOENT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool observed : {false, true}) {
      pipeline::FrameFile file;
      file.sequence = sequenceHeader(false);
      file.path = c.path;
      file.sample = c.sample;
      Bytes fed;
      if (observed) file.observers.push_back(std::make_unique<Recorder>(&fed));
      const pipeline::FrameFileResult r = pipeline::WriteFrameFile(file, worker);
      EXPECT_EQ(r.outcome, c.outcome);
      EXPECT_EQ(r.error, c.error) << std::strerror(r.error);
    }
  }
  // Only the movie's files: no frame, no temporary file.
  std::vector<std::string> left = entries(dir);
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"medium.src", "movie.src"}));
}
