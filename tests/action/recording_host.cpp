/*
 * Supplies the test helpers behind the header: a scratch folder that lives as long as its object,
 * and two path lists meant to be compared, one read from an action's result and one computed from
 * a stem and a frame count. Failures are recorded in the running test instead of being thrown.
 */
#include "tests/action/recording_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>

namespace m2dtest {

TempDir::TempDir() {
  std::string pattern = std::string(MOV2DPX_BINARY_DIR) + "/test-tmp";
  std::filesystem::create_directories(pattern);
  // mkdtemp overwrites the six X's in place, so the string itself becomes the folder's name.
  pattern += "/action-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << "mkdtemp failed for " << pattern;
  }
  path_ = pattern;
}

TempDir::~TempDir() {
  // With an error code, a failed removal does not throw out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::string TempDir::copyFixture(const std::string& fixture, const std::string& name) const {
  const std::string from = std::string(MOV2DPX_FIXTURE_DIR) + "/" + fixture;
  const std::string to = path_ + "/" + name;
  std::error_code ec;
  std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
  EXPECT_FALSE(ec) << "cannot copy " << from << ": " << ec.message();
  return to;
}

std::vector<std::string> Paths(const am::Value& result) {
  std::vector<std::string> out;
  const am::List* list = result.list();
  EXPECT_NE(list, nullptr) << "result is " << am::Describe(result);
  if (!list) return out;
  for (const am::Value& v : *list) {
    // An element that is no string fails the test and is left out, so the later ones move up.
    const std::string* s = v.string();
    EXPECT_NE(s, nullptr) << "element " << am::Describe(v);
    if (s) out.push_back(*s);
  }
  return out;
}

std::vector<std::string> ExpectedDpx(const std::string& folder, const std::string& stem, int count) {
  std::vector<std::string> out;
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "_%05d.dpx", i);
    out.push_back(folder + "/" + stem + name);
  }
  return out;
}

}  // namespace m2dtest
