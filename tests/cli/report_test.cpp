// --report FILE.json of the conversion and of verify, read as a script reads it: the movies of a
// delivery of two cards with their sources, timecodes in and out, frames, bytes and manifests; a
// failure named with its reason; verify's faults listed by frame.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;
using Json = nlohmann::json;

namespace {

// Each test passes a name of its own, so no two tests of this file work in the same folder.
fs::path freshDir(const std::string& name) { return m2dtest::FreshDir("cli_report", name); }

// The false turns parse exceptions off: a report that is absent, empty or cut short comes back as
// a discarded value. Callers assert is_discarded() before they index it, since a discarded value
// has no keys to look up.
Json ReadJson(const fs::path& path) {
  std::ifstream in(path);
  return Json::parse(in, nullptr, false);
}

// The bytes of every regular file in a folder whose name ends in `ext`.
std::uint64_t BytesOf(const fs::path& dir, const std::string& ext) {
  std::uint64_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    // extension() keeps its dot, so `ext` must be given as ".dpx", not "dpx". The iterator does
    // not descend: files in subfolders are not counted, and a folder that is not there throws.
    if (e.is_regular_file() && e.path().extension() == ext) n += e.file_size();
  }
  return n;
}

// Two cards with a movie each, of other rates, sizes of frame and timecodes.
struct Delivery {
  fs::path dir;
  std::string a;  // 48 frames at 24, from 01:00:00:00
  std::string b;  // 30 frames at 25, from 10:00:00:00, little-endian r210
  // Beside "cards", not inside it, so a recursive run over the cards cannot meet its own output.
  fs::path out;
};

// The two movies lie at different depths, one directly in its card and one a folder further down,
// so a run given only "cards" finds both only by descending.
Delivery TwoCards(const std::string& name) {
  Delivery d;
  d.dir = freshDir(name);
  d.a = CopyFixture(d.dir / "cards" / "A001", "r10k_24_tc", "A001C001.mov");
  d.b = CopyFixture(d.dir / "cards" / "B002" / "CLIPS", "r210_25_tc", "B002C007.mov");
  d.out = d.dir / "out";
  fs::create_directories(d.out);
  return d;
}

}  // namespace

TEST(RunReport, ConversionOfTwoCardsNamesBothMoviesWithTheirTimecodesFramesAndSums) {
  const Delivery d = TwoCards("two_cards");
  const fs::path report = d.dir / "run.json";
  // The checks below expect each movie's files in a folder of its own, named by the stem and an
  // underscore; the runs of this file without -s expect them directly in the output folder.
  const auto r = RunMov2dpx({"-r", "-s", "-q", "--checksum", "md5", "-o", d.out.string(), "--report",
                             report.string(), (d.dir / "cards").string()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  const Json j = ReadJson(report);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["command"], "convert");
  EXPECT_EQ(j["command_line"][0], "mov2dpx");
  EXPECT_EQ(j["command_line"].back(), (d.dir / "cards").string());
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["failures"], Json::array());
  EXPECT_EQ(j["totals"]["movies"], 2);
  // 48 frames of the first movie and 30 of the second.
  EXPECT_EQ(j["totals"]["frames"], 78);
  // Summed from the disk, so the report's total is held against something the command did not
  // count itself. The manifests lie in the same folders, and the extension keeps them out of the
  // sum.
  const std::uint64_t bytesOnDisk = BytesOf(d.out / "A001C001_", ".dpx") + BytesOf(d.out / "B002C007_", ".dpx");
  EXPECT_EQ(j["totals"]["bytes"], bytesOnDisk);
  ASSERT_EQ(j["movies"].size(), 2u);

  // The timecode out is that of the last frame, not of the one after it. Frame 47 at 24 is 1
  // second and 23 frames after 01:00:00:00, so 01:00:01:23; frame 29 at 25 is 1 second and 4
  // frames after 10:00:00:00, so 10:00:01:04.
  const struct {
    std::string source, stem, codec, start, in, out;
    int frames, rate;
  } expected[] = {
      {d.a, "A001C001", "r10k", "01:00:00:00", "01:00:00:00", "01:00:01:23", 48, 24},
      {d.b, "B002C007", "r210", "10:00:00:00", "10:00:00:00", "10:00:01:04", 30, 25},
  };
  // Entries are matched by position, so this also holds the report to the order of the cards, A001
  // before B002.
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& e = expected[k];
    const Json& m = j["movies"][k];
    SCOPED_TRACE(e.stem);
    EXPECT_EQ(m["ok"], true);
    EXPECT_TRUE(m["failure"].is_null());
    EXPECT_EQ(m["source"]["path"], e.source);
    EXPECT_EQ(m["source"]["bytes"], fs::file_size(e.source));
    std::string codec = m["source"]["codec"];
    // The cast matters: tolower is undefined for a negative char, which a plain char above 127 can
    // be.
    for (char& c : codec) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(codec, e.codec);  // ffmpeg writes r10k as R10k
    EXPECT_EQ(m["source"]["frames"], e.frames);
    EXPECT_EQ(m["source"]["frame_rate"]["numerator"], e.rate);
    EXPECT_EQ(m["source"]["timecode"]["start"], e.start);
    EXPECT_GT(m["source"]["width"].get<int>(), 0);
    const std::string folder = (d.out / (e.stem + "_")).string();
    EXPECT_EQ(m["output"]["folder"], folder);
    EXPECT_EQ(m["output"]["first_file"]["path"], folder + "/" + e.stem + "_00000.dpx");
    char last[32];
    // Frames are numbered from zero with five digits, so the 48 frames of the first movie end at
    // _00047.dpx.
    std::snprintf(last, sizeof last, "_%05d.dpx", e.frames - 1);
    EXPECT_EQ(m["output"]["last_file"]["path"], folder + "/" + e.stem + last);
    EXPECT_EQ(m["output"]["timecode_in"], e.in);
    EXPECT_EQ(m["output"]["timecode_out"], e.out);
    EXPECT_EQ(m["output"]["files_written"], e.frames);
    EXPECT_EQ(m["output"]["files_kept"], 0);
    EXPECT_EQ(m["output"]["bytes_written"], BytesOf(folder, ".dpx"));
    EXPECT_EQ(m["manifest"]["path"], folder + "/" + e.stem + ".md5");
    EXPECT_EQ(m["manifest"]["status"], "written");
    // Present but null: the key stays in a conversion's report, and only verify fills it.
    EXPECT_TRUE(m["verify"].is_null());
  }
}

// The reel of each movie, in the JSON and on the page: the one its timecode track names, --reel
// when given (as its headers have it), none for a movie that names none; verify's the same.
TEST(RunReport, NamesEachMoviesReel) {
  const fs::path dir = freshDir("reel");
  const std::string reeled = CopyFixture(dir, "r10k_24_reel", "reeled.mov");  // reel A001
  const std::string plain = CopyFixture(dir, "r10k_12", "plain.mov");
  const struct {
    const char* name;
    // Given to the conversion and to verify alike, so that both reports are held to the same reel.
    std::vector<std::string> args;
    std::string movie;
    std::optional<std::string> reel;
  } cases[] = {
      {"the movie's", {}, reeled, "A001"},
      {"given", {"--reel", "B002"}, reeled, "B002"},
      {"given as the input device", {"--set", "input-device=C003"}, reeled, "C003"},
      {"given to a movie without one", {"--reel", "B002"}, plain, "B002"},
      {"none", {}, plain, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path out = dir / "out";
    // The cases share one output folder and two of them convert another movie, so what the last
    // case wrote is cleared before each run.
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path json = dir / "run.json", page = dir / "run.html", checked = dir / "verify.json";
    // One run writes both forms; --report is given twice and the name's extension picks the form.
    std::vector<std::string> args = {"-q", "-o", out.string(), "--report", json.string(), "--report", page.string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    args.push_back(c.movie);
    const auto r = RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    std::vector<std::string> verifyArgs = {"verify", c.movie, out.string(), "--report", checked.string()};
    verifyArgs.insert(verifyArgs.end(), c.args.begin(), c.args.end());
    const auto v = RunMov2dpx(verifyArgs);
    ASSERT_EQ(v.exitStatus, 0) << v.out << v.err;
    for (const fs::path& report : {json, checked}) {
      SCOPED_TRACE(report.filename().string());
      const Json j = ReadJson(report);
      ASSERT_FALSE(j.is_discarded());
      // j is const, so operator[] inserts nothing: the key has to be there even for a movie
      // without a reel, with null as its value.
      const Json& reel = j["movies"][0]["source"]["reel"];
      if (c.reel) {
        EXPECT_EQ(reel, *c.reel);
      } else {
        EXPECT_TRUE(reel.is_null()) << reel;
      }
    }
    const std::string html = m2dtest::ReadFileText(page);
    // The start of the row without a value, so that the last case fails on an empty reel row too.
    // With a reel, the closing tags are added to the search, and A001 does not match a longer name
    // that begins with it.
    const std::string row = "<tr><td>reel</td><td>";
    if (c.reel) {
      EXPECT_NE(html.find(row + *c.reel + "</td></tr>"), std::string::npos);
    } else {
      EXPECT_EQ(html.find(row), std::string::npos);
    }
  }
}

// A movie that fails is in the report with its reason, beside the one that converted; the run's
// failures name it; the report is written although the run fails.
TEST(RunReport, AFailedMovieIsReportedWithItsReason) {
  const fs::path dir = freshDir("failure");
  const std::string good = CopyFixture(dir, "r10k_12", "good.mov");
  const fs::path bad = dir / "bad.mov";
  // The unnamed stream is closed at the end of this statement, so the text is on disk before the
  // command starts.
  std::ofstream(bad) << "not a movie at all";
  const fs::path report = dir / "run.json";
  fs::create_directories(dir / "out");
  const auto r = RunMov2dpx({"-q", "-o", (dir / "out").string(), "--report", report.string(), good, bad.string()});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  const Json j = ReadJson(report);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["ok"], false);
  ASSERT_EQ(j["movies"].size(), 2u);
  EXPECT_EQ(j["movies"][0]["ok"], true);
  EXPECT_EQ(j["movies"][0]["output"]["files_written"], 12);
  const Json& failed = j["movies"][1];
  EXPECT_EQ(failed["ok"], false);
  EXPECT_EQ(failed["source"]["read"], false);
  ASSERT_TRUE(failed["failure"].is_string());
  EXPECT_FALSE(failed["failure"].get<std::string>().empty());
  EXPECT_TRUE(failed["output"]["first_file"].is_null());
  EXPECT_EQ(failed["output"]["files_written"], 0);
  ASSERT_EQ(j["failures"].size(), 1u);
  // rfind from position 0 matches only at the start: the entry must begin with the movie's path
  // and a colon, while the wording of the reason stays free.
  EXPECT_EQ(j["failures"][0].get<std::string>().rfind(bad.string() + ": ", 0), 0u) << j["failures"][0];
}

// A run over standard input (which keeps nothing per movie) reports every movie as a run over the
// same paths as arguments does: the same movies, failures and totals, in the same order.
TEST(RunReport, ARunOverStandardInputReportsEveryMovie) {
  const fs::path dir = freshDir("stdin");
  std::vector<std::string> movies;
  for (const char* name : {"a.mov", "b.mov", "c.mov"}) movies.push_back(CopyFixture(dir, "r10k_12", name));
  const fs::path bad = dir / "bad.mov";
  std::ofstream(bad) << "not a movie at all";
  // The order becomes a, bad, b, c. With the failure in the middle, the reports must keep its
  // place and the movies after it must still be converted.
  movies.insert(movies.begin() + 1, bad.string());
  std::string paths;
  for (const std::string& m : movies) paths += m + "\n";
  // What does not depend on how long the run took.
  const auto timeless = [](Json j) {
    // j is a copy, so erasing here leaves the caller's report whole; erasing a key that is absent
    // does nothing.
    for (Json& m : j["movies"]) m.erase("seconds");
    for (const char* key : {"seconds", "frames_per_second", "bytes_per_second"}) j["totals"].erase(key);
    return j;
  };
  // Index 0 holds the run over arguments, index 1 the run over standard input.
  Json reports[2];
  for (const bool fromStdin : {false, true}) {
    SCOPED_TRACE(fromStdin ? "standard input" : "arguments");
    // Each run has a folder of its own, so neither finds the other's frames. The paths in the two
    // reports therefore differ, and are made alike below before they are compared.
    const fs::path out = dir / (fromStdin ? "stdin" : "args");
    fs::create_directories(out);
    const fs::path report = dir / (fromStdin ? "stdin.json" : "args.json");
    std::vector<std::string> args = {"-q", "-o", out.string(), "--report", report.string()};
    clitest::RunOptions o;
    if (fromStdin) {
      args.push_back("-");
      o.stdinText = paths;
    } else {
      args.insert(args.end(), movies.begin(), movies.end());
    }
    const auto r = RunMov2dpx(args, o);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    Json j = ReadJson(report);
    ASSERT_FALSE(j.is_discarded());
    ASSERT_EQ(j["movies"].size(), 4u);
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(j["movies"][k]["source"]["path"], movies[k]);
    // Three good movies of 12 frames each; the bad one adds none.
    EXPECT_EQ(j["totals"]["frames"], 36);
    EXPECT_EQ(j["totals"]["movies_failed"], 1);
    for (Json& m : j["movies"]) {
      const std::string folder = m["output"]["folder"];
      EXPECT_EQ(folder, out.string());
      m["output"]["folder"] = "OUT";
      for (const char* end : {"first_file", "last_file"}) {
        // The failed movie has no first or last file, though its output folder is still named.
        if (m["output"][end].is_null()) continue;
        const std::string path = m["output"][end]["path"];
        // Cuts the folder off and keeps the slash: OUT/a_00000.dpx, with OUT the run's own folder,
        // becomes /a_00000.dpx in both reports.
        m["output"][end]["path"] = path.substr(folder.size());
      }
    }
    reports[fromStdin ? 1 : 0] = timeless(j);
  }
  // Only these three parts are compared, as the command lines of the two runs differ by design.
  // The failures need no rewriting: they name the source path, which both runs share.
  EXPECT_EQ(reports[1]["movies"], reports[0]["movies"]);
  EXPECT_EQ(reports[1]["failures"], reports[0]["failures"]);
  EXPECT_EQ(reports[1]["totals"], reports[0]["totals"]);
}

TEST(RunReport, ARefusedOrUnwritableReportPath) {
  const fs::path dir = freshDir("paths");
  const std::string movie = CopyFixture(dir, "r10k_12", "clip.mov");
  // A name that says no form the report is written in: a usage error, nothing converted.
  const auto usage = RunMov2dpx({"-q", "--report", (dir / "run.txt").string(), movie});
  EXPECT_EQ(usage.exitStatus, 2) << usage.err;
  EXPECT_NE(usage.err.find("--report writes FILE.json"), std::string::npos) << usage.err;
  // Without -o the frames go beside the movie, so the absence of the first one there shows that
  // the refusal came before any conversion.
  EXPECT_FALSE(fs::exists(dir / "clip_00000.dpx"));
  const auto verifyUsage = RunMov2dpx({"verify", "--report", (dir / "run.txt").string(), movie});
  EXPECT_EQ(verifyUsage.exitStatus, 2) << verifyUsage.err;
  // A folder that is not there: the conversion is done, the report's failure said, exit 1.
  const std::string missing = (dir / "no such folder" / "run.json").string();
  const auto r = RunMov2dpx({"-q", "--report", missing, movie});
  EXPECT_EQ(r.exitStatus, 1) << r.err;
  EXPECT_NE(r.err.find("cannot write the report " + missing + ": No such file or directory"), std::string::npos)
      << r.err;
  // The last of the 12 frames: the whole movie was written although the report could not be.
  EXPECT_TRUE(fs::exists(dir / "clip_00011.dpx"));
}

// verify --report: the sequence checked, its manifest, and each fault with its frame.
TEST(RunReport, VerifyReportsEveryFaultByFrame) {
  const fs::path dir = freshDir("verify");
  const std::string movie = CopyFixture(dir, "r10k_12", "clip.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  ASSERT_EQ(RunMov2dpx({"-q", "--checksum", "md5", "-o", out.string(), movie}).exitStatus, 0);
  const fs::path report = dir / "verify.json";
  // No --checksum here: verify finds the manifest that the conversion left in the folder, as the
  // status "checked" below shows.
  const auto held = RunMov2dpx({"verify", movie, out.string(), "--report", report.string()});
  ASSERT_EQ(held.exitStatus, 0) << held.out << held.err;
  Json j = ReadJson(report);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["command"], "verify");
  EXPECT_EQ(j["ok"], true);
  ASSERT_EQ(j["movies"].size(), 1u);
  EXPECT_EQ(j["movies"][0]["verify"]["frames_checked"], 12);
  EXPECT_EQ(j["movies"][0]["verify"]["frames_held"], 12);
  EXPECT_EQ(j["movies"][0]["verify"]["faults"], Json::array());
  EXPECT_EQ(j["movies"][0]["manifest"]["status"], "checked");
  EXPECT_EQ(j["movies"][0]["manifest"]["path"], (out / "clip.md5").string());
  EXPECT_EQ(j["movies"][0]["output"]["first_file"]["path"], (out / "clip_00000.dpx").string());
  EXPECT_EQ(j["movies"][0]["output"]["last_file"]["path"], (out / "clip_00011.dpx").string());
  EXPECT_EQ(j["movies"][0]["output"]["last_file"]["number"], 11);

  {
    // Opened for reading and writing, the file is not truncated. The braces close the stream, so
    // the changed byte has reached the file before verify reads it.
    std::fstream f(out / "clip_00007.dpx", std::ios::in | std::ios::out | std::ios::binary);
    // Past the 2048 bytes of header, so the picture is changed and not the header. The fault
    // counts below need the byte to have held another value before.
    f.seekp(5000);
    f.put('\x5a');
  }
  fs::remove(out / "clip_00003.dpx");
  const auto faulty = RunMov2dpx({"verify", movie, out.string(), "--report", report.string()});
  EXPECT_EQ(faulty.exitStatus, 1) << faulty.out;
  j = ReadJson(report);
  ASSERT_FALSE(j.is_discarded());
  EXPECT_EQ(j["ok"], false);
  // Taken only after j has been assigned the second report; a reference into the first would not
  // survive that assignment.
  const Json& v = j["movies"][0]["verify"];
  // Twelve less the missing frame 3 and the changed frame 7. Frame 7 has two faults, in its
  // payload and its checksum, but is one frame not held.
  EXPECT_EQ(v["frames_held"], 10);
  EXPECT_EQ(v["fault_counts"]["missing"], 1);
  EXPECT_EQ(v["fault_counts"]["changed payload"], 1);
  EXPECT_EQ(v["fault_counts"]["checksum mismatch"], 1);
  ASSERT_EQ(v["faults"].size(), 3u);
  EXPECT_EQ(v["faults"][0]["kind"], "missing");
  EXPECT_EQ(v["faults"][0]["frame"], 3);
  EXPECT_EQ(v["faults"][0]["path"], (out / "clip_00003.dpx").string());
  // Faults come in frame order, so entries 1 and 2 both belong to frame 7. Which of its two kinds
  // comes first is left open here.
  EXPECT_EQ(v["faults"][1]["frame"], 7);
  EXPECT_EQ(v["faults_not_listed"], 0);
  // One entry for the one movie, not one for each of its three faults.
  EXPECT_EQ(j["failures"].size(), 1u);
}
