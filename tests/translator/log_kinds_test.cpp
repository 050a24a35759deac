// What the log sink receives from a conversion: every message with what it reports, as its writer
// chose it. A conversion that goes well sends notes only (the header sizes, a line per frame); a
// failure arrives as a failure whatever its text holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/system_log.h"
#include "tests/support/fixture_facts.h"
#include "tests/translator/translator_harness.h"
#include "translator/QTToDPXTranslator.h"

namespace fs = std::filesystem;

namespace {

struct Received {
  std::vector<std::string> notes;
  std::vector<std::string> failures;
};

// Converts `movie` into `target` with a sink that sorts what it receives by kind.
Received Convert(const std::string& movie, const std::string& target) {
  Received got;
  const ns::ScopedLogSink sink([&](std::string_view message, ns::LogKind kind) {
    (kind == ns::LogKind::failure ? got.failures : got.notes).emplace_back(message);
  });
  QTToDPXTranslator tr;
  tr.translateQtToDpx(movie, target, ".dpx", false, nullptr);
  return got;
}

std::size_t CountStartingWith(const std::vector<std::string>& lines, const std::string& prefix) {
  std::size_t n = 0;
  for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
  return n;
}

TEST(LogKinds, AConversionThatGoesWellSendsNotesOnly) {
  // The folder's name holds the word "error", which is no failure.
  const fs::path dir = trtest::freshDir("log_kinds_ok") / "terrors";
  fs::create_directories(dir);
  const Received got = Convert(moviefacts::FixturePath("r10k_24_tc.mov"), dir.string());
  EXPECT_TRUE(got.failures.empty()) << got.failures.front();
  EXPECT_EQ(CountStartingWith(got.notes, "Frame "), 48u);
  EXPECT_TRUE(trtest::hasHeaderSizeLines(got.notes));
  EXPECT_EQ(got.notes.size(), 48u + trtest::headerSizeLines().size());
}

TEST(LogKinds, FailuresArriveAsFailures) {
  const fs::path dir = trtest::freshDir("log_kinds_failing");
  {
    // Nowhere to write: the first frame's file cannot be made.
    const Received got = Convert(moviefacts::FixturePath("r10k_24_tc.mov"), (dir / "no" / "such" / "folder").string());
    EXPECT_EQ(CountStartingWith(got.failures, "Error: could not create file for frame 0!"), 1u);
    EXPECT_EQ(CountStartingWith(got.notes, "Error"), 0u);
  }
  {
    // Nothing to open.
    const std::string missing = (dir / "missing.mov").string();
    const Received got = Convert(missing, dir.string());
    EXPECT_EQ(CountStartingWith(got.failures, "Error: could not initialize QuickTime movie from " + missing), 1u);
    EXPECT_EQ(CountStartingWith(got.notes, "Error"), 0u);
  }
}

}  // namespace
