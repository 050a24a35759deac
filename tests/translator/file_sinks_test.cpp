// The translator's writers and sinks: with one writer or several, the same files, the same list of
// paths, and a sink that hears of the sequence, of each whole file in frame order with exactly the
// bytes its observer was fed while the file was written, and of the sequence's end, also after a
// cancel (then every file on disk is one that was told, and no temporary file is left).
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pipeline/file_sink.h"
#include "pipeline/ordered_pool.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;
using trtest::Bytes;

namespace {

// Keeps every byte it is fed.
class Copy : public pipeline::WriteObserver {
 public:
  void wrote(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  const Bytes& bytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

class RecordingSink : public pipeline::FileSink {
 public:
  std::vector<std::string> events;
  std::map<std::string, Bytes> fed;  // by path

  void sequenceBegins(const pipeline::Sequence& s) override {
    events.push_back("begin " + s.moviePath + " " + s.folder + " " + s.stem + " " + s.extension);
  }
  std::unique_ptr<pipeline::WriteObserver> observeFile(const pipeline::Sequence&, const std::string&) override {
    return std::make_unique<Copy>();
  }
  void fileIsWhole(const pipeline::WholeFile& f) override {
    events.push_back("file " + std::to_string(f.position) + " " + std::to_string(f.number) + " " +
                     fs::path(f.path).filename().string() + " " + std::to_string(f.size));
    EXPECT_NE(f.observer, nullptr);
    if (f.observer) fed[f.path] = static_cast<const Copy*>(f.observer)->bytes();
  }
  void sequenceEnds(const pipeline::Sequence&, const pipeline::SequenceEnd& end) override {
    events.push_back("end " + std::to_string(end.filesTold) + (end.canceled ? " canceled" : "") +
                     (end.failed ? " failed" : ""));
  }
};

// Answers yes to the cancel question once `after` frames have been reported.
class CancelAfter : public DpxProgressCallback {
 public:
  explicit CancelAfter(int after) : after_(after) {}
  bool isCanceled() override { return reported_ >= after_; }
  void updateFileName(const std::string&) override {}
  void updateFileCount(std::int32_t, std::int32_t) override {}
  void updateDpxCount(std::int32_t done, std::int32_t) override { reported_ = done; }

 private:
  int after_;
  int reported_ = 0;
};

// The bytes of a DPX file apart from its creation time, which differs from run to run.
Bytes withoutCreationTime(Bytes file) {
  const std::size_t at = offsetof(DPXFileInfoHeader, creationDateTime);
  if (file.size() >= at + 24)
    std::fill(file.begin() + static_cast<std::ptrdiff_t>(at), file.begin() + static_cast<std::ptrdiff_t>(at + 24), 0);
  return file;
}

fs::path writeMovie(const fs::path& dir, int frames) {
  m2dtest::VideoShape shape;
  shape.durations.assign(static_cast<std::size_t>(frames), 100);
  // Frame 5 has no bytes: it is skipped, and keeps its place.
  shape.samples.resize(static_cast<std::size_t>(frames));
  for (int i = 0; i < frames; ++i) {
    shape.samples[static_cast<std::size_t>(i)] =
        i == 5 ? Bytes{} : m2dtest::sampleBytes(0, static_cast<std::size_t>(i), 16 * 8 * 4);
  }
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  b.addTimecode({.startFrame = 86400});
  fs::create_directory(dir / "out");
  const fs::path movie = dir / "clip.mov";
  EXPECT_EQ(b.write(movie.string()), qt::noErr) << b.firstError();
  return movie;
}

}  // namespace

TEST(FileSinks, OneWriterOrSeveralGiveTheSameFilesAndTellThemInOrder) {
  const int frames = 30;
  std::map<int, std::map<std::string, Bytes>> filesBy;
  std::map<int, std::vector<std::string>> eventsBy;
  std::map<int, std::vector<std::string>> pathsBy;
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    const fs::path dir = trtest::freshDir("sinks_" + std::to_string(workers));
    const fs::path movie = writeMovie(dir, frames);
    RecordingSink sink;
    QTToDPXTranslator tr;
    TranslationOptions options;
    options.workers = workers;
    tr.setOptions(options);
    tr.addFileSink(&sink);
    tr.translateQtToDpx(movie.string(), (dir / "out").string(), ".dpx", true, nullptr);
    ASSERT_EQ(tr.error(), 0) << tr.failureReason();
    EXPECT_TRUE(tr.finished());
    ASSERT_EQ(tr.filePathsArray().size(), static_cast<std::size_t>(frames - 1));
    for (const std::string& p : tr.filePathsArray()) {
      const Bytes file = m2dtest::ReadFileBytes(p);
      EXPECT_EQ(sink.fed[p], file) << p;
      filesBy[workers][fs::path(p).filename().string()] = withoutCreationTime(file);
      pathsBy[workers].push_back(fs::relative(p, dir).string());
    }
    ASSERT_FALSE(sink.events.empty());
    EXPECT_EQ(sink.events.front(), "begin " + movie.string() + " " + (dir / "out" / "clip_").string() + " clip .dpx");
    EXPECT_EQ(sink.events.back(), "end " + std::to_string(frames - 1));
    eventsBy[workers] = sink.events;
    // No temporary file beside them.
    EXPECT_EQ(trtest::entries(dir / "out" / "clip_").size(), static_cast<std::size_t>(frames - 1));
  }
  EXPECT_EQ(pathsBy[4], pathsBy[1]);
  EXPECT_EQ(filesBy[4], filesBy[1]);
  // The file events name the same files in the same order; only the folders in "begin" differ.
  ASSERT_EQ(eventsBy[4].size(), eventsBy[1].size());
  for (std::size_t i = 1; i < eventsBy[1].size(); ++i) EXPECT_EQ(eventsBy[4][i], eventsBy[1][i]);
  EXPECT_EQ(eventsBy[1][1], "file 0 0 clip_00000.dpx " + std::to_string(2048 + 16 * 8 * 4));
  EXPECT_EQ(eventsBy[1][6], "file 6 6 clip_00006.dpx " + std::to_string(2048 + 16 * 8 * 4));
}

TEST(FileSinks, ACancelEndsTheSequenceWithEveryWrittenFileTold) {
  for (const int workers : {1, 4}) {
    SCOPED_TRACE(workers);
    const fs::path dir = trtest::freshDir("sinks_cancel_" + std::to_string(workers));
    const fs::path movie = writeMovie(dir, 200);
    RecordingSink sink;
    CancelAfter cancel(3);
    QTToDPXTranslator tr;
    TranslationOptions options;
    options.workers = workers;
    tr.setOptions(options);
    tr.addFileSink(&sink);
    tr.translateQtToDpx(movie.string(), (dir / "out").string(), ".dpx", false, &cancel);
    EXPECT_EQ(tr.error(), 0);
    const std::vector<std::string>& listed = tr.filePathsArray();
    // The frames in hand when the cancel was seen are written too: at most one window of them
    // (the wide one: these frames are small).
    EXPECT_GE(listed.size(), 3u);
    EXPECT_LE(listed.size(), workers == 1 ? 3u : 3u + pipeline::kLightJobsWindow);
    std::vector<std::string> onDisk;
    for (const std::string& name : trtest::entries(dir / "out")) onDisk.push_back((dir / "out" / name).string());
    EXPECT_EQ(onDisk, listed);
    EXPECT_EQ(sink.fed.size(), listed.size());
    EXPECT_EQ(sink.events.back(), "end " + std::to_string(listed.size()) + " canceled");
  }
}
