/*
 * Gives tests their files, their view of a movie's outline and their shell commands. Folders come
 * either from the build tree, emptied at each request, or from /tmp, removed with the object that
 * made them. Both forms of the atom listing, from a path and from bytes in memory, go through one
 * walk, so they report alike. Readers return an empty result on failure instead of throwing, so a
 * caller can't tell a missing file from an empty one.
 */
#include "tests/support/test_files.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include "platform/quicktime/atoms/top_level_atoms.h"

namespace m2dtest {

// Whatever an earlier run left under the same group and name is deleted first, so two tests
// running at once must not share both.
std::filesystem::path FreshDir(const std::string& group, const std::string& name) {
  const auto dir = std::filesystem::path(MOV2DPX_BINARY_DIR) / "test-output" / group / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

OpenScratchDir::OpenScratchDir(const std::string& tag) {
  // mkdtemp writes the chosen name over the X's in this buffer, so the string holds the real path
  // afterwards.
  std::string name = "/tmp/mov2dpx-" + tag + ".XXXXXX";
  if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("mkdtemp " + name + " failed");
  path_ = name;
  namespace fs = std::filesystem;
  // mkdtemp makes the folder 0700; widening it to 0755 lets other users enter and read it.
  fs::permissions(path_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

// Every call takes an error_code, so a failed cleanup doesn't throw out of the destructor. The
// iterator yields a folder before descending into it, so its permissions are back by the time it
// is opened.
OpenScratchDir::~OpenScratchDir() {
  std::error_code ignored;
  // Tests leave folders nobody may list or write: give them back before removing them.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
    if (it->is_directory(ignored)) std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                                                std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::filesystem::path OpenScratchDir::copyProgram(const std::filesystem::path& program) const {
  namespace fs = std::filesystem;
  const fs::path copy = path_ / program.filename();
  fs::copy_file(program, copy, fs::copy_options::overwrite_existing);
  fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  return copy;
}

std::vector<std::uint8_t> RandomBytes(std::size_t size, std::uint64_t seed) {
  std::vector<std::uint8_t> bytes(size);
  // mt19937_64's sequence is fixed by the standard: the same bytes on every machine.
  std::mt19937_64 generator(seed);
  // Each word fills eight bytes, lowest first whatever the host's byte order. A size of 10 takes
  // two words and only two bytes of the second, so a shorter result is a prefix of a longer one
  // with the same seed.
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = generator();
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
  }
  return bytes;
}

bool HasUnnamedFiles(const std::filesystem::path& dir) {
  // O_TMPFILE creates a file without a name, which vanishes on close, so the probe leaves nothing
  // in the folder. A missing or unwritable folder also gives false.
  const int fd = ::open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
  // One read of the whole size: a byte-wise stream iterator takes seconds for a movie of 64 MB in
  // the sanitizer build.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return {};
  // Opening with ate puts the position at the end, so tellg gives the size; the seek back must
  // precede the read.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) return {};
  return bytes;
}

std::string ReadFileText(const std::filesystem::path& path) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

namespace {
std::vector<TopAtom> Walk(qt::engine::TopLevelAtomWalk walk) {
  std::vector<TopAtom> out;
  for (qt::engine::TopLevelAtom atom; walk.next(&atom);)
    out.push_back({qt::engine::FourCCText(atom.header.type), atom.offset, atom.size()});
  return out;
}
std::vector<std::string> TypesOf(const std::vector<TopAtom>& atoms) {
  std::vector<std::string> types;
  for (const TopAtom& a : atoms) types.push_back(a.type);
  return types;
}
}  // namespace

std::vector<TopAtom> TopLevelAtoms(const std::filesystem::path& path) {
  qt::engine::File file;
  std::uint64_t size = 0;
  // A file that can't be opened or measured gives an empty list, as one without atoms does.
  if (!qt::engine::File::open(path, qt::engine::File::Mode::read, &file) || !file.size(&size)) return {};
  return Walk(qt::engine::TopLevelAtomWalk(file, size));
}

std::vector<TopAtom> TopLevelAtoms(std::span<const std::uint8_t> bytes) {
  return Walk(qt::engine::TopLevelAtomWalk(bytes));
}

std::vector<std::string> TopLevelTypes(const std::filesystem::path& path) { return TypesOf(TopLevelAtoms(path)); }
std::vector<std::string> TopLevelTypes(std::span<const std::uint8_t> bytes) { return TypesOf(TopLevelAtoms(bytes)); }

CommandResult RunCommand(const std::string& command) {
  CommandResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  std::array<char, 65536> buf{};
  std::size_t n = 0;
  while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) r.out.append(buf.data(), n);
  const int raw = ::pclose(pipe);
  // pclose returns a wait status, not the exit code: a raw 0x300 means exit code 3. A shell that
  // didn't exit normally gives -1.
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return r;
}

std::string ShellQuoted(const std::string& s) {
  std::string q = "'";
  // A single quote can't be escaped inside single quotes, so the string is closed, an escaped
  // quote added and the string reopened: it's becomes 'it'\''s'.
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

std::size_t Occurrences(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  // The search resumes one character after each match, so overlapping ones count: "aa" occurs
  // twice in "aaa".
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

std::string TrimEnd(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' ')) s.pop_back();
  return s;
}

}  // namespace m2dtest
