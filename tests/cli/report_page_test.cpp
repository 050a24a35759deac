// --report FILE.html as a person gets it: one self-contained page (no reference to the network, the
// thumbnails inline as data URIs) that a real browser, Debian's chromium run headless, renders with
// every thumbnail decoded and nothing on its console; a screenshot of it is kept in the build tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/cli/command_files.h"
#include "tests/cli/convert_process.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using clitest::CopyFixture;
using clitest::RunMov2dpx;

namespace {

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// chromium, headless, as the project runs it: no network of its own, a fresh profile.
std::string Chromium(const fs::path& profile) {
  std::string command = "chromium --headless --disable-gpu --disable-quic --no-first-run "
                        "--disable-background-networking --disable-component-update --disable-sync "
                        "--user-data-dir='" + profile.string() + "'";
  if (::geteuid() == 0) command += " --no-sandbox";
  return command;
}

// What the browser made of the page: each image's natural width and every error it met, read by a
// script put into a copy of the page (the page itself has none) and dumped with the DOM.
struct Rendered {
  std::vector<int> widths;
  std::vector<std::string> errors;
  std::string log;
  bool ran = false;
};

Rendered Render(const fs::path& page, const fs::path& dir) {
  constexpr const char* kProbe =
      "<script>var errors=[];"
      "window.addEventListener('error',function(e){var t=e.target;errors.push(t&&t.tagName?"
      "'cannot load '+t.tagName+' '+String(t.src||t.href).slice(0,60):'error: '+e.message);},true);"
      "var ce=console.error;console.error=function(){errors.push('console: '+[].join.call(arguments,' '));};"
      "window.addEventListener('load',function(){var w=[];for(var i=0;i<document.images.length;i++)"
      "w.push(document.images[i].naturalWidth);var p=document.createElement('pre');p.id='probe';"
      "p.textContent=JSON.stringify({widths:w,errors:errors});document.body.appendChild(p);});</script>";
  std::string html = ReadText(page);
  const std::size_t head = html.find("<head>");
  if (head == std::string::npos) return {};
  html.insert(head + 6, kProbe);
  const fs::path probed = dir / "probed.html";
  std::ofstream(probed, std::ios::binary) << html;
  const fs::path dom = dir / "dom.txt", log = dir / "chromium.log";
  const std::string command = Chromium(dir / "profile-dom") + " --virtual-time-budget=10000 --dump-dom 'file://" +
                              probed.string() + "' > '" + dom.string() + "' 2> '" + log.string() + "'";
  Rendered r;
  r.ran = std::system(command.c_str()) == 0;
  r.log = ReadText(log);
  const std::string text = ReadText(dom);
  std::smatch m;
  if (!std::regex_search(text, m, std::regex("<pre id=\"probe\">([^<]*)</pre>"))) return r;
  std::string json = m[1];
  json = std::regex_replace(json, std::regex("&amp;"), "&");
  const nlohmann::json j = nlohmann::json::parse(json, nullptr, false);
  if (j.is_discarded()) return r;
  r.widths = j["widths"].get<std::vector<int>>();
  r.errors = j["errors"].get<std::vector<std::string>>();
  return r;
}

}  // namespace

TEST(ReportPage, TwoCardsRenderInChromiumWithEveryThumbnailDecoded) {
  const fs::path dir = m2dtest::FreshDir("cli_report_page", "two_cards");
  CopyFixture(dir / "cards" / "A001", "r10k_24_tc", "A001C001.mov");
  CopyFixture(dir / "cards" / "B002" / "CLIPS", "r210_25_tc", "B002C007.mov");
  const fs::path out = dir / "out";
  fs::create_directories(out);
  const fs::path json = dir / "run.json", page = dir / "run.html";
  const auto r = RunMov2dpx({"-r", "-s", "-q", "--checksum", "md5", "-o", out.string(), "--report", json.string(),
                             "--report", page.string(), (dir / "cards").string()});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  ASSERT_TRUE(fs::exists(json));
  const std::string html = ReadText(page);
  EXPECT_NE(html.find("A001C001.mov"), std::string::npos);
  EXPECT_NE(html.find("B002C007.mov"), std::string::npos);
  EXPECT_NE(html.find("01:00:00:00"), std::string::npos);
  EXPECT_NE(html.find("10:00:01:04"), std::string::npos);
  EXPECT_EQ(Count(html, "<script"), 0u);
  // Nothing the page shows comes from elsewhere: every picture is inline.
  EXPECT_EQ(Count(html, "http:"), 0u);
  EXPECT_EQ(Count(html, "https:"), 0u);
  EXPECT_EQ(Count(html, "url("), 0u);
#ifdef MOV2DPX_WITH_DECODERS
  EXPECT_EQ(Count(html, "<img"), 6u);  // first, middle and last of each movie
  EXPECT_EQ(Count(html, "src=\"data:image/png;base64,"), 6u);
  const Rendered rendered = Render(page, dir);
  ASSERT_TRUE(rendered.ran) << rendered.log;
  // Every thumbnail decoded: 64 pixels wide, as the fixtures are (smaller movies are not enlarged).
  EXPECT_EQ(rendered.widths, (std::vector<int>(6, 64))) << rendered.log;
  EXPECT_EQ(rendered.errors, std::vector<std::string>()) << rendered.log;
  EXPECT_EQ(rendered.log.find("CONSOLE"), std::string::npos) << rendered.log;
#else
  EXPECT_EQ(Count(html, "<img"), 0u);
  EXPECT_NE(html.find("No thumbnails: this mov2dpx was built without decoders"), std::string::npos);
#endif
  // The screenshot a person looks at, kept beside the page in the build tree.
  const fs::path shot = dir / "run.png";
  const std::string command = Chromium(dir / "profile-shot") + " --window-size=1280,1700 --screenshot='" +
                              shot.string() + "' 'file://" + page.string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_GT(fs::exists(shot) ? fs::file_size(shot) : 0, 10000u);
}

// A run with a failure: the failure in red at the top and its movie first; a verify page likewise.
TEST(ReportPage, FailuresComeFirst) {
  const fs::path dir = m2dtest::FreshDir("cli_report_page", "failure");
  const std::string good = CopyFixture(dir, "r10k_12", "good.mov");
  const fs::path bad = dir / "bad.mov";
  std::ofstream(bad) << "not a movie";
  fs::create_directories(dir / "out");
  const fs::path page = dir / "run.html";
  const auto r = RunMov2dpx({"-q", "-o", (dir / "out").string(), "--report", page.string(), good, bad.string()});
  EXPECT_EQ(r.exitStatus, 1);
  const std::string html = ReadText(page);
  const std::size_t failures = html.find("class=\"failures\"");
  const std::size_t badRow = html.find("<h2>" + bad.string());
  const std::size_t goodRow = html.find("<h2>" + good);
  ASSERT_NE(failures, std::string::npos);
  ASSERT_NE(badRow, std::string::npos);
  ASSERT_NE(goodRow, std::string::npos);
  EXPECT_LT(failures, badRow);
  EXPECT_LT(badRow, goodRow);
  EXPECT_NE(html.find("1 of 2 failed"), std::string::npos);

  fs::remove(dir / "out" / "good_00004.dpx");
  const fs::path checked = dir / "verify.html";
  const auto v = RunMov2dpx({"verify", "-o", (dir / "out").string(), "--report", checked.string(), good});
  EXPECT_EQ(v.exitStatus, 1);
  const std::string verifyHtml = ReadText(checked);
  EXPECT_NE(verifyHtml.find("11 of 12 frames hold, 1 missing"), std::string::npos);
  EXPECT_NE(verifyHtml.find("missing: <code>" + (dir / "out" / "good_00004.dpx").string()), std::string::npos);
}
