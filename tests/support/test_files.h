// What many tests need around the oracles: a fresh folder of the build tree, a file's bytes, and a
// shell command (ffprobe, ffmpeg, oiiotool) run with its standard output collected.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace m2dtest {

// An empty folder <build>/test-output/<group>/<name>, made afresh for one test.
std::filesystem::path FreshDir(const std::string& group, const std::string& name);

// A fresh folder under /tmp that anyone may pass through (mode 0755), removed with this object. Runs
// as another user (nobody) work there: the build tree may lie in a private folder (a clone under
// `mktemp -d`) that such a user cannot reach.
class OpenScratchDir {
 public:
  explicit OpenScratchDir(const std::string& tag);
  ~OpenScratchDir();
  OpenScratchDir(const OpenScratchDir&) = delete;
  OpenScratchDir& operator=(const OpenScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  // A copy of the executable `program` inside the folder, runnable by anyone; its path.
  std::filesystem::path copyProgram(const std::filesystem::path& program) const;

 private:
  std::filesystem::path path_;
};

// `size` bytes from a seeded generator: they repeat at no length a reader's pieces could have (8 MiB,
// 256 KiB, ...), so a reader that takes the wrong piece yields the wrong bytes.
std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed);

// Whether the file system under `dir` makes unnamed files (O_TMPFILE): where it does, the
// whole-file writer must stage its files so.
bool HasUnnamedFiles(const std::filesystem::path& dir);

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
std::string ReadFileText(const std::filesystem::path& path);

// A top-level atom of a movie file, as its header reads (sizes 1 and 0 resolved).
struct TopAtom {
  std::string type;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The top-level atoms of a file or of bytes in memory, by the engine's walk
// (qt::engine::TopLevelAtomWalk); the list ends before a header that is bad.
std::vector<TopAtom> TopLevelAtoms(const std::filesystem::path& path);
std::vector<TopAtom> TopLevelAtoms(std::span<const std::uint8_t> bytes);
// Their types alone, in order (e.g. {"ftyp", "moov", "mdat"}).
std::vector<std::string> TopLevelTypes(const std::filesystem::path& path);
std::vector<std::string> TopLevelTypes(std::span<const std::uint8_t> bytes);

struct CommandResult {
  int status = -1;  // the exit status; -1 when the command did not exit normally or could not run
  std::string out;  // its standard output (standard error too when the command redirects it)
};

CommandResult RunCommand(const std::string& command);

// s in single quotes for the shell, any single quote inside it kept.
std::string ShellQuoted(const std::string& s);

// How many times `what` stands in `text` (overlapping ones too): a message told once is found once.
std::size_t Occurrences(const std::string& text, const std::string& what);

// s without the line ends and blanks at its end.
std::string TrimEnd(std::string s);

}  // namespace m2dtest
