// The action over paths that arrive one at a time: each movie is converted before the next path is
// asked for, folders among the paths are expanded as they come (movies only, when asked), the total
// shown counts the paths known so far, and every whole file is told to the listener as it lands,
// whether or not the run keeps the paths for its result.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/action/recording_host.h"
#include "tests/support/movie_builder.h"

namespace fs = std::filesystem;
using m2dtest::ExpectedDpx;
using m2dtest::RecordingHost;
using m2dtest::TempDir;
using m2dtest::writeVideoMovie;

namespace {

// Hands out its paths one by one, noting how many DPX files were on disk at each request, and
// makes one more path known each time (a producer running ahead by one).
class TrickleSource : public PathSource {
 public:
  TrickleSource(std::vector<std::string> paths, std::string folder)
      : pending_(paths.begin(), paths.end()), folder_(std::move(folder)) {}
  std::optional<std::string> nextPath() override {
    std::size_t files = 0;
    for (const auto& e : fs::recursive_directory_iterator(folder_)) files += e.path().extension() == ".dpx" ? 1 : 0;
    filesAtRequest.push_back(files);
    if (pending_.empty()) return std::nullopt;
    std::string p = pending_.front();
    pending_.pop_front();
    return p;
  }
  std::int32_t pathsWaiting() override { return pending_.empty() ? 0 : 1; }
  std::vector<std::size_t> filesAtRequest;

 private:
  std::deque<std::string> pending_;
  std::string folder_;
};

class Collector : public WrittenFileListener {
 public:
  void fileIsWhole(const std::string& path) override { paths.push_back(path); }
  std::vector<std::string> paths;
};

}  // namespace

TEST(ActionPathSource, MoviesStartAsTheirPathsArrive) {
  TempDir tmp;
  const std::string dir = tmp.path();
  writeVideoMovie(dir + "/a.mov", 2);
  fs::create_directory(dir + "/card");
  writeVideoMovie(dir + "/card/b.mov", 3);
  { std::ofstream(dir + "/card/notes.txt") << "not a movie"; }
  writeVideoMovie(dir + "/c.mov", 1);

  RecordingHost host;
  host.action.parameters()->setValue(am::Value(true), QTToDPXAction::kFolderMoviesOnlyKey);
  Collector collector;
  host.action.setWrittenFileListener(&collector);
  TrickleSource source({dir + "/a.mov", dir + "/card", dir + "/c.mov"}, dir);
  const am::Value result = host.action.runWithSource(source);

  // Asked for a path at the start, after a.mov (2 files), after the folder's b.mov (5) and at the end.
  EXPECT_EQ(source.filesAtRequest, (std::vector<std::size_t>{0, 2, 5, 6}));
  std::vector<std::string> expected = ExpectedDpx(dir, "a", 2);
  for (const auto& p : ExpectedDpx(dir + "/card", "b", 3)) expected.push_back(p);
  expected.push_back(ExpectedDpx(dir, "c", 1).front());
  EXPECT_EQ(m2dtest::Paths(result), expected);
  EXPECT_EQ(collector.paths, expected);
  // The total counts what is known: the movie under way, those queued and those waiting.
  EXPECT_EQ(host.eventsStartingWith("count "),
            (std::vector<std::string>{"count File 1 of 2", "count File 2 of 3", "count File 3 of 3"}));
  ASSERT_EQ(host.action.movieOutcomes().size(), 3u);
  for (const auto& o : host.action.movieOutcomes()) EXPECT_TRUE(o.complete()) << o.path;
}

TEST(ActionPathSource, TheListenerAndTheOutcomesHearOfEveryFileWhetherOrNotThePathsAreKept) {
  TempDir tmp;
  const std::string dir = tmp.path();
  writeVideoMovie(dir + "/a.mov", 2);
  writeVideoMovie(dir + "/b.mov", 3);
  std::vector<std::string> expected = ExpectedDpx(dir, "a", 2);
  for (const auto& p : ExpectedDpx(dir, "b", 3)) expected.push_back(p);
  for (const bool keep : {true, false}) {
    SCOPED_TRACE(keep ? "paths kept" : "paths not kept");
    for (const auto& p : expected) fs::remove(p);
    RecordingHost host;
    host.action.setTranslationOptions({.keepFilePaths = keep});
    Collector collector;
    host.action.setWrittenFileListener(&collector);
    TrickleSource source({dir + "/a.mov", dir + "/b.mov"}, dir);
    const am::Value result = host.action.runWithSource(source);
    EXPECT_EQ(m2dtest::Paths(result), keep ? expected : std::vector<std::string>{});
    EXPECT_EQ(collector.paths, expected);
    for (const auto& p : expected) EXPECT_TRUE(fs::is_regular_file(p)) << p;
    ASSERT_EQ(host.action.movieOutcomes().size(), 2u);
    EXPECT_EQ(host.action.movieOutcomes()[0].filesWritten, 2);
    EXPECT_EQ(host.action.movieOutcomes()[1].filesWritten, 3);
    for (const auto& o : host.action.movieOutcomes()) EXPECT_TRUE(o.complete()) << o.path;
  }
}
