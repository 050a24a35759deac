// The files the command tests work with: fixture movies copied into a test's folder, a movie whose
// edit list shows other frames than it stores, and the paths the conversion prints for a movie's
// frames.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixture_facts.h"
#include "tests/support/movie_builder.h"

namespace clitest {

// Copies fixture FIXTURE.mov into dir (made when missing) as `as`, FIXTURE.mov when empty; its path.
inline std::string CopyFixture(const std::filesystem::path& dir, const std::string& fixture,
                               const std::string& as = "") {
  std::filesystem::create_directories(dir);
  const std::filesystem::path to = dir / (as.empty() ? fixture + ".mov" : as);
  std::filesystem::copy_file(moviefacts::FixturePath(fixture + ".mov"), to,
                             std::filesystem::copy_options::overwrite_existing);
  return to.string();
}

// Six stored frames at 24 a second (25 units of the movie's 600 each). The edit list shows frames
// 2 and 3, then frame 0, then frames 3 and 4: a trim, a shot moved up and a repeat. Frames 1 and 5
// are never shown. The timecode track runs from 01:00:00:00 over the five frames shown. Written to
// path; *samples (when given) gets the bytes of the stored frames. A fatal failure when it cannot
// be written (ASSERT_NO_FATAL_FAILURE around the call stops the test there).
inline void WriteEditedMovie(const std::string& path, std::vector<std::vector<std::uint8_t>>* samples = nullptr) {
  m2dtest::VideoShape shape;
  shape.durations.assign(6, 100);
  shape.edits = {{0, 200, 200, 0x10000}, {50, 0, 100, 0x10000}, {75, 300, 200, 0x10000}};
  m2dtest::MovieBuilder b;
  const m2dtest::BuiltTrack& video = b.addVideo(shape);
  m2dtest::TimecodeShape tc;
  tc.startFrame = 86400;
  b.addTimecode(tc);
  ASSERT_EQ(b.write(path), qt::noErr) << b.firstError();
  if (samples) *samples = video.samples;
}

// FOLDER/STEM_00000.dpx ... for `count` frames, as the conversion names them by default.
inline std::vector<std::string> DpxPaths(const std::string& folder, const std::string& stem, std::size_t count) {
  std::vector<std::string> out;
  for (std::size_t k = 0; k < count; ++k) {
    char name[32];
    std::snprintf(name, sizeof name, "_%05zu.dpx", k);
    out.push_back(folder + "/" + stem + name);
  }
  return out;
}

// The lists one after another.
inline std::vector<std::string> Concat(std::vector<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace clitest
