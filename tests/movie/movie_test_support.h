// Shared helpers of the movie source tests: capturing the assertion handler,
// building a writer-made movie and opening it as a MyMovie, and ffmpeg's per-packet hashes.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "movie/MyMovie.h"
#include "platform/foundation/assertion_handler.h"
#include "tests/movie/written_movie_oracle.h"
#include "tests/support/fixture_facts.h"
#include "tests/support/log_capture.h"
#include "tests/support/movie_builder.h"

namespace m2dtest {

// Every report made to the assertion handler while it lives.
class AssertionCapture {
 public:
  AssertionCapture() : handler_([this](const ns::AssertionFailure& f) { failures.push_back(f); }) {}
  std::vector<ns::AssertionFailure> failures;

 private:
  ns::ScopedAssertionHandler handler_;
};

// Writes the builder's movie to DIR/NAME.mov and opens it as the translator does; null when either
// step fails (with the reason as a test failure).
inline std::unique_ptr<MyMovie> WriteAndOpen(MovieBuilder& builder, const std::string& dir, const std::string& name,
                                             std::string* pathOut = nullptr) {
  const std::string path = dir + "/" + name + ".mov";
  if (pathOut != nullptr) *pathOut = path;
  const qt::OSErr written = builder.write(path);
  EXPECT_EQ(written, qt::noErr) << name << ": " << builder.firstError();
  if (written != qt::noErr) return nullptr;
  auto movie = written::Open(path);
  EXPECT_NE(movie->movie(), nullptr) << name << ": written movie does not open: " << qt::GetMoviesErrorText();
  if (movie->movie() == nullptr) return nullptr;
  return movie;
}

// ffmpeg's framemd5 of one stream of a fixture: (size, hash) per packet, in packet order.
struct PacketHash {
  std::size_t size = 0;
  std::string md5;
};

inline std::vector<PacketHash> FrameMd5(const std::string& fixture, int streamIndex) {
  std::vector<PacketHash> out;
  std::ifstream in(moviefacts::FixturePath(fixture + ".s" + std::to_string(streamIndex) + ".framemd5"));
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (start <= line.size()) {
      std::size_t comma = line.find(',', start);
      if (comma == std::string::npos) comma = line.size();
      std::string cell = line.substr(start, comma - start);
      const auto first = cell.find_first_not_of(' ');
      cells.push_back(first == std::string::npos ? "" : cell.substr(first));
      start = comma + 1;
    }
    if (cells.size() < 6) continue;
    out.push_back({static_cast<std::size_t>(std::stoul(cells[4])), cells[5]});
  }
  return out;
}

inline std::uint32_t Be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// Every ffmpeg fixture made by tests/fixtures/make_ffmpeg_fixtures.sh.
inline const std::vector<std::string>& AllFfmpegFixtures() {
  static const std::vector<std::string> kNames = {
      "r10k_24_tc",      "r10k_24_notc",   "r10k_12",        "r10k_15",        "r10k_30",           "r10k_50",
      "r10k_60",         "r10k_23976",     "r210_25_tc",     "v210_2997df_tc", "v210_2997df_10min", "r10k_2997ndf_tc",
      "prores_25",       "mjpeg_23976",    "r10k_5994df_tc", "audio_first",    "faststart",         "interlaced",
      "colr_gama_pasp",  "closed_caption", "empty_edit",     "r10k_24_100",    "r10k_24_wrap",      "r10k_2997df_wrap",
      "frag_r10k_24_tc", "frag_moof_base"};
  return kNames;
}

}  // namespace m2dtest
