// The workflow action as a host runs it: inputs of every kind, folder expansion, the subfolder and
// target-folder parameters, results in order, cancel from the host (also from another thread) and
// what the host's view sees.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/action/recording_host.h"
#include "tests/support/movie_builder.h"

namespace fs = std::filesystem;
using m2dtest::ExpectedDpx;
using m2dtest::Paths;
using m2dtest::RecordingHost;
using m2dtest::TempDir;
using m2dtest::writeVideoMovie;

namespace {

std::vector<std::string> concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string progressEvent(double percent) { return "currFileProgress " + am::Describe(am::Value(percent)); }

std::size_t countLines(const std::vector<std::string>& log, const std::string& prefix) {
  std::size_t n = 0;
  for (const auto& l : log) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

}  // namespace

TEST(ActionRun, InputsThatAreNoPathListGiveNilAndShowNothing) {
  am::Dictionary dict;
  dict.set("path", am::Value("/x.mov"));
  const struct {
    const char* name;
    am::Value input;
  } cases[] = {
      {"nil", am::Value{}},
      {"empty list", am::Value(am::List{})},
      {"number", am::Value(42)},
      {"boolean", am::Value(true)},
      {"dictionary", am::Value(dict)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    am::Value error("untouched");
    host.events.clear();
    const am::Value result = host.action.runWithInput(c.input, nullptr, &error);
    EXPECT_TRUE(result.isNil()) << am::Describe(result);
    EXPECT_TRUE(host.events.empty()) << host.events.front();
    EXPECT_EQ(error, am::Value("untouched"));
    EXPECT_TRUE(host.action.movieOutcomes().empty());
  }
}

TEST(ActionRun, OneMovieAsAStringOrAListShowsItsProgressAndReturnsItsFiles) {
  TempDir tmp;
  const std::string movie = writeVideoMovie(tmp.path() + "/a.mov", 3);
  const std::vector<std::string> expected = ExpectedDpx(tmp.path(), "a", 3);
  const std::vector<std::string> expectedEvents = {
      "progressVisible YES", "count File 1 of 1", "name " + movie,
      progressEvent(100.0 / 3.0), progressEvent(200.0 / 3.0), progressEvent(100.0),
      "progressVisible NO", "name (done)", progressEvent(0.0),
  };
  for (const am::Value& input : {am::Value(movie), am::Value(am::List{am::Value(movie)})}) {
    SCOPED_TRACE(am::Describe(input));
    RecordingHost host;
    const am::Value result = host.run(input);
    EXPECT_EQ(Paths(result), expected);
    EXPECT_EQ(host.events, expectedEvents);
    // The display after the run: the last file count stays, the name says done, progress is 0.
    EXPECT_EQ(host.fileCount(), "File 1 of 1");
    EXPECT_EQ(host.fileName(), "(done)");
    EXPECT_EQ(host.param(QTToDPXAction::kCurrFileProgressKey), am::Value(0.0));
    EXPECT_EQ(host.param(QTToDPXAction::kProgressVisibleKey), am::Value(false));
    for (const auto& p : expected) EXPECT_TRUE(fs::is_regular_file(p)) << p;
  }
}

TEST(ActionRun, WorkListFromListsAndFolders) {
  TempDir tmp;
  const std::string dir = tmp.path();
  writeVideoMovie(dir + "/a.mov", 2);
  writeVideoMovie(dir + "/b.mov", 1);
  fs::create_directory(dir + "/clips");
  writeVideoMovie(dir + "/clips/b.mov", 2);
  writeVideoMovie(dir + "/clips/.hidden.mov", 1);
  writeVideoMovie(dir + "/clips/a.mov", 1);
  { std::ofstream(dir + "/clips/notes.txt") << "not a movie"; }
  fs::create_directory(dir + "/clips/sub");
  writeVideoMovie(dir + "/clips/sub/deep.mov", 1);
  fs::create_directory(dir + "/empty");

  const struct {
    const char* name;
    am::List input;
    std::vector<std::string> work;  // the paths shown, in order
    std::vector<std::string> dpx;
  } cases[] = {
      {"list order kept", {am::Value(dir + "/b.mov"), am::Value(dir + "/a.mov")},
       {dir + "/b.mov", dir + "/a.mov"},
       concat({ExpectedDpx(dir, "b", 1), ExpectedDpx(dir, "a", 2)})},
      // One level, sorted by name, hidden entries and the subfolder listed; the subfolder and the
      // text file yield nothing and the subfolder's movie is not reached.
      {"folder",
       {am::Value(dir + "/clips")},
       {dir + "/clips/.hidden.mov", dir + "/clips/a.mov", dir + "/clips/b.mov", dir + "/clips/notes.txt",
        dir + "/clips/sub"},
       concat({ExpectedDpx(dir + "/clips", ".hidden", 1), ExpectedDpx(dir + "/clips", "a", 1),
               ExpectedDpx(dir + "/clips", "b", 2)})},
      {"folder with a trailing slash",
       {am::Value(dir + "/clips/")},
       {dir + "/clips/.hidden.mov", dir + "/clips/a.mov", dir + "/clips/b.mov", dir + "/clips/notes.txt",
        dir + "/clips/sub"},
       concat({ExpectedDpx(dir + "/clips", ".hidden", 1), ExpectedDpx(dir + "/clips", "a", 1),
               ExpectedDpx(dir + "/clips", "b", 2)})},
      {"non-strings skipped, missing path counted",
       {am::Value(7), am::Value(dir + "/missing.mov"), am::Value(am::List{am::Value(dir + "/a.mov")}),
        am::Value(dir + "/a.mov"), am::Value{}},
       {dir + "/missing.mov", dir + "/a.mov"},
       ExpectedDpx(dir, "a", 2)},
      {"only non-strings", {am::Value(1), am::Value(2.5)}, {}, {}},
      {"empty folder", {am::Value(dir + "/empty")}, {}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    const am::Value result = host.run(am::Value(c.input));
    EXPECT_EQ(Paths(result), c.dpx);  // a list, empty or not: never nil after a non-empty input

    std::vector<std::string> shownNames, shownCounts;
    for (std::size_t i = 0; i < c.work.size(); ++i) {
      shownNames.push_back("name " + c.work[i]);
      shownCounts.push_back("count File " + std::to_string(i + 1) + " of " + std::to_string(c.work.size()));
    }
    shownNames.push_back("name (done)");
    EXPECT_EQ(host.eventsStartingWith("name "), shownNames);
    EXPECT_EQ(host.eventsStartingWith("count "), shownCounts);
    EXPECT_EQ(host.eventsStartingWith("progressVisible"),
              (std::vector<std::string>{"progressVisible YES", "progressVisible NO"}));
    EXPECT_FALSE(fs::exists(dir + "/clips/sub/deep_00000.dpx"));
    EXPECT_EQ(host.action.movieOutcomes().size(), c.work.size());

    for (const auto& p : c.dpx) fs::remove(p);  // the next case lists the same folders
  }
}

TEST(ActionRun, SubfolderAndTargetFolderParameters) {
  TempDir tmp;
  const std::string dir = tmp.path();
  const std::string movie = writeVideoMovie(dir + "/a.mov", 2);
  fs::create_directory(dir + "/out");
  const struct {
    const char* name;
    std::optional<am::Value> newFolders;
    std::optional<std::string> target;
    std::string folder;
  } cases[] = {
      {"newFolders missing counts as NO", std::nullopt, std::nullopt, dir},
      {"newFolders NO", am::Value(false), std::nullopt, dir},
      {"newFolders YES", am::Value(true), std::nullopt, dir + "/a_"},
      {"newFolders as a number", am::Value(1), std::nullopt, dir + "/a_"},
      {"target folder", std::nullopt, dir + "/out", dir + "/out"},
      {"target folder and subfolder", am::Value(true), dir + "/out", dir + "/out/a_"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingHost host;
    if (c.newFolders) host.action.parameters()->setValue(*c.newFolders, QTToDPXAction::kNewFoldersKey);
    if (c.target) host.action.parameters()->setValue(am::Value(*c.target), QTToDPXAction::kTargetDirectoryKey);
    const am::Value result = host.run(am::Value(movie));
    const auto expected = ExpectedDpx(c.folder, "a", 2);
    EXPECT_EQ(Paths(result), expected);
    for (const auto& p : expected) {
      EXPECT_TRUE(fs::is_regular_file(p)) << p;
      fs::remove(p);
    }
  }
}

TEST(ActionRun, CancelDuringTheSecondOfThreeMoviesFromAnotherThread) {
  TempDir tmp;
  const std::string dir = tmp.path();
  const std::vector<std::string> movies = {writeVideoMovie(dir + "/m1.mov", 3), writeVideoMovie(dir + "/m2.mov", 5),
                                           writeVideoMovie(dir + "/m3.mov", 3)};
  RecordingHost host;
  // When the second movie's second frame is reported, another thread calls stop and the report
  // waits until it has: the flag must reach the converting thread, which asks after that frame.
  std::promise<void> stopRequested, stopDone;
  std::future<void> requested = stopRequested.get_future();
  std::thread stopper([&] {
    requested.wait();
    host.action.stop();
    stopDone.set_value();
  });
  std::future<void> done = stopDone.get_future();
  bool fired = false;
  const am::Observation trigger = host.action.parameters()->addObserver([&](const std::string& key, const am::Value& v) {
    if (!fired && key == QTToDPXAction::kCurrFileProgressKey && host.fileCount() == "File 2 of 3" &&
        v == am::Value(40.0)) {
      fired = true;
      stopRequested.set_value();
      done.wait();
    }
  });
  const am::Value result = host.run(am::Value(am::List{am::Value(movies[0]), am::Value(movies[1]), am::Value(movies[2])}));
  stopper.join();
  ASSERT_TRUE(fired);

  EXPECT_EQ(Paths(result), concat({ExpectedDpx(dir, "m1", 3), ExpectedDpx(dir, "m2", 2)}));
  EXPECT_EQ(host.eventsStartingWith("count "), (std::vector<std::string>{"count File 1 of 3", "count File 2 of 3"}));
  EXPECT_EQ(host.fileName(), "(done)");
  EXPECT_EQ(host.param(QTToDPXAction::kCurrFileProgressKey), am::Value(0.0));
  // The third movie is never opened: its name is never shown and only two header builds are logged.
  for (const auto& e : host.events) EXPECT_EQ(e.find("m3.mov"), std::string::npos) << e;
  EXPECT_EQ(countLines(host.log, "Total DPX Header size"), 2u);
  EXPECT_FALSE(fs::exists(dir + "/m2_00002.dpx"));
  EXPECT_FALSE(fs::exists(dir + "/m3_00000.dpx"));
  EXPECT_TRUE(host.action.isCanceled());
  ASSERT_EQ(host.action.movieOutcomes().size(), 2u);
  EXPECT_TRUE(host.action.movieOutcomes()[1].canceled);
  EXPECT_FALSE(host.action.movieOutcomes()[1].complete());

  // The next run starts with the flag cleared, and so does a run after a stop that came first.
  host.action.stop();
  const am::Value again = host.run(am::Value(movies[2]));
  EXPECT_EQ(Paths(again), ExpectedDpx(dir, "m3", 3));
  EXPECT_FALSE(host.action.isCanceled());
}

TEST(ActionRun, DisplayOperationsWriteTheTaggedFieldsAndParameters) {
  RecordingHost host;
  host.run(am::Value{});  // looks up the view and the parameters; nil input shows nothing
  // The run looks the host objects up afresh; outside a run they are those of the last run.
  host.run(am::Value(am::List{am::Value(1)}));
  host.events.clear();
  host.action.updateFileCount(2, 5);
  host.action.updateFileName("/clips/a.mov");
  host.action.updateDpxCount(1, 3);
  host.action.updateDpxCount(3, 3);
  host.action.updateDpxCount(1, 100);
  host.action.showProgressBar(true);
  EXPECT_EQ(host.events, (std::vector<std::string>{"count File 2 of 5", "name /clips/a.mov",
                                                   progressEvent(100.0 / 3.0), progressEvent(100.0),
                                                   progressEvent(1.0), "progressVisible YES"}));
  // A percentage, not rounded: 1 of 3 is 33.33..., not 33.
  EXPECT_DOUBLE_EQ(host.param(QTToDPXAction::kCurrFileProgressKey).doubleValue(), 1.0);
  host.action.updateDpxCount(1, 3);
  EXPECT_NEAR(host.param(QTToDPXAction::kCurrFileProgressKey).doubleValue(), 33.333333, 1e-6);
}

TEST(ActionRun, AHostWithoutViewOrParametersStillConverts) {
  TempDir tmp;
  const std::string movie = writeVideoMovie(tmp.path() + "/a.mov", 2);
  QTToDPXAction action;  // no view loaded; parameters dropped
  action.setParameters(nullptr);
  ns::ScopedLogSink quiet([](std::string_view) {});
  const am::Value result = action.runWithInput(am::Value(movie), nullptr, nullptr);
  EXPECT_EQ(Paths(result), ExpectedDpx(tmp.path(), "a", 2));
}
