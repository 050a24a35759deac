// The files the command tests work with: fixture movies copied into a test's folder, and the paths
// the conversion prints for a movie's frames.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixture_facts.h"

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
