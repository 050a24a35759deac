// The hashers give the sums the standard tools print for the same bytes, however the bytes are cut
// into pieces.
#include "platform/digest/hasher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using digest::Algorithm;

// The tool that prints each algorithm's sums: "<hex>  <name>".
std::string ToolOf(Algorithm a) {
  switch (a) {
    case Algorithm::md5:
      return "md5sum";
    case Algorithm::sha256:
      return "sha256sum";
    case Algorithm::xxh128:
      return "xxhsum -H2";
  }
  // The command false exits with status 1, so an algorithm without a case above fails the status
  // check in ToolSum.
  return "false";
}

// Keeps the output up to the first space. The status check doesn't stop the test, so after a
// failed run the text returned may be no sum at all.
std::string ToolSum(Algorithm a, const fs::path& file) {
  const m2dtest::CommandResult r = m2dtest::RunCommand(ToolOf(a) + " " + m2dtest::ShellQuoted(file.string()));
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out.substr(0, r.out.find(' '));
}

TEST(Hasher, GivesTheStandardToolsSumsWhateverThePieces) {
  const fs::path dir = m2dtest::FreshDir("digest", "tool_sums");
  std::mt19937 rng(15);
  // The odd length is 17 bytes past a multiple of 64, so the input ends inside a 64-byte MD5 or
  // SHA-256 block.
  std::vector<std::uint8_t> big(3'000'017);
  for (auto& b : big) b = static_cast<std::uint8_t>(rng());
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> inputs = {
      {"empty", {}},
      {"abc", {'a', 'b', 'c'}},
      {"random", big},
  };
  for (const auto& [name, bytes] : inputs) {
    const fs::path file = dir / name;
    // The stream is a temporary, closed at the end of this statement, so the bytes are in the file
    // before the tool opens it.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    for (const Algorithm a : {Algorithm::md5, Algorithm::sha256, Algorithm::xxh128}) {
      SCOPED_TRACE(name + " " + std::string(digest::AlgorithmName(a)));
      const std::string expected = ToolSum(a, file);
      // Stops here if the tool printed something other than a sum of the right length.
      ASSERT_EQ(expected.size(), digest::HexDigits(a));
      EXPECT_EQ(digest::HexOf(a, bytes), expected);

      // As a writer feeds it: a header-sized piece, then pieces of uneven sizes.
      std::optional<digest::Hasher> h = digest::Hasher::make(a);
      ASSERT_TRUE(h);
      std::size_t at = 0;
      for (const std::size_t piece : {std::size_t{2048}, std::size_t{1}, std::size_t{65536 + 3}}) {
        // Cut to what is left: "abc" goes in as 3, 0 and 0 bytes, while the random input goes in
        // as 2048, 1 and 65539, leaving 2932429 for the last update.
        const std::size_t n = std::min(piece, bytes.size() - at);
        h->update(std::span(bytes).subspan(at, n));
        at += n;
      }
      h->update(std::span(bytes).subspan(at));
      EXPECT_EQ(h->hex(), expected);
      // Reading the sum must not disturb the hasher's state, so a second call has to give the same
      // text.
      EXPECT_EQ(h->hex(), expected) << "asked twice";
    }
  }
}

TEST(Hasher, AlgorithmsGoByTheirNames) {
  for (const Algorithm a : {Algorithm::md5, Algorithm::sha256, Algorithm::xxh128})
    EXPECT_EQ(digest::AlgorithmNamed(digest::AlgorithmName(a)), a);
  // Near misses: the match is exact in case and length, so capitals or a trailing space find
  // nothing.
  for (const char* other : {"", "MD5", "sha1", "xxh64", "sha256 "})
    EXPECT_FALSE(digest::AlgorithmNamed(other)) << other;
}

}  // namespace
