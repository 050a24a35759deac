// The whole-file writer: what it puts under the name is exactly what was appended, and nothing at
// all (not even a temporary file) when it is abandoned or fails part way; the same with an unnamed
// temporary file (linked under a free name, or renamed over a file there) as with a hidden name.
#include "platform/foundation/whole_file_writer.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The values wrap after 255, so any length works: five bytes from 254 are 254, 255, 0, 1, 2.
Bytes Counting(std::size_t n, std::uint8_t from) {
  Bytes b(n);
  std::iota(b.begin(), b.end(), from);
  return b;
}

// The stream is a temporary, closed at the end of the statement, so the bytes can be read back as
// soon as this returns.
void WriteFile(const fs::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Sorted because a directory is listed in no set order. Names with a leading dot are listed too,
// so a hidden temporary file left behind shows up in every comparison made with this.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}


constexpr ns::Staging kStagings[] = {ns::Staging::unnamedWherePossible, ns::Staging::hiddenName};

// Also used inside file and folder names, so the text must stay free of slashes and differ for
// each staging.
const char* NameOf(ns::Staging staging) {
  return staging == ns::Staging::hiddenName ? "hidden name" : "unnamed where possible";
}

// How a writer opened with `staging` in `dir` must stage its file.
void ExpectStaged(const ns::WholeFileWriter& w, ns::Staging staging, const fs::path& dir) {
  // Asking for an unnamed file is a wish: where the folder's file system has none, the writer must
  // fall back to a hidden name, and the checks below follow it.
  if (staging == ns::Staging::unnamedWherePossible && m2dtest::HasUnnamedFiles(dir)) {
    EXPECT_TRUE(w.isUnnamed());
    EXPECT_TRUE(w.temporaryPath().empty());
  } else {
    EXPECT_FALSE(w.isUnnamed());
    // The temporary file has to be in the target's own folder, since a rename cannot cross file
    // systems.
    EXPECT_EQ(fs::path(w.temporaryPath()).parent_path(), dir);
    EXPECT_EQ(fs::path(w.temporaryPath()).filename().string().front(), '.') << "not hidden";
  }
}

TEST(WholeFileWriter, PutsExactlyWhatWasAppendedUnderTheNameOnlyAtCommit) {
  const fs::path dir = m2dtest::FreshDir("whole_file_writer", "appends");
  const fs::path source = dir / "source.bin";
  const Bytes sourceBytes = m2dtest::RandomBytes(3 << 20, 7);
  WriteFile(source, sourceBytes);
  const int sourceFd = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(sourceFd, 0);

  // Every name the folder may hold at the end. The list grows by one per target, so a leftover
  // temporary file makes the last comparison fail.
  std::vector<std::string> written{"source.bin"};
  for (const ns::Staging staging : kStagings)
    for (const ns::Durability durability : {ns::Durability::none, ns::Durability::syncFileAndFolder}) {
      // Two stagings and two durabilities give four different names, so each commit here meets a
      // free name; replacing a file is tested separately.
      const fs::path target =
          dir / ((durability == ns::Durability::none ? "plain " : "synced ") + std::string(NameOf(staging)) + ".bin");
      SCOPED_TRACE(target.filename());
      written.push_back(target.filename());
      const Bytes head = Counting(100, 1);
      const Bytes empty;
      // More pieces than one gathered write takes.
      std::vector<Bytes> many(IOV_MAX + 5);
      // Pieces of 1, 2 and 3 bytes in turn: {0}, {1, 2}, {2, 3, 4}, {3} and so on. With uneven
      // lengths, a write that resumes at the wrong piece or offset shifts the bytes after it.
      for (std::size_t i = 0; i < many.size(); ++i) many[i] = Counting(1 + i % 3, static_cast<std::uint8_t>(i));
      std::vector<std::span<const std::uint8_t>> manySpans(many.begin(), many.end());
      // The empty piece in the middle must add nothing and must not end the write early: 200 bytes
      // in all.
      const std::span<const std::uint8_t> firstPieces[] = {head, empty, head};

      ns::WholeFileWriter w;
      ASSERT_TRUE(w.open(target.string(), {.permissions = std::nullopt, .durability = durability, .staging = staging}));
      ExpectStaged(w, staging, dir);
      ASSERT_TRUE(w.append(firstPieces));
      // A range from inside the source, leaving out 12345 bytes at the front and 10 at the end:
      // 3145728 - 12355 = 3133373 bytes. A copy that starts at 0 or runs to the end of the source
      // would show.
      ASSERT_TRUE(w.appendCopy(sourceFd, 12345, sourceBytes.size() - 12345 - 10));
      ASSERT_TRUE(w.append(manySpans));
      ASSERT_TRUE(w.append(head));

      // Built in the order of the four appends above; the two must be changed together.
      Bytes expected = head;
      expected.insert(expected.end(), head.begin(), head.end());
      expected.insert(expected.end(), sourceBytes.begin() + 12345, sourceBytes.end() - 10);
      for (const Bytes& m : many) expected.insert(expected.end(), m.begin(), m.end());
      expected.insert(expected.end(), head.begin(), head.end());
      EXPECT_EQ(w.size(), expected.size());
      EXPECT_FALSE(fs::exists(target)) << "visible before the commit";

      ASSERT_TRUE(w.commit());
      EXPECT_EQ(m2dtest::ReadFileBytes(target), expected);
      EXPECT_FALSE(w.isOpen());
    }
  ::close(sourceFd);
  std::sort(written.begin(), written.end());
  EXPECT_EQ(Names(dir), written);
}

TEST(WholeFileWriter, ReplacesAFileOnlyWhenCommitted) {
  for (const ns::Staging staging : kStagings) {
    SCOPED_TRACE(NameOf(staging));
    const fs::path dir = m2dtest::FreshDir("whole_file_writer", std::string("replaces ") + NameOf(staging));
    const fs::path target = dir / "frame.dpx";
    const Bytes old = Counting(10, 0);
    const Bytes fresh = Counting(20, 50);
    WriteFile(target, old);
    // Kept for its inode number, to tell a replaced file from one rewritten in place.
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);
    {
      // Both ways to give up are tried: an explicit abandon, and a destructor that runs with the
      // file still open. Neither may touch the old bytes.
      ns::WholeFileWriter abandoned;
      ASSERT_TRUE(abandoned.open(target.string(), {.staging = staging}));
      ASSERT_TRUE(abandoned.append(fresh));
      abandoned.abandon();
      ns::WholeFileWriter dropped;
      ASSERT_TRUE(dropped.open(target.string(), {.staging = staging}));
      ExpectStaged(dropped, staging, dir);
      ASSERT_TRUE(dropped.append(fresh));
    }  // destroyed uncommitted
    EXPECT_EQ(m2dtest::ReadFileBytes(target), old);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"frame.dpx"});

    // Replaced in one step: the name holds a new file (another inode), the old one is gone whole.
    const std::span<const std::uint8_t> pieces[] = {fresh};
    ASSERT_TRUE(ns::WriteWholeFile(target.string(), pieces, {.permissions = 0640, .staging = staging}));
    EXPECT_EQ(m2dtest::ReadFileBytes(target), fresh);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_NE(st.st_ino, before.st_ino);
    // One link means that no temporary name still points to the new file.
    EXPECT_EQ(st.st_nlink, 1u);
    // The mask can be read only by setting it, so it is set to 0 and put back at once. The
    // permissions asked for are still cut by it: 0640 stays 0640 under 022 but becomes 0600 under
    // 077.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(st.st_mode & 0777, 0640 & ~mask);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"frame.dpx"});

    // And once more over the new one, synced.
    ASSERT_TRUE(ns::WriteWholeFile(target.string(), pieces,
                                   {.durability = ns::Durability::syncFileAndFolder, .staging = staging}));
    EXPECT_EQ(m2dtest::ReadFileBytes(target), fresh);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"frame.dpx"});
  }
}

TEST(WholeFileWriter, AFailureLeavesTheNameAsItWasAndNoTemporaryFile) {
  for (const ns::Staging staging : kStagings) {
    SCOPED_TRACE(NameOf(staging));
    const ns::WholeFileOptions options{.staging = staging};
    const fs::path dir = m2dtest::FreshDir("whole_file_writer", std::string("failures ") + NameOf(staging));
    const fs::path target = dir / "movie.mov";
    const Bytes old = Counting(10, 0);
    WriteFile(target, old);

    // No folder to write in.
    ns::WholeFileWriter none;
    EXPECT_FALSE(none.open((dir / "missing" / "movie.mov").string(), options));
    EXPECT_EQ(errno, ENOENT);

    // A copy whose source ends before the bytes asked for spoils the file.
    const fs::path shortSource = dir / "short.bin";
    WriteFile(shortSource, Counting(100, 0));
    const int fd = ::open(shortSource.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ns::WholeFileWriter cut;
    ASSERT_TRUE(cut.open(target.string(), options));
    // From offset 50 a source of 100 bytes has 50 left, half of what is asked for.
    EXPECT_FALSE(cut.appendCopy(fd, 50, 100));
    EXPECT_EQ(errno, ENODATA);
    // The failure must stick. This append would work by itself, but accepting it, or the commit
    // after it, would publish a file with bytes missing in the middle.
    EXPECT_FALSE(cut.append(Counting(5, 0))) << "appends after a failure";
    EXPECT_FALSE(cut.commit());
    ::close(fd);
    EXPECT_EQ(m2dtest::ReadFileBytes(target), old);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"movie.mov", "short.bin"}));

    // A write the file system refuses part way (here: past the process's file size limit, in a
    // child so that the limit stays there).
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // By default this signal kills the process at the limit; ignored, it lets the write fail
      // with EFBIG, which the writer can report.
      std::signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{1000, 1000};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      ns::WholeFileWriter big;
      const bool opened = big.open(target.string(), options);
      // The first 600 bytes fit under the limit of 1000; the second 600 would end at 1200, so that
      // append has room for 400 and must fail.
      const bool appended = big.append(Counting(600, 0)) && big.append(Counting(600, 0));
      // Read before the commit, which may change errno.
      const bool tooBig = errno == EFBIG;
      const bool committed = big.commit();
      ::_exit(opened && !appended && tooBig && !committed ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write past the limit did not fail cleanly";
    EXPECT_EQ(m2dtest::ReadFileBytes(target), old);
    // The child leaves through _exit, which runs no destructors, so a hidden temporary file must
    // already have been removed by the failed append or commit.
    EXPECT_EQ(Names(dir), (std::vector<std::string>{"movie.mov", "short.bin"}));
  }
}

TEST(WholeFileWriter, AFolderRemovedBeforeTheCommitFailsItAndLeavesNothing) {
  for (const ns::Staging staging : kStagings) {
    SCOPED_TRACE(NameOf(staging));
    const fs::path parent = m2dtest::FreshDir("whole_file_writer", std::string("folder gone ") + NameOf(staging));
    const fs::path dir = parent / "frames";
    fs::create_directory(dir);
    ns::WholeFileWriter w;
    // Opened while the folder still exists, so the failure comes at the commit, when the file
    // needs its name.
    ASSERT_TRUE(w.open((dir / "frame.dpx").string(), {.staging = staging}));
    ASSERT_TRUE(w.append(Counting(100, 0)));
    // An unnamed file is no entry: the folder is empty and goes at once.
    fs::remove_all(dir);
    EXPECT_FALSE(w.commit());
    EXPECT_EQ(errno, ENOENT);
    // A failed commit ends the writer as well; it does not stay open for another try.
    EXPECT_FALSE(w.isOpen());
    // The commit must neither make the folder again nor leave its file in the parent.
    EXPECT_TRUE(Names(parent).empty());
  }
}

TEST(WholeFileWriter, AWriterKilledBeforeItsCommitLeavesTheNameAsItWas) {
  for (const ns::Staging staging : kStagings) {
    SCOPED_TRACE(NameOf(staging));
    const fs::path dir = m2dtest::FreshDir("whole_file_writer", std::string("killed ") + NameOf(staging));
    const fs::path target = dir / "frame.dpx";
    const Bytes old = Counting(10, 0);
    WriteFile(target, old);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ns::WholeFileWriter w;
      // Exit code 1 marks a failure before the kill, so the parent can tell it from the death by
      // SIGKILL it expects. That signal cannot be caught, so no cleanup code of the writer runs.
      if (!w.open(target.string(), {.staging = staging}) || !w.append(Counting(5000, 1))) ::_exit(1);
      ::raise(SIGKILL);
      ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the writer did not get as far as its commit";
    EXPECT_EQ(m2dtest::ReadFileBytes(target), old);
    std::vector<std::string> names = Names(dir);
    if (staging == ns::Staging::unnamedWherePossible && m2dtest::HasUnnamedFiles(dir)) {
      // Nothing at all is left of an unnamed file.
      EXPECT_EQ(names, std::vector<std::string>{"frame.dpx"});
    } else {
      // A hidden name is left behind, and nothing else.
      ASSERT_EQ(names.size(), 2u);
      // The dot sorts before letters, so the hidden name comes first. The size was asserted above
      // because both elements are read here.
      EXPECT_EQ(names[0].front(), '.');
      EXPECT_EQ(names[1], "frame.dpx");
    }
  }
}

}  // namespace
