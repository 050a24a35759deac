// mov2dpx info --json, parsed as JSON, against what ffprobe says of the same fixtures.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "tests/cli/convert_process.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/test_files.h"

using clitest::RunMov2dpx;
using Json = nlohmann::json;

namespace {

// ffprobe's facts of a fixture's first stream, from the flat file the fixture script wrote.
std::map<std::string, std::string> StreamFacts(const std::string& fixture) {
  // If the file cannot be opened, the loop never runs and the map stays empty; the comparisons of
  // numbers then fail against empty strings.
  std::ifstream in(std::string(MOV2DPX_FIXTURE_DIR) + "/" + fixture + ".streams");
  std::map<std::string, std::string> facts;
  const std::string prefix = "streams_stream_0_";
  for (std::string line; std::getline(in, line);) {
    const auto eq = line.find('=');
    // Passes over other streams and lines without a value. As the prefix holds no '=', a line that
    // gets past this has its '=' at or after the end of the prefix, so the key length below cannot
    // go negative.
    if (line.rfind(prefix, 0) != 0 || eq == std::string::npos) continue;
    std::string value = line.substr(eq + 1);
    if (value.size() >= 2 && value.front() == '"') value = value.substr(1, value.size() - 2);
    // For streams_stream_0_width=64 the prefix is 17 characters and the '=' is at 22, so the key
    // is the 5 characters "width" and the value "64".
    facts[line.substr(prefix.size(), eq - prefix.size())] = value;
  }
  return facts;
}

}  // namespace

TEST(InfoJson, FactsOfEachMovieAsFfprobeSeesThem) {
  const char* fixtures[] = {"r10k_24_tc", "v210_2997df_tc", "r10k_5994df_tc",
                            "interlaced", "colr_gama_pasp", "r10k_23976"};
  for (const char* fixture : fixtures) {
    SCOPED_TRACE(fixture);
    const auto r = RunMov2dpx({"info", "--json", moviefacts::FixturePath(std::string(fixture) + ".mov")});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const Json j = Json::parse(r.out);
    ASSERT_TRUE(j.is_object());
    // Not const, because operator[] on a map adds an empty string for a fact that is absent. The
    // timecode test below relies on that.
    auto ff = StreamFacts(fixture);
    EXPECT_EQ(j["path"], moviefacts::FixturePath(std::string(fixture) + ".mov"));
    EXPECT_EQ(j["codec"], ff["codec_tag_string"]);
    EXPECT_EQ(std::to_string(j["width"].get<int>()), ff["width"]);
    EXPECT_EQ(std::to_string(j["height"].get<int>()), ff["height"]);
    EXPECT_EQ(std::to_string(j["frames"].get<int>()), ff["nb_frames"]);
    EXPECT_EQ(j["shown_frames"], j["frames"]);
    // Joined as text to match ffprobe's form, so the fraction must have the same terms and not
    // merely the same value: 48000/2002 would not pass for 24000/1001.
    EXPECT_EQ(std::to_string(j["frame_rate"]["numerator"].get<long long>()) + "/" +
                  std::to_string(j["frame_rate"]["denominator"].get<long long>()),
              ff["r_frame_rate"]);
    // Without a timecode from ffprobe, only the source is checked, since there is no start to
    // compare with.
    if (!ff["tags_timecode"].empty()) {
      EXPECT_EQ(j["timecode"]["start"], ff["tags_timecode"]);
      EXPECT_EQ(j["timecode"]["source"], "track");
      EXPECT_EQ(j["timecode"]["drop_frame"], ff["tags_timecode"].find(';') != std::string::npos);
    } else {
      EXPECT_EQ(j["timecode"]["source"], "invented");
    }
    EXPECT_EQ(j["field_order"], ff["field_order"]);
    // A null aspect means the movie states none, which is taken as square pixels, 1:1.
    const std::string aspect = j["pixel_aspect"].is_null() ? "1:1"
                                                           : std::to_string(j["pixel_aspect"][0].get<int>()) + ":" +
                                                                 std::to_string(j["pixel_aspect"][1].get<int>());
    EXPECT_EQ(aspect, ff["sample_aspect_ratio"]);
    // Maps the numeric codes to ffprobe's names. Both a null and code 2 count as "unknown"; a code
    // not listed makes at() throw, which fails the test.
    const std::map<int, std::string> primaries = {{1, "bt709"}, {2, "unknown"}, {5, "bt470bg"}, {6, "smpte170m"}};
    const Json& p = j["colour"]["primaries"];
    EXPECT_EQ(p.is_null() ? std::string("unknown") : primaries.at(p.get<int>()), ff["color_primaries"]);
    EXPECT_GT(j["duration"]["seconds"].get<double>(), 0.0);
  }
}

TEST(InfoJson, SeveralMoviesMakeAnArrayAndAFileThatIsNoMovieHasItsError) {
  const auto dir = m2dtest::FreshDir("cli_info_json", "errors");
  { std::ofstream(dir / "notes.mov") << "no movie"; }
  const std::string good = moviefacts::FixturePath("r10k_12.mov");
  const auto r = RunMov2dpx({"info", "--json", good, (dir / "notes.mov").string(), (dir / "missing.mov").string()});
  EXPECT_EQ(r.exitStatus, 1);
  // With --json the errors travel inside the array, so standard error stays empty although the
  // exit status is 1.
  EXPECT_TRUE(r.err.empty()) << r.err;
  const Json j = Json::parse(r.out);
  ASSERT_TRUE(j.is_array());
  // The entries keep the order of the arguments, failed ones included, so each index below stands
  // for a known path.
  ASSERT_EQ(j.size(), 3u);
  EXPECT_EQ(j[0]["frames"], 12);
  // Uses contains because j is const: operator[] on a const object needs the key to be there.
  EXPECT_FALSE(j[0].contains("error"));
  EXPECT_EQ(j[1]["path"], (dir / "notes.mov").string());
  EXPECT_EQ(j[1]["error"].get<std::string>().rfind("not a movie it can read", 0), 0u) << j[1];
  EXPECT_EQ(j[2]["error"], "No such file or directory");
  EXPECT_FALSE(j[2].contains("frames"));
  // Paths that JSON must escape come out as they are.
  const auto odd = dir / "a \"quoted\"\\ name\n.mov";
  std::filesystem::copy_file(good, odd);
  const auto q = RunMov2dpx({"info", "--json", odd.string()});
  EXPECT_EQ(q.exitStatus, 0) << q.err;
  // A single movie gives an object and not an array of one, so the path is read directly. Parsing
  // undoes the escapes for the quotes, the backslash and the newline.
  EXPECT_EQ(Json::parse(q.out)["path"], odd.string());
}
