// Checksum lines as the standard tools read them: a file of our lines passes `md5sum -c`,
// `sha256sum -c` and `xxhsum -c` even for awkward names, the tools' own lines read back as the
// same entries, and a file that is no checksum file is refused without being read whole.
#include "platform/digest/checksum_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using digest::Algorithm;

void WriteText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

std::string CheckCommand(Algorithm a) {
  return a == Algorithm::md5 ? "md5sum -c" : a == Algorithm::sha256 ? "sha256sum -c" : "xxhsum -c";
}

TEST(ChecksumFile, OurLinesPassTheToolsChecksAndTheirLinesReadBack) {
  const fs::path dir = m2dtest::FreshDir("digest", "tool_check");
  // Names a movie's stem can give: blanks, a leading blank, a backslash; for the GNU tools a line
  // break and a carriage return too.
  const std::vector<std::string> names = {"clip_00000.dpx",        "a b_00001.dpx",         " lead_00002.dpx",
                                          "back\\slash_00003.dpx", "line\nbreak_00004.dpx", "carriage\rreturn_00005.dpx"};
  for (const Algorithm a : {Algorithm::md5, Algorithm::sha256, Algorithm::xxh128}) {
    SCOPED_TRACE(std::string(digest::AlgorithmName(a)));
    const fs::path sub = dir / std::string(digest::AlgorithmName(a));
    fs::create_directories(sub);
    std::string manifest;
    std::size_t lines = 0;
    for (const std::string& name : names) {
      const std::string bytes = "bytes of " + name;
      WriteText(sub / name, bytes);
      const auto hex = digest::HexOf(a, std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
      ASSERT_TRUE(hex);
      const std::optional<std::string> line = digest::ChecksumLine(a, *hex, name);
      if (a == Algorithm::xxh128 && name.find_first_of("\n\r") != std::string::npos) {
        EXPECT_FALSE(line) << "xxhsum has no form for a line break in a name";
        continue;
      }
      ASSERT_TRUE(line);
      if (a != Algorithm::xxh128) {
        // The very line the GNU tool writes for the file, escapes and all.
        const std::string tool = a == Algorithm::md5 ? "md5sum " : "sha256sum ";
        const m2dtest::CommandResult own = m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(sub.string()) + " && " +
                                                               tool + m2dtest::ShellQuoted(name));
        EXPECT_EQ(*line, own.out);
      }
      const auto back = digest::ParseChecksumLine(std::string_view(*line).substr(0, line->size() - 1));
      ASSERT_TRUE(back);
      EXPECT_EQ(back->hex, *hex);
      EXPECT_EQ(back->name, name);
      manifest += *line;
      ++lines;
    }
    WriteText(sub / "all.sum", manifest);
    const m2dtest::CommandResult r =
        m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(sub.string()) + " && " + CheckCommand(a) + " all.sum 2>&1");
    EXPECT_EQ(r.status, 0) << r.out;
    std::size_t ok = 0;
    for (std::size_t at = 0; (at = r.out.find(": OK", at)) != std::string::npos; ++at) ++ok;
    EXPECT_EQ(ok, lines) << r.out;

    // The tool's own lines (names in its order) read as the same sums.
    const std::string tool = a == Algorithm::md5 ? "md5sum" : a == Algorithm::sha256 ? "sha256sum" : "xxhsum -H2";
    const m2dtest::CommandResult own = m2dtest::RunCommand("cd " + m2dtest::ShellQuoted(sub.string()) + " && " + tool +
                                                           " clip_00000.dpx 'a b_00001.dpx' > tool.sum");
    ASSERT_EQ(own.status, 0);
    digest::ChecksumFile read;
    std::string problem;
    ASSERT_TRUE(digest::ReadChecksumFile((sub / "tool.sum").string(), &read, &problem)) << problem;
    ASSERT_EQ(read.entries.size(), 2u);
    EXPECT_EQ(read.entries[0].name, "clip_00000.dpx");
    EXPECT_EQ(read.entries[1].name, "a b_00001.dpx");
    const auto first = digest::ParseChecksumLine(manifest.substr(0, manifest.find('\n')));
    ASSERT_TRUE(first);
    EXPECT_EQ(read.entries[0].hex, first->hex);
    EXPECT_EQ(digest::AlgorithmOfChecksumFile((sub / "tool.sum").string(), read),
              a == Algorithm::sha256 ? std::optional(a) : std::nullopt)
        << "32 hex digits may be either MD5 or XXH128";
    EXPECT_EQ(digest::AlgorithmOfChecksumFile("/x/clip." + std::string(digest::AlgorithmName(a)), read), a);
  }
}

TEST(ChecksumFile, LinesThatAreNoChecksumLines) {
  struct Case {
    const char* line;
    bool parses;
    const char* name;
  };
  const Case cases[] = {
      {"d41d8cd98f00b204e9800998ecf8427e  a.dpx", true, "a.dpx"},
      {"D41D8CD98F00B204E9800998ECF8427E *a.dpx", true, "a.dpx"},  // binary mode, capitals
      {"\\d41d8cd98f00b204e9800998ecf8427e  a\\\\b\\nc", true, "a\\b\nc"},
      {"d41d8cd98f00b204e9800998ecf8427e   a.dpx", true, " a.dpx"},
      {"", false, ""},
      {"# a comment", false, ""},
      {"d41d8cd98f00b204e9800998ecf8427e", false, ""},         // no name
      {"d41d8cd98f00b204e9800998ecf8427e  ", false, ""},       // empty name
      {"d41d8cd98f00b204e9800998ecf8427g  a.dpx", false, ""},  // not hex
      {"d41d8cd98f00b204e9800998ecf8427e\ta.dpx", false, ""},
      {"\\d41d8cd98f00b204e9800998ecf8427e  a\\qb", false, ""},  // no such mark
      {"\\d41d8cd98f00b204e9800998ecf8427e  a\\", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const auto entry = digest::ParseChecksumLine(c.line);
    ASSERT_EQ(entry.has_value(), c.parses);
    if (entry) {
      EXPECT_EQ(entry->name, c.name);
      EXPECT_EQ(entry->hex, "d41d8cd98f00b204e9800998ecf8427e");
    }
  }
}

TEST(ChecksumFile, RefusesWhatIsNoChecksumFileBeforeReadingItWhole) {
  const fs::path dir = m2dtest::FreshDir("digest", "refused");
  digest::ChecksumFile read;
  std::string problem;
  EXPECT_FALSE(digest::ReadChecksumFile((dir / "absent.md5").string(), &read, &problem));
  EXPECT_NE(problem.find("No such file"), std::string::npos) << problem;

  // A FIFO would never end.
  const fs::path fifo = dir / "fifo.md5";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(digest::ReadChecksumFile(fifo.string(), &read, &problem));
  EXPECT_NE(problem.find("not a regular file"), std::string::npos) << problem;
  EXPECT_FALSE(digest::ReadChecksumFile(dir.string(), &read, &problem));

  // One endless line: a movie or a DPX file given by mistake.
  WriteText(dir / "long.md5", std::string(200 * 1024, 'a'));
  EXPECT_FALSE(digest::ReadChecksumFile((dir / "long.md5").string(), &read, &problem));
  EXPECT_NE(problem.find("longer than"), std::string::npos) << problem;

  // Too large to be a manifest: refused from its size alone (a sparse file, nothing read).
  {
    std::ofstream huge(dir / "huge.md5", std::ios::binary);
    huge.seekp(static_cast<std::streamoff>(digest::kMaxChecksumFileBytes));
    huge.put('\n');
  }
  EXPECT_FALSE(digest::ReadChecksumFile((dir / "huge.md5").string(), &read, &problem));
  EXPECT_NE(problem.find("more than"), std::string::npos) << problem;

  // Blank and other lines are counted, not taken; a last line without its newline is taken.
  WriteText(dir / "mixed.md5",
            "\nnot a line\nd41d8cd98f00b204e9800998ecf8427e  a.dpx\n"
            "d41d8cd98f00b204e9800998ecf8427e  b.dpx");
  ASSERT_TRUE(digest::ReadChecksumFile((dir / "mixed.md5").string(), &read, &problem)) << problem;
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].name, "b.dpx");
  EXPECT_EQ(read.otherLines, 2u);
}

// The lines as the bytes come, split anywhere: the same entries for pieces of one byte as for the
// whole; a carriage return before the newline taken off; the 64 KiB bound held by every line,
// one that ends in the next piece too.
TEST(ChecksumFile, LinesReadInPiecesOfAnySize) {
  const std::string hex = "d41d8cd98f00b204e9800998ecf8427e";
  const std::string longest(digest::kMaxChecksumLineBytes - hex.size() - 2, 'n');
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> names;  // none read: refused as no checksum file
    bool refused;
  } cases[] = {
      {"lf", hex + "  a.dpx\n" + hex + "  b.dpx\n", {"a.dpx", "b.dpx"}, false},
      {"crlf", hex + "  a.dpx\r\n" + hex + " *b.dpx\r\n", {"a.dpx", "b.dpx"}, false},
      {"crlf_last_without_newline", hex + "  a.dpx\r\n" + hex + "  b.dpx\r", {"a.dpx", "b.dpx"}, false},
      {"a_marked_carriage_return_kept", "\\" + hex + "  a\\r\r\n", {"a\r"}, false},
      {"longest_line", hex + "  " + longest + "\r\n", {longest}, false},
      {"line_one_byte_longer", hex + "  " + longest + "n\n" + hex + "  b.dpx\n", {}, true},
      {"last_line_one_byte_longer", hex + "  " + longest + "n", {}, true},
  };
  for (const auto& c : cases) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{40000}, c.text.size()}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      digest::ChecksumLines lines;
      std::vector<std::string> names;
      const auto take = [&](digest::ChecksumEntry&& e) {
        EXPECT_EQ(e.hex, hex);
        names.push_back(e.name);
      };
      bool ok = true;
      for (std::size_t at = 0; at < c.text.size() && ok; at += piece)
        ok = lines.feed(std::string_view(c.text).substr(at, piece), take);
      if (ok) ok = lines.finish(take);
      EXPECT_EQ(ok, !c.refused);
      if (c.refused) {
        EXPECT_NE(lines.problem().find("a line longer than 65536 bytes"), std::string::npos) << lines.problem();
      } else {
        EXPECT_EQ(names, c.names);
      }
    }
  }
}

}  // namespace
