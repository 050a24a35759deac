// mov2dpx to-movie, run as people run it: movies converted to DPX and rewrapped come back with the
// same video packets, rate and timecode; ffmpeg's own DPX files become movies that ffmpeg decodes
// to the same frames; sequences that cannot become one movie are refused without leaving one.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/cli/convert_process.h"
#include "tests/support/ffmpeg_probes.h"
#include "tests/support/test_files.h"

namespace {

namespace fs = std::filesystem;

// The std::string around the macro makes the first + join strings; two plain literals cannot be
// added.
std::string Fixture(const std::string& name) { return std::string(MOV2DPX_FIXTURE_DIR) + "/" + name + ".mov"; }

// Callers pass names that differ across the tests and their cases, so no case works in another's
// folder.
std::string Scratch(const std::string& name) { return m2dtest::FreshDir("cli_to_movie", name).string(); }

// The exit status is dropped, so callers judge a command by its text alone. Trimming the end lets
// a one-line answer be compared with a literal.
std::string Shell(const std::string& command) { return m2dtest::TrimEnd(m2dtest::RunCommand(command).out); }

// ASSERT_EQ needs a function returning void, and on failure it leaves this helper, not the test
// that called it. The arguments reach a shell as they are, so callers quote paths and escape a
// drop-frame semicolon. With -y, a file already there is replaced, as the refusal case with a
// frame of another size needs.
void Ffmpeg(const std::string& args) {
  ASSERT_EQ(m2dtest::RunCommand("ffmpeg -nostdin -v error -y " + args + " 2>&1").status, 0) << args;
}

// With csv=p=0, ffprobe prints the bare values separated by commas, in its own field order
// whatever order `entries` asks for. Expected literals must follow ffprobe's order.
std::string Probe(const std::string& path, const std::string& entries) {
  return Shell("ffprobe -v error -select_streams v:0 -show_entries " + entries + " -of csv=p=0 " +
               m2dtest::ShellQuoted(path));
}

// The size and MD5 of each decoded frame, in order, in one pixel format for both sides.
std::vector<std::string> DecodedFrames(const std::string& input) {
  std::vector<std::string> out;
  std::string text = m2dtest::RunCommand("ffmpeg -nostdin -v error " + input +
                                         " -map 0:v:0 -pix_fmt gbrp10le -f framemd5 - 2>/dev/null")
                         .out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the end of the text; start then passes the size and
    // the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // framemd5 opens with '#' lines on the stream and its time base, which are not frames.
    if (line.empty() || line[0] == '#') continue;
    // A line reads stream, dts, pts, duration, size, hash. The inner rfind finds the comma before
    // the hash, the outer one the comma before the size, so "0, 0, 0, 1, 15120, <hash>" leaves "
    // 15120, <hash>". The times are cut off, so inputs with different time bases can still compare
    // equal.
    out.push_back(line.substr(line.rfind(',', line.rfind(',') - 1) + 1));
  }
  return out;
}

// What is left in a folder apart from the sequence: a refused rewrap leaves nothing.
std::vector<std::string> Leftovers(const std::string& dir) {
  std::vector<std::string> names;
  // Only the folder's own level is looked at, and names are reported whatever they are, so a
  // temporary file under another name counts as well as the movie itself.
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().extension() != ".dpx" && e.path().filename() != "dpx") names.push_back(e.path().filename());
  return names;
}

// The movie converted into a new folder.
clitest::RunResult Convert(const std::string& movie, const std::string& folder) {
  // Makes missing parents too and accepts a folder that exists. The DPX files take their names
  // from the movie's, which is why the tests below can spell out r10k_24_tc_00005.dpx.
  fs::create_directories(folder);
  return clitest::RunMov2dpx({"-o", folder, movie});
}

// ffmpeg's R10k writer marks its words big-endian (DpxE 1); the same samples marked little-endian.
void MarkLittleEndian(const std::string& path) {
  std::vector<std::uint8_t> bytes = m2dtest::ReadFileBytes(path);
  // The length is given because the literal holds NUL bytes: without it the string would end after
  // "DpxE" and match whatever value follows.
  const std::string big("DpxE\0\0\0\x01", 8);
  auto at = std::search(bytes.begin(), bytes.end(), big.begin(), big.end());
  ASSERT_NE(at, bytes.end());
  // The low byte of the big-endian 32-bit value, turning 1 into 0. Nothing moves, so the movie's
  // offsets stay valid, and the samples are not swapped: they decode to other pixels than before,
  // which is fine where source and rewrapped movie are compared with each other.
  at[7] = 0;
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

// Each source goes to DPX and back, then the two movies are compared: packet hashes for the stored
// bytes, ffprobe's facts for the description, decoded frames for how the bytes are read, and the
// order of the top-level atoms.
TEST(ToMovieCommand, MovieToDpxToMovieKeepsPacketsRateAndTimecode) {
  struct Case {
    const char* name;
    std::string source;  // a fixture's name, or ffmpeg arguments (starting with '-') making the movie
    bool littleEndian;
    bool timecode;  // the source has a timecode track
  };
  // No options: the codec, rate, timecode and extensions all come back from the files' headers.
  const std::string pattern = "-f lavfi -i testsrc2=size=";
  // The drop-frame case crosses a dropped minute: from 00:00:59;00 thirty frames reach ;29, and
  // the next of the 40 is 00:01:00;02. Its backslash keeps the shell from ending the command at
  // the semicolon. The r210 rows are 360 x 4 = 1440 bytes, padded to 1536, a multiple of 256.
  const Case cases[] = {
      {"R10k 24", "r10k_24_tc", false, true},
      {"R10k 29.97 drop-frame", pattern + "64x48:rate=30000/1001 -frames:v 40 -c:v r10k -timecode 00:00:59\\;00", false,
       true},
      {"R10k little-endian", "r10k_24_tc", true, true},
      {"r210, rows padded", pattern + "360x16:rate=25 -frames:v 12 -c:v r210 -timecode 10:00:00:00", false, true},
      {"colour and aspect", "colr_gama_pasp", false, false},
      {"v210, two fields", "interlaced", false, false},
      {"ProRes, frames of their own sizes", "prores_25", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case's index names the folder, as the case names hold spaces and commas. The subtraction
    // needs c to be a reference into the array, not a copy.
    const std::string dir = Scratch("round_trip" + std::to_string(&c - cases));
    const std::string source = dir + "/source.mov";
    if (c.source[0] != '-') {
      fs::copy_file(Fixture(c.source), source);
    } else {
      Ffmpeg(c.source + " " + m2dtest::ShellQuoted(source));
    }
    // Changes the file in place, so it must work on the copy in the scratch folder, never on the
    // fixture, and before the conversion reads it.
    if (c.littleEndian) MarkLittleEndian(source);
    const clitest::RunResult converted = Convert(source, dir + "/dpx");
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;

    const std::string back = dir + "/back.mov";
    const clitest::RunResult rewrapped = clitest::RunMov2dpx({"to-movie", dir + "/dpx", "-o", back});
    ASSERT_EQ(rewrapped.exitStatus, 0) << rewrapped.err;
    // Standard output holds the movie's path and nothing else, so a script can take it as it is.
    EXPECT_EQ(rewrapped.out, back + "\n");

    const std::vector<std::string> packets = m2dtest::PacketHashes(source, "0:v:0");
    // Without this, two empty lists, as from a probe that found nothing, would pass as equal.
    EXPECT_FALSE(packets.empty());
    EXPECT_EQ(m2dtest::PacketHashes(back, "0:v:0"), packets);
    const std::string facts =
        "stream=codec_tag_string,r_frame_rate,color_primaries,color_transfer,field_order,sample_aspect_ratio";
    EXPECT_EQ(Probe(back, facts), Probe(source, facts));
    // Pins down whether the source has a timecode at all, so that the equality below cannot hold
    // by both being empty unless the case says so.
    EXPECT_EQ(m2dtest::ProbeVideoTimecode(source).empty(), !c.timecode);
    EXPECT_EQ(m2dtest::ProbeVideoTimecode(back), m2dtest::ProbeVideoTimecode(source));
    // ffmpeg decodes the rewrapped words in the order the source marked them.
    EXPECT_EQ(DecodedFrames("-i " + m2dtest::ShellQuoted(back)), DecodedFrames("-i " + m2dtest::ShellQuoted(source)));
    // The list is compared whole: moov stands before mdat, and no other top-level atom is left in
    // the file.
    EXPECT_EQ(m2dtest::TopLevelTypes(back), (std::vector<std::string>{"ftyp", "moov", "mdat"}));
  }
}

// Both byte orders of ffmpeg's 10-bit DPX are wrapped and must decode to the frames ffmpeg reads
// from the files directly. The rate is given as an option because these files do not supply one.
TEST(ToMovieCommand, FfmpegDpxFilesBecomeAMovieFfmpegDecodesToTheSameFrames) {
  for (const char* format : {"gbrp10be", "gbrp10le"}) {
    SCOPED_TRACE(format);
    const std::string dir = Scratch(format);
    fs::create_directory(dir + "/dpx");
    Ffmpeg("-f lavfi -i testsrc2=size=70x36:rate=25 -frames:v 10 -pix_fmt " + std::string(format) + " -c:v dpx " +
           m2dtest::ShellQuoted(dir + "/dpx/seq_%04d.dpx"));
    const std::string movie = dir + "/seq.mov";
    const clitest::RunResult r = clitest::RunMov2dpx({"to-movie", dir + "/dpx", "-o", movie, "--rate", "25"});
    ASSERT_EQ(r.exitStatus, 0) << r.err;

    const std::vector<std::string> fromDpx = DecodedFrames("-i " + m2dtest::ShellQuoted(dir + "/dpx/seq_%04d.dpx"));
    // Fixes the count first, so the comparison below cannot pass on two empty lists.
    ASSERT_EQ(fromDpx.size(), 10u);
    EXPECT_EQ(DecodedFrames("-i " + m2dtest::ShellQuoted(movie)), fromDpx);
    EXPECT_EQ(Probe(movie, "stream=codec_tag_string,r_frame_rate,nb_frames"), "R10k,25/1,10");
    EXPECT_TRUE(m2dtest::ProbeVideoTimecode(movie).empty());  // ffmpeg writes no timecode into its DPX files
  }
}

// Each case starts from a good converted sequence, spoils one thing, and expects exit status 1, a
// message naming the cause, nothing on standard output and nothing left beside the sequence.
TEST(ToMovieCommand, SequencesThatCannotBecomeOneMovieAreRefused) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing; what they need
    // comes through the folder's path.
    void (*spoil)(const std::string& dpxDir);
    std::vector<std::string> options;
    const char* message;
  };
  const Case cases[] = {
      {"junk named like a sequence",
       [](const std::string& d) {
         // The whole sequence is replaced by five files of one repeated letter each, 'j' to 'n'.
         // At 4096 bytes they are longer than a DPX header, so it is their content and not their
         // length that is wrong.
         fs::remove_all(d);
         fs::create_directory(d);
         for (int i = 0; i < 5; ++i)
           std::ofstream(d + "/r10k_24_tc_0000" + std::to_string(i) + ".dpx", std::ios::binary)
               << std::string(4096, static_cast<char>('j' + i));
       },
       {},
       "r10k_24_tc_00000.dpx: not a DPX file"},
      {"a gap",
       [](const std::string& d) { fs::remove(d + "/r10k_24_tc_00005.dpx"); },
       {},
       "r10k_24_tc_00005.dpx is missing"},
      {"a frame of another size",
       [](const std::string& d) {
         // -update 1 lets ffmpeg write a single image to a name without a number pattern. The
         // width alone differs from the sequence's 64x48.
         Ffmpeg("-f lavfi -i testsrc2=size=32x48 -frames:v 1 -pix_fmt gbrp10be -c:v dpx -update 1 " +
                m2dtest::ShellQuoted(d + "/r10k_24_tc_00007.dpx"));
       },
       {},
       "r10k_24_tc_00007.dpx: frame size 32x48, the first file's is 64x48"},
      {"a file cut short",
       [](const std::string& d) { fs::resize_file(d + "/r10k_24_tc_00030.dpx", 2048 + 1000); },
       {},
       "r10k_24_tc_00030.dpx: the header gives a file size of"},
      {"a file with bytes after its image",
       [](const std::string& d) {
         const std::string path = d + "/r10k_24_tc_00031.dpx";
         // Appending leaves the header and image as they were; the file is just 8 bytes longer
         // than the size its header gives.
         std::ofstream(path, std::ios::binary | std::ios::app) << "trailing";
       },
       {},
       "r10k_24_tc_00031.dpx: the header gives a file size of"},
      // What stands at a frame number and is no file is named as what it is, at either end too.
      {"a FIFO in the middle",
       [](const std::string& d) {
         // The file must go first, as mkfifo fails on a name that exists. Opening a FIFO to read
         // waits for a writer, so a command that opened it before looking at its type would hang
         // here instead of failing.
         fs::remove(d + "/r10k_24_tc_00005.dpx");
         ::mkfifo((d + "/r10k_24_tc_00005.dpx").c_str(), 0600);
       },
       {},
       "r10k_24_tc_00005.dpx is a FIFO, not a DPX file"},
      {"a folder first",
       [](const std::string& d) {
         // Number 0 is the sequence's first frame, where a reader would look for the facts the
         // other files are compared with.
         fs::remove(d + "/r10k_24_tc_00000.dpx");
         fs::create_directory(d + "/r10k_24_tc_00000.dpx");
       },
       {},
       "r10k_24_tc_00000.dpx is a folder, not a DPX file"},
      {"a link to a device",
       [](const std::string& d) {
         fs::remove(d + "/r10k_24_tc_00003.dpx");
         // The message speaks of a device, not a link: the link is followed and its target judged.
         // The dangling link in the next case has no target and is named as a link.
         fs::create_symlink("/dev/null", d + "/r10k_24_tc_00003.dpx");
       },
       {},
       "r10k_24_tc_00003.dpx is a device, not a DPX file"},
      {"a dangling link past the last",
       [](const std::string& d) { fs::create_symlink(d + "/gone.dpx", d + "/r10k_24_tc_00099.dpx"); },
       {},
       "r10k_24_tc_00099.dpx is a dangling link, not a DPX file"},
      {"no rate (the plain header)",
       [](const std::string& d) {
         // Both conversions name their files after the same fixture, so this one writes over the
         // first; the case rests on the files being replaced by ones with the plain header.
         clitest::RunMov2dpx({"--plain-header", "-o", d, Fixture("r10k_24_tc")});
       },
       {},
       "the header gives no frame rate; say it with --rate"},
      {"a start the rate has no label for",
       [](const std::string&) {},
       {"--timecode", "00:00:00:24"},
       "--timecode: 00:00:00:24 has frame 24"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string dir = Scratch("refused" + std::to_string(&c - cases));
    const clitest::RunResult converted = Convert(Fixture("r10k_24_tc"), dir + "/dpx");
    // The unspoiled conversion has to succeed, or the refusal below would say nothing about the
    // spoiling.
    ASSERT_EQ(converted.exitStatus, 0) << converted.err;
    c.spoil(dir + "/dpx");
    const std::string movie = dir + "/out.mov";
    std::vector<std::string> args = {"to-movie", dir + "/dpx", "-o", movie};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const clitest::RunResult r = clitest::RunMov2dpx(args);
    EXPECT_EQ(r.exitStatus, 1);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(movie));
    // Also catches a partly written movie under some other name, which the check for out.mov would
    // miss.
    EXPECT_TRUE(Leftovers(dir).empty());
  }
}

// With --allow-gaps the missing files become longer frames, not extra packets: the frame before a
// gap lasts until the next file's time. The sequence is given here by its first file instead of
// its folder.
TEST(ToMovieCommand, AllowedGapsHoldTheFrameBefore) {
  const std::string dir = Scratch("gaps");
  ASSERT_EQ(Convert(Fixture("r10k_24_tc"), dir + "/dpx").exitStatus, 0);
  // Pads to the five digits of the file names: 5 gives 000 + 0 + 5, and 20 gives 000 + 20.
  for (int n : {5, 6, 7, 20})
    fs::remove(dir + "/dpx/r10k_24_tc_000" + (n < 10 ? "0" : "") + std::to_string(n) + ".dpx");
  const std::string movie = dir + "/gaps.mov";
  const clitest::RunResult r =
      clitest::RunMov2dpx({"to-movie", dir + "/dpx/r10k_24_tc_00000.dpx", "-o", movie, "--allow-gaps"});
  ASSERT_EQ(r.exitStatus, 0) << r.err;
  // The files after a gap keep their times (file 8 is the sixth packet, at 8/24 s), and the movie
  // still lasts the 48 frames' 2 s.
  const std::string times = Shell("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time -of csv=p=0 " +
                                  m2dtest::ShellQuoted(movie));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < times.size();) {
    std::size_t end = times.find('\n', at);
    // Shell has trimmed the last newline, so the final time ends with the text.
    if (end == std::string::npos) end = times.size();
    lines.push_back(times.substr(at, end - at));
    at = end + 1;
  }
  // 48 files less the 4 removed.
  ASSERT_EQ(lines.size(), 44u);
  // Packet 4 is file 4, held from 4/24 to 8/24 s over files 5 to 7. Files 0 to 4 and 8 to 19 fill
  // packets 0 to 16, so packet 17 is file 21, the one after the second gap.
  EXPECT_NEAR(std::stod(lines[4]), 4.0 / 24, 1e-6);
  EXPECT_NEAR(std::stod(lines[5]), 8.0 / 24, 1e-6);
  EXPECT_NEAR(std::stod(lines[17]), 21.0 / 24, 1e-6);
  EXPECT_NEAR(std::stod(Probe(movie, "stream=duration")), 2.0, 1e-9);
}

// Runs info on a sequence this program wrote, whose headers supply codec, rate and timecode, and
// on one from ffmpeg, where rate and timecode are reported as unknown and none.
TEST(ToMovieCommand, InfoOnADpxSequenceSaysWhatTheMovieWouldBe) {
  const std::string dir = Scratch("info");
  ASSERT_EQ(Convert(Fixture("r10k_24_tc"), dir + "/ours").exitStatus, 0);
  fs::create_directory(dir + "/ffmpeg");
  Ffmpeg("-f lavfi -i testsrc2=size=70x36:rate=25 -frames:v 3 -pix_fmt gbrp10le -c:v dpx " +
         m2dtest::ShellQuoted(dir + "/ffmpeg/le_%02d.dpx"));
  // The byte counts are width x height x 4 x files: 64 x 48 x 4 x 48 = 589824 and 70 x 36 x 4 x 3
  // = 30240. The second input is one file, from which info finds the whole sequence.
  const struct {
    std::string input;
    std::vector<std::string> lines;
  } cases[] = {
      {dir + "/ours",
       {"DPX sequence: r10k_24_tc_%05d.dpx, 48 files", "codec R10k (from the files' header)", "64x48",
        "24.000 fps = 24 (from the header's frame rate)", "timecode: 01:00:00:00",
        "frames: 48, 589824 bytes of image data"}},
      {dir + "/ffmpeg/le_01.dpx",
       {"DPX sequence: le_%02d.dpx, 3 files (le_01.dpx to le_03.dpx)", "codec R10k (little-endian words)", "70x36",
        "rate unknown (to-movie needs --rate)", "timecode: none", "frames: 3, 30240 bytes"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const clitest::RunResult r = clitest::RunMov2dpx({"info", c.input});
    EXPECT_EQ(r.exitStatus, 0) << r.err;
    for (const std::string& line : c.lines) EXPECT_NE(r.out.find(line), std::string::npos) << line << "\n" << r.out;
  }
  // A missing file is reported and info still exits 0, while to-movie refuses the same gap unless
  // told --allow-gaps. The range still runs to 47 although 47 files remain.
  fs::remove(dir + "/ours/r10k_24_tc_00010.dpx");
  const clitest::RunResult gap = clitest::RunMov2dpx({"info", dir + "/ours"});
  EXPECT_EQ(gap.exitStatus, 0) << gap.err;
  EXPECT_NE(gap.out.find("47 files (r10k_24_tc_00000.dpx to r10k_24_tc_00047.dpx, 1 missing"), std::string::npos)
      << gap.out;
}

// What the DPX header cannot say comes back from the first image element's description: the fiel
// of interlaced frames (the field number tells tb from bb no more than bt from tt), and the depth
// of 'raw ' frames (16-bit RGB 5-5-5 and 32-bit ARGB are no DPX form).
TEST(ToMovieCommand, FieldOrdersAndRawDepthsSurviveTheRoundTrip) {
  for (const char* order : {"tt", "bb", "tb", "bt"}) {
    SCOPED_TRACE(order);
    const std::string dir = Scratch(std::string("fiel_") + order);
    const std::string movie = dir + "/fields.mov", back = dir + "/back.mov";
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=30000/1001 -frames:v 2 -c:v r10k -field_order " +
           std::string(order) + " " + m2dtest::ShellQuoted(movie));
    // Makes sure ffmpeg really marked the source with this order; otherwise the comparison after
    // the round trip would prove nothing.
    ASSERT_EQ(Probe(movie, "stream=field_order"), order);
    const clitest::RunResult info = clitest::RunMov2dpx({"info", movie});
    // The letters choose the expected value: tt gives 2/1, tb 2/9, bb 2/6 and bt 2/14. The text
    // stops before the closing bracket, so more may follow the letters.
    EXPECT_NE(info.out.find(std::string("  fields: interlaced, fiel 2/") +
                            (order[0] == 't' ? (order[1] == 't' ? "1 (tt" : "9 (tb") : (order[1] == 'b' ? "6 (bb" : "14 (bt"))),
              std::string::npos)
        << info.out;
    ASSERT_EQ(Convert(movie, dir + "/files").exitStatus, 0);
    const clitest::RunResult r = clitest::RunMov2dpx({"to-movie", dir + "/files", "-o", back});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    EXPECT_EQ(Probe(back, "stream=field_order"), order);
  }
  for (const char* format : {"rgb555be", "argb", "rgb24"}) {
    SCOPED_TRACE(format);
    const std::string dir = Scratch(std::string("raw_") + format);
    const std::string movie = dir + "/raw.mov", back = dir + "/back.mov";
    Ffmpeg("-f lavfi -i testsrc=size=64x48:rate=25 -frames:v 3 -c:v rawvideo -pix_fmt " + std::string(format) + " " +
           m2dtest::ShellQuoted(movie));
    ASSERT_EQ(Probe(movie, "stream=codec_tag_string"), "raw");  // "raw ", its blank trimmed
    ASSERT_EQ(Convert(movie, dir + "/files").exitStatus, 0);
    const clitest::RunResult r = clitest::RunMov2dpx({"to-movie", dir + "/files", "-o", back});
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    // The pixel format shows that the depth and channel layout came back; the decoded frames below
    // show that the bytes are still read the same way.
    EXPECT_EQ(Probe(back, "stream=pix_fmt"), format);
    EXPECT_EQ(DecodedFrames("-i " + m2dtest::ShellQuoted(back)), DecodedFrames("-i " + m2dtest::ShellQuoted(movie)));
  }
}

// Files whose headers name a reel: with a start timecode the movie keeps the reel in its timecode
// track; without one (a movie converted without timecode) the user is told the reel is lost and
// how to keep it.
TEST(ToMovieCommand, AReelWithoutAStartTimecodeIsToldLost) {
  const std::string dir = Scratch("reel");
  // The DPX files go straight into dir, where the movies are written too, so in the second case
  // back.mov from the first already lies beside the sequence.
  ASSERT_EQ(clitest::RunMov2dpx({"-q", "--reel", "A001", "-o", dir, Fixture("r10k_12")}).exitStatus, 0);
  const struct {
    const char* name;
    std::vector<std::string> options;
    bool told;
    // Kept as JSON text, quotes included: a missing reel is the bare word null, a present one is
    // "A001" in quotes.
    std::string reel;  // as info --json reads the movie's
  } cases[] = {
      {"no start", {}, true, "null"},
      {"--timecode", {"--timecode", "01:00:00:00"}, false, "\"A001\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string movie = dir + "/back.mov";
    std::vector<std::string> args = {"to-movie", dir, "-o", movie};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const auto r = clitest::RunMov2dpx(args);
    ASSERT_EQ(r.exitStatus, 0) << r.err;
    const std::string warning = "mov2dpx to-movie: warning: " + dir +
                                "/r10k_12_00000.dpx: the header names the reel A001, which a movie keeps in its "
                                "timecode track; without a start timecode the movie gets none and loses the reel "
                                "(give the first frame's with --timecode HH:MM:SS:FF)\n";
    // Compared whole, not searched: the first case allows no message but this warning, and the
    // second allows none at all.
    EXPECT_EQ(r.err, c.told ? warning : "");
    const auto info = clitest::RunMov2dpx({"info", "--json", movie});
    EXPECT_NE(info.out.find("\"reel\": " + c.reel), std::string::npos) << info.out;
  }
}
