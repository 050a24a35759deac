// What mov2dpx says when it cannot do its work, each from a real condition: a missing movie, a path
// through a file, an output "folder" that is a file, a full disk (a 4 MiB tmpfs), a read-only
// file system and permissions that forbid it. Every failure names the path and the system's reason,
// once. The mounts live in a mount namespace of the command's own, so they vanish with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
using m2dtest::ShellQuoted;

namespace {

struct Outcome {
  int exitStatus = -1;
  std::string err;
};

// Runs `mov2dpx ARGS` through the shell after `setup` (commands such as mounts), in a mount
// namespace of its own; as someone without privileges when asked. Standard output is dropped.
Outcome RunIsolated(const std::string& exe, const std::string& setup, const std::string& args, bool unprivileged) {
  const bool root = ::geteuid() == 0;
  // Root needs no user namespace; anyone else maps themself to root inside one to mount.
  const std::string unshare = root ? "unshare -m --propagation private" : "unshare -r -m --propagation private";
  // Root passes every permission check, so the run that must meet one drops to nobody.
  const std::string drop = unprivileged && root ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
  const std::string script = (setup.empty() ? "" : setup + " && ") + drop + ShellQuoted(exe) + " " + args + " 2>&1 >/dev/null; echo \"exit $?\"";
  const auto r = m2dtest::RunCommand(unshare + " sh -c " + ShellQuoted(script));
  Outcome o;
  const auto at = r.out.rfind("exit ");
  if (at == std::string::npos) return o;
  o.exitStatus = std::stoi(r.out.substr(at + 5));
  o.err = r.out.substr(0, at);
  return o;
}

}  // namespace

TEST(ErrorMessages, EachFailureNamesThePathAndTheSystemsReasonOnce) {
  // Nobody must reach the program and the folders: both live in a folder open to all.
  const m2dtest::OpenScratchDir scratch("cli-errors");
  const fs::path dir = scratch.path() / "table";
  fs::create_directory(dir);
  fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                           fs::perms::others_exec);
  const std::string exe = scratch.copyProgram(clitest::Mov2dpxPath()).string();
  // Eight frames of 1 MiB: four do not fit into 4 MiB.
  m2dtest::VideoShape shape;
  shape.width = 512;
  shape.height = 512;
  shape.durations.assign(8, 100);
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const std::string movie = (dir / "a.mov").string();
  ASSERT_EQ(b.write(movie), qt::noErr) << b.firstError();
  fs::permissions(movie,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  const std::string secret = (dir / "secret.mov").string();
  fs::copy_file(movie, secret);
  fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  { std::ofstream(dir / "file") << "a plain file"; }
  // Eight files of exactly one page (16x32 r10k behind the header) fill a disk of eight pages: the
  // manifest is the write that meets the full disk.
  const std::string small = m2dtest::writeVideoMovie((dir / "small.mov").string(), 8, 16, 32);
  // A codec no decoder reads, for --decode.
  m2dtest::MovieBuilder unknown;
  m2dtest::VideoShape unknownShape;
  unknownShape.codec = qt::FOUR_CHAR_CODE("zzzz");
  unknown.addVideo(unknownShape);
  const std::string zzzz = (dir / "zzzz.mov").string();
  ASSERT_EQ(unknown.write(zzzz), qt::noErr) << unknown.firstError();
#ifdef MOV2DPX_WITH_DECODERS
  const int refusedDecode = 1;  // the movie fails, with the decoders' reason
  // The copy of the program finds its decoders beside it, as in the build.
  scratch.copyProgram(fs::path(clitest::Mov2dpxPath()).parent_path() / "libmov2dpx_ffmpeg.so");
#else
  const int refusedDecode = 2;  // a usage error: there are no decoders at all
#endif
  for (const char* name : {"full", "ro", "closed", "shut", "exact"}) fs::create_directory(dir / name);
  fs::permissions(dir / "closed", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                      fs::perms::others_read | fs::perms::others_exec);  // nobody may not write
  fs::permissions(dir / "shut", fs::perms::owner_all);                                   // nobody may not list
  fs::copy_file(movie, dir / "shut" / "b.mov");

  const std::string D = dir.string();
  const std::string q = ShellQuoted(movie);
  ASSERT_EQ(
      m2dtest::RunCommand("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=64x48:d=0.2 -c:v mpeg2video -f mxf " +
                          ShellQuoted(D + "/card.mxf"))
          .status,
      0);
  const std::string full = "mount -t tmpfs -o size=4m tmpfs " + ShellQuoted(D + "/full");
  const std::string ro = "mount -t tmpfs -o ro,size=1m tmpfs " + ShellQuoted(D + "/ro");
  const std::string exact = "mount -t tmpfs -o size=32k tmpfs " + ShellQuoted(D + "/exact");
  const struct {
    const char* condition;
    std::string setup;
    std::string args;
    bool unprivileged;
    int exitStatus;
    std::string says;  // found once
  } cases[] = {
      {"missing movie", "", ShellQuoted(D + "/missing.mov"), false, 1,
       D + "/missing.mov: failed: No such file or directory\n"},
      {"movie under a file", "", ShellQuoted(D + "/file/a.mov"), false, 1,
       D + "/file/a.mov: failed: Not a directory\n"},
      {"-o FILE", "", "-o " + ShellQuoted(D + "/file") + " " + q, false, 2,
       "output folder '" + D + "/file': Not a directory\n"},
      {"-o under a file", "", "-o " + ShellQuoted(D + "/file/sub") + " " + q, false, 2,
       "output folder '" + D + "/file/sub': Not a directory\n"},
      {"-o missing, read-only file system", ro, "-o " + ShellQuoted(D + "/ro/new/deeper") + " " + q, false, 1,
       "cannot make output folder '" + D + "/ro/new/deeper': Read-only file system\n"},
      {"-o missing, not allowed", "", "-o " + ShellQuoted(D + "/closed/new") + " " + q, true, 1,
       "cannot make output folder '" + D + "/closed/new': Permission denied\n"},
      // One writer, so that the frame that meets the full disk is certain; with four, whichever
      // meets it first is told, once, and the others in hand pass unnoticed.
      {"full disk", full, "-j 1 -o " + ShellQuoted(D + "/full") + " " + q, false, 1,
       "a.mov: failed after 3 of 8 frames written: could not create " + D +
           "/full/a_00003.dpx for frame 3: No space left on device\n"},
      {"full disk, four writers", full, "-j 4 -o " + ShellQuoted(D + "/full") + " " + q, false, 1,
       ": No space left on device\n"},
      // A frame failed: the movie's result tells it; where the sums of the files written went is
      // told too.
      {"full disk, with a manifest", full, "--checksum md5 -j 1 -o " + ShellQuoted(D + "/full") + " " + q, false, 1,
       "Warning: " + movie + ": the checksums of the 3 files written are in " + D + "/full/a.md5.partial"},
      {"manifest on a full disk", exact, "--checksum md5 -o " + ShellQuoted(D + "/exact") + " " + ShellQuoted(small),
       false, 1, "could not write the checksum manifest " + D + "/exact/small.md5: No space left on device\n"},
      {"read-only file system", ro, "-o " + ShellQuoted(D + "/ro") + " " + q, false, 1,
       "a.mov: failed: could not create " + D + "/ro/a_00000.dpx for frame 0: Read-only file system\n"},
      {"read-only, subfolder", ro, "-s -o " + ShellQuoted(D + "/ro") + " " + q, false, 1,
       "a.mov: failed: could not create folder " + D + "/ro/a_: Read-only file system\n"},
      {"folder not writable", "", "-o " + ShellQuoted(D + "/closed") + " " + q, true, 1,
       "a.mov: failed: could not create " + D + "/closed/a_00000.dpx for frame 0: Permission denied\n"},
      {"movie not readable", "", ShellQuoted(secret), true, 1, "secret.mov: failed: Permission denied\n"},
      {"folder not listable", "", ShellQuoted(D + "/shut"), true, 1,
       "could not list folder " + D + "/shut: Permission denied\n"},
      // The reason once, with the movie, and not again in a log line of its own.
      {"--decode of a codec without a decoder", "", "--decode -o " + ShellQuoted(D + "/decoded") + " " +
       ShellQuoted(zzzz), false, refusedDecode,
       refusedDecode == 1 ? std::string("no decoder for codec 'zzzz'")
                          : std::string("--decode: this mov2dpx was built without decoders")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(quiet ? "-q" : "");
      const Outcome r = RunIsolated(exe, c.setup, (quiet ? "-q " : "") + c.args, c.unprivileged);
      EXPECT_EQ(r.exitStatus, c.exitStatus) << r.err;
      EXPECT_EQ(m2dtest::Occurrences(r.err, c.says), 1u) << r.err;
      EXPECT_EQ(m2dtest::Occurrences(r.err, "Error: could not create"), 0u) << r.err;
      EXPECT_EQ(m2dtest::Occurrences(r.err, "not a movie"), 0u) << r.err;
    }
  }
  // Another kind of file is named as what it is, not by an atom that could not be parsed.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{D + "/card.mxf"}, std::vector<std::string>{"info", D + "/card.mxf"}}) {
    const auto r = clitest::RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(m2dtest::Occurrences(r.err, D + "/card.mxf: file: no movie atom in the file (an MXF file, not a QuickTime movie)"), 1u)
        << r.err;
  }
  // Nothing stayed mounted: the folders are as empty as they were made.
  EXPECT_TRUE(fs::is_empty(dir / "full"));
  EXPECT_TRUE(fs::is_empty(dir / "ro"));
  EXPECT_TRUE(fs::is_empty(dir / "exact"));
}

// to-movie and add-timecode on a full disk and a read-only file system: the path and the system's
// words, never a bare status number.
TEST(ErrorMessages, WritingAMovieNamesThePathAndTheSystemsReason) {
  const fs::path dir = m2dtest::FreshDir("cli_errors", "movies");
  // 24 frames of 256 KiB: more than the 1 MiB disk holds.
  m2dtest::VideoShape shape;
  shape.width = 256;
  shape.height = 256;
  shape.durations.assign(24, 100);
  m2dtest::MovieBuilder b;
  b.addVideo(shape);
  const std::string movie = (dir / "a.mov").string();
  ASSERT_EQ(b.write(movie), qt::noErr) << b.firstError();
  const auto converted = clitest::RunMov2dpx({"-q", "-o", (dir / "dpx").string(), movie});
  ASSERT_EQ(converted.exitStatus, 0) << converted.err;
  for (const char* name : {"full", "ro"}) fs::create_directory(dir / name);

  const std::string D = dir.string();
  const std::string q = ShellQuoted(movie), seq = ShellQuoted(D + "/dpx");
  const std::string full = "mount -t tmpfs -o size=1m tmpfs " + ShellQuoted(D + "/full");
  const std::string ro = "mount -t tmpfs -o ro,size=1m tmpfs " + ShellQuoted(D + "/ro");
  // The movie inside a file system that is then made read-only, for --in-place.
  const std::string roWithMovie = "mount -t tmpfs -o size=8m tmpfs " + ShellQuoted(D + "/ro") + " && cp " + q + " " +
                                  ShellQuoted(D + "/ro/a.mov") + " && mount -o remount,ro " + ShellQuoted(D + "/ro");
  const struct {
    const char* condition;
    std::string setup;
    std::string args;
    std::string says;
  } cases[] = {
      {"to-movie, full disk", full, "to-movie " + seq + " -o " + ShellQuoted(D + "/full/b.mov"),
       "mov2dpx to-movie: could not write the movie: " + D + "/full/b.mov: disk full (No space left on device)\n"},
      {"to-movie, read-only", ro, "to-movie " + seq + " -o " + ShellQuoted(D + "/ro/b.mov"),
       "mov2dpx to-movie: could not write the movie: " + D +
           "/ro/b.mov: file cannot be written (Read-only file system)\n"},
      {"add-timecode --flatten, full disk", full, "add-timecode " + q + " --flatten " + ShellQuoted(D + "/full/b.mov"),
       "mov2dpx: " + D + "/full/b.mov: could not write the movie: disk full (No space left on device)\n"},
      {"add-timecode --save, read-only", ro, "add-timecode " + q + " --save " + ShellQuoted(D + "/ro/b.mov"),
       "mov2dpx: " + D + "/ro/b.mov: could not write the movie: file cannot be written (Read-only file system)\n"},
      {"add-timecode --in-place, read-only", roWithMovie,
       "add-timecode " + ShellQuoted(D + "/ro/a.mov") + " --in-place",
       "mov2dpx: " + D + "/ro/a.mov: could not write the movie: file cannot be written (Read-only file system)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.condition);
    const Outcome r = RunIsolated(clitest::Mov2dpxPath(), c.setup, c.args, false);
    EXPECT_EQ(r.exitStatus, 1) << r.err;
    EXPECT_EQ(m2dtest::Occurrences(r.err, c.says), 1u) << r.err;
    EXPECT_EQ(m2dtest::Occurrences(r.err, "status "), 0u) << r.err;
  }
  EXPECT_TRUE(fs::is_empty(dir / "full"));
  EXPECT_TRUE(fs::is_empty(dir / "ro"));
}
