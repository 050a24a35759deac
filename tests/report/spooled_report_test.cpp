// A report built movie by movie reads as if it had been written whole at the end: the JSON is
// exactly nlohmann's dump of the same object with an indent of 2 (the format scripts and diff tools
// have seen), movies and failures in the order told, totals summed; the page lists the failures
// and shows the failed movies first. A spool that cannot be written fails the report with the
// reason.
#include "report/spooled_report.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "report/html_report.h"
#include "tests/support/test_files.h"

namespace {

using Json = nlohmann::ordered_json;

// A record of a finished conversion with the given number of files. Source size, frame counts and
// bytes written all follow that number, so totals over several movies can be told apart: 12 files
// give 1012 source bytes and 36864 written. The paths of the first and last file are fixed text;
// only the last file's number follows the count.
report::MovieRecord Converted(const std::string& path, std::int32_t files) {
  report::MovieRecord m;
  m.source = path;
  m.sourceBytes = 1000u + static_cast<std::uint64_t>(files);
  m.facts.read = true;
  m.facts.codec = "r10k";
  m.facts.width = 64;
  m.facts.height = 4;
  m.facts.rateNumerator = 24000;
  m.facts.rateDenominator = 1001;
  m.facts.frames = files;
  m.facts.timecodeStart = "01:00:00:00";
  m.facts.reel = "A001";
  m.outputFolder = "/out";
  m.firstFile = report::FileEnd{"/out/a_00000.dpx", 0, 0, "01:00:00:00"};
  m.lastFile = report::FileEnd{"/out/a_00011.dpx", files - 1, files - 1, ""};
  m.framesAsked = files;
  m.framesPlanned = files;
  m.filesWritten = files;
  m.bytesWritten = 3072u * static_cast<std::uint64_t>(files);
  m.manifestStatus = "none";
  // The quotes make the JSON writer escape something inside a list as well as in a plain field.
  m.warnings = {path + ": a warning with \"quotes\""};
  m.ok = true;
  return m;
}

// A movie that could not be opened. It leaves ok at its default, which the tests count on being
// false, as they add a failure for each record that is not ok.
report::MovieRecord Failed(const std::string& path) {
  report::MovieRecord m;
  m.source = path;
  m.facts.problem = "not a movie it can read";
  m.manifestStatus = "none";
  m.failure = "the movie could not be opened";
  return m;
}

// A verify run over the files of an earlier conversion: the movie's facts stay as Converted sets
// them, but nothing is written, and one missing frame makes 11 of 12 hold. The fault is given both
// as a count by kind and as an entry with its path.
report::MovieRecord Verified(const std::string& path) {
  report::MovieRecord m = Converted(path, 12);
  m.filesWritten = 0;
  m.bytesWritten = 0;
  report::VerifyOutcome v;
  v.checked = true;
  v.framesChecked = 12;
  v.framesHeld = 11;
  v.faultsByKind = {{"missing", 1}};
  v.faults = {{"missing", 3, "/out/a_00003.dpx", ""}};
  m.verify = v;
  m.ok = false;
  m.failure = "1 fault in 1 of 12 frames";
  return m;
}

std::string ReadText(const std::string& path) { return m2dtest::ReadFileText(path); }

}  // namespace

TEST(SpooledReport, TheJsonIsTheWholeObjectsDumpWithTheEntriesInOrder) {
  const struct {
    const char* name;
    std::vector<report::MovieRecord> movies;
    std::vector<std::string> otherFailures;  // told before the movies
  } cases[] = {
      {"no movie", {}, {}},
      {"no movie, a folder unread", {}, {"/cards: the folder could not be listed"}},
      {"one movie", {Converted("/cards/a.mov", 12)}, {}},
      {"several, some failed",
       {Converted("/cards/a.mov", 12), Failed("/cards/b \"two\"\n.mov"), Verified("/cards/c é.mov"),
        Converted("/cards/d.mov", 5)},
       {"stdin: refused"}},
  };
  const auto dir = m2dtest::FreshDir("spooled_report", "json");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // In these tests the first flag goes with writeJson and the second with writePage; the last
    // test sets both and writes both.
    report::SpooledReport r(true, false);
    r.run().command = "convert";
    r.run().commandLine = {"mov2dpx", "-q", "/cards"};
    r.run().started = "2027-01-02T18:55:40Z";
    r.run().seconds = 2.5;
    // The expected list is built alongside the report: failures told before any movie come first,
    // then one for each failed movie, in movie order.
    std::vector<std::string> failures = c.otherFailures;
    for (const std::string& f : c.otherFailures) r.addFailure(f);
    std::int64_t frames = 0;
    for (const report::MovieRecord& m : c.movies) {
      if (!m.ok) {
        failures.push_back(m.source + ": " + m.failure);
        r.addFailure(failures.back());
      }
      r.addMovie(m, {}, "");
      // A verified movie counts the frames it checked, since its filesWritten is zero. In the last
      // case the converted and verified movies give 12 + 12 + 5 = 29 frames, which over 2.5
      // seconds is 11.6 a second if the failed movie's default count is zero.
      frames += m.verify ? m.verify->framesChecked : m.filesWritten;
    }
    // The caller sets the run's result, and can do so only once every movie is told, so it comes
    // just before the write.
    r.run().ok = failures.empty();
    const std::string path = (dir / "run.json").string();
    std::string problem;
    ASSERT_TRUE(r.writeJson(path, &problem)) << problem;
    const std::string text = ReadText(path);
    // With exceptions turned off, bad JSON comes back as a discarded value, so the next check can
    // print the text that failed to parse.
    const Json j = Json::parse(text, nullptr, false);
    ASSERT_FALSE(j.is_discarded()) << text;
    // The round trip compares bytes, not just values: an ordered_json keeps the keys as they stood
    // in the file, so a difference in indent, spacing, escaping or the final newline shows. The
    // quotes, line break and é in the movie names exercise the escaping.
    EXPECT_EQ(text, j.dump(2) + "\n");
    EXPECT_EQ(j["report_format"], 1);
    EXPECT_EQ(j["command_line"], Json(r.run().commandLine));
    EXPECT_EQ(j["ok"], failures.empty());
    EXPECT_EQ(j["failures"], Json(failures));
    EXPECT_EQ(j["totals"]["movies"], c.movies.size());
    EXPECT_EQ(j["totals"]["frames"], frames);
    EXPECT_EQ(j["totals"]["frames_per_second"], static_cast<double>(frames) / 2.5);
    ASSERT_EQ(j["movies"].size(), c.movies.size());
    for (std::size_t k = 0; k < c.movies.size(); ++k) {
      EXPECT_EQ(j["movies"][k]["source"]["path"], c.movies[k].source);
      EXPECT_EQ(j["movies"][k]["ok"], c.movies[k].ok);
      EXPECT_EQ(j["movies"][k]["warnings"], Json(c.movies[k].warnings));
    }
    // The run's fields first, the lists last, as scripts and readers have them.
    std::vector<std::string> keys;
    // Iteration follows the order in the file because Json is the ordered kind; the plain
    // nlohmann::json would sort the keys and hide a change of order.
    for (const auto& [key, value] : j.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"report_format", "command", "command_line", "version", "started",
                                              "ended", "seconds", "machine", "ok", "totals", "failures", "movies"}));
  }
}

TEST(SpooledReport, ThePageListsTheFailuresAndShowsFailedMoviesFirst) {
  report::SpooledReport r(false, true);
  r.run().command = "convert";
  const std::vector<report::MovieRecord> movies = {Converted("/cards/a.mov", 12), Failed("/cards/b.mov"),
                                                   Converted("/cards/c.mov", 3), Failed("/cards/<d>.mov")};
  for (const report::MovieRecord& m : movies) {
    if (!m.ok) r.addFailure(m.source + ": " + m.failure);
    r.addMovie(m, {}, "this build has no decoders");
  }
  const auto dir = m2dtest::FreshDir("spooled_report", "page");
  const std::string path = (dir / "run.html").string();
  std::string problem;
  ASSERT_TRUE(r.writePage(path, &problem)) << problem;
  const std::string html = ReadText(path);
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // page begins with the doctype.
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  // The closing tags and the newline are 15 characters: 7 + 7 + 1.
  EXPECT_EQ(html.substr(html.size() - 15), "</body></html>\n");
  EXPECT_NE(html.find("<span class=\"badge bad\">2 of 4 failed</span>"), std::string::npos);
  const auto failures = html.find("<div class=\"failures\">");
  ASSERT_NE(failures, std::string::npos);
  EXPECT_LT(failures, html.find("<li>/cards/b.mov: the movie could not be opened</li>"));
  EXPECT_LT(html.find("<li>/cards/b.mov:"), html.find("<li>/cards/&lt;d&gt;.mov:"));
  // b, d (failed, in the run's order), then a, c.
  std::vector<std::size_t> at;
  for (const char* name : {"<h2>/cards/b.mov</h2>", "<h2>/cards/&lt;d&gt;.mov</h2>", "<h2>/cards/a.mov</h2>",
                           "<h2>/cards/c.mov</h2>"}) {
    at.push_back(html.find(name));
    // A missing heading gives npos, the largest value, which would upset the order comparisons
    // below.
    EXPECT_NE(at.back(), std::string::npos) << name;
  }
  EXPECT_LT(failures, at[0]);
  EXPECT_LT(at[0], at[1]);
  EXPECT_LT(at[1], at[2]);
  EXPECT_LT(at[2], at[3]);
  // The reason is the text handed to addMovie in place of thumbnails.
  EXPECT_NE(html.find("No thumbnails: this build has no decoders"), std::string::npos);
  EXPECT_NE(html.find("<tr><td>reel</td><td>A001</td></tr>"), std::string::npos);
}

// A movie's section counts in words: the noun (and the verb of what holds) agrees with its count.
TEST(SpooledReport, AMoviesSectionCountsInWords) {
  // Starts from the record with one missing frame and clears its faults when all frames hold, so
  // the counts and the fault list agree for held equal to frames or one less.
  auto checked = [](std::int32_t frames, std::int32_t held) {
    report::MovieRecord m = Verified("/cards/a.mov");
    m.verify->framesChecked = frames;
    m.verify->framesHeld = held;
    if (held == frames) {
      m.verify->faultsByKind.clear();
      m.verify->faults.clear();
    }
    return m;
  };
  // The noun follows the total and the verb the number that holds, hence "1 of 2 frames holds" but
  // "11 of 12 frames hold". At 24000/1001 frames a second one frame lasts 1001/24000, about 0.042
  // s. The "<" after "hold" keeps that forbidden text from matching "holds".
  const struct {
    const char* name;
    report::MovieRecord movie;
    std::vector<std::string> says;
    std::vector<std::string> never;
  } cases[] = {
      {"one frame written",
       Converted("/cards/a.mov", 1),
       {"<span>1 frame (0.042 s)</span>", "23.976 fps, 1 frame, timecode", "within the movie's 1 frame\""},
       {"1 frames"}},
      {"frames written",
       Converted("/cards/a.mov", 12),
       {"<span>12 frames (", "23.976 fps, 12 frames, timecode", "within the movie's 12 frames\""},
       {}},
      {"one frame checked", checked(1, 1), {"1 of 1 frame holds"}, {"1 frames", "1 of 1 frame hold<"}},
      {"one of two frames holds", checked(2, 1), {"1 of 2 frames holds, 1 missing"}, {}},
      {"frames checked", checked(12, 11), {"11 of 12 frames hold, 1 missing"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string html = report::MovieSectionHtml(c.movie, {});
    for (const std::string& text : c.says) EXPECT_NE(html.find(text), std::string::npos) << text << "\n" << html;
    for (const std::string& text : c.never) EXPECT_EQ(html.find(text), std::string::npos) << text << "\n" << html;
  }
}

// More entries than a spool holds in memory go through its file; a folder for temporary files that
// is not there fails the report with the reason, and no report is left.
TEST(SpooledReport, ManyMoviesGoThroughTheSpoolAndAMissingTemporaryFolderIsTold) {
  const auto dir = m2dtest::FreshDir("spooled_report", "spool");
  const char* before = std::getenv("TMPDIR");
  // The value is copied because setenv may invalidate the pointer getenv gave; afterwards that
  // pointer is only tested for null.
  const std::string kept = before ? before : "";
  const struct {
    const char* name;
    std::string tmpdir;
    bool written;
  } cases[] = {
      {"a folder for temporary files", dir.string(), true},
      {"none", (dir / "missing").string(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
    report::SpooledReport r(true, true);
    constexpr int kMovies = 400;  // some hundred kilobytes of entries
    for (int i = 0; i < kMovies; ++i) r.addMovie(Converted("/cards/m" + std::to_string(i) + ".mov", 12), {}, "");
    const std::string json = (dir / "run.json").string(), page = (dir / "run.html").string();
    // Both cases use the same two paths, so the files of the first must go before the second can
    // show that none was left.
    std::filesystem::remove(json);
    std::filesystem::remove(page);
    std::string jsonProblem, pageProblem;
    // Adding movies returns nothing the test looks at; a spool that could not be made shows up
    // here, in each write's result and reason.
    EXPECT_EQ(r.writeJson(json, &jsonProblem), c.written) << jsonProblem;
    EXPECT_EQ(r.writePage(page, &pageProblem), c.written) << pageProblem;
    if (c.written) {
      const Json j = Json::parse(ReadText(json), nullptr, false);
      ASSERT_FALSE(j.is_discarded());
      ASSERT_EQ(j["movies"].size(), static_cast<std::size_t>(kMovies));
      // The last entry being m399 shows that the order survived the spool.
      EXPECT_EQ(j["movies"][kMovies - 1]["source"]["path"], "/cards/m399.mov");
      EXPECT_NE(ReadText(page).find("<h2>/cards/m399.mov</h2>"), std::string::npos);
    } else {
      const std::string says = "cannot make a temporary file in " + c.tmpdir + ": No such file or directory";
      EXPECT_EQ(jsonProblem, "cannot write the report " + json + ": " + says);
      EXPECT_EQ(pageProblem, "cannot write the report " + page + ": " + says);
      EXPECT_FALSE(std::filesystem::exists(json));
      EXPECT_FALSE(std::filesystem::exists(page));
    }
  }
  // A null pointer means the variable was not set at all, which differs from set but empty, so it
  // is removed again rather than set to the empty copy.
  if (before) {
    ::setenv("TMPDIR", kept.c_str(), 1);
  } else {
    ::unsetenv("TMPDIR");
  }
}
