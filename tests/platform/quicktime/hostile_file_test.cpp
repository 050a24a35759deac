// Malformed movie files: each gives exactly the error it is listed with (opening fails, or a sample,
// description or timecode cannot be had; or none, for a legal or tolerable oddity), never a crash,
// hang or runaway allocation. Every case walks everything a caller can reach, with the same walk the
// fuzzer uses.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>

#include "tests/support/hostile_movie.h"
#include "tests/support/movie_walk.h"

namespace fs = std::filesystem;
using hostile::atom;
using hostile::Bytes;
using hostile::HandMovie;

namespace {

std::string scratchDir() {
  const fs::path dir = fs::path(MOV2DPX_BINARY_DIR) / "hostile-tmp";
  fs::create_directories(dir);
  return dir.string();
}

// A second call with the same name overwrites the earlier file, which the truncation tests use to
// keep one scratch file for many cuts.
std::string writeCase(const std::string& name, const Bytes& bytes) {
  const std::string path = scratchDir() + "/" + name + ".mov";
  EXPECT_TRUE(hostile::writeFile(path, bytes));
  // MOV2DPX_DUMP_HOSTILE=DIR keeps a copy of every generated case (to refresh the committed files).
  if (const char* dump = std::getenv("MOV2DPX_DUMP_HOSTILE"); dump && bytes.size() <= 16384)
    hostile::writeFile(std::string(dump) + "/" + name + ".mov", bytes);
  return path;
}

// Works on its own copy and overwrites one big-endian 32-bit field. fieldOffset counts from the
// start of the atom, so 0 is the size field and 8 the first payload byte. No other size or offset
// is adjusted, which leaves exactly one fault in the file. If the atom is not found, the bytes
// come back unchanged and the test is marked as failed.
Bytes patched(Bytes b, const std::vector<std::string>& path, std::size_t fieldOffset, std::uint32_t value, int nth = 0) {
  const auto at = hostile::findAtom(b, path, nth);
  EXPECT_TRUE(at.has_value()) << "no atom " << path.back();
  if (at) hostile::put32At(b, *at + fieldOffset, value);
  return b;
}

const std::vector<std::string> kVideoStbl = {"moov", "trak", "mdia", "minf", "stbl"};
// Gives the path to one table of the video track. A path does not name a track number, so
// findAtom's first match counts, which is the video track because the hand-made movie stores it
// ahead of the timecode track.
std::vector<std::string> videoTable(const std::string& t) {
  auto p = kVideoStbl;
  p.push_back(t);
  return p;
}

struct Case {
  // Serves as the scratch file's name and as the test's name, so it must be unique and made of
  // letters, digits and underscores.
  const char* name;
  // A function rather than the bytes themselves, so that a file is built when its test runs and
  // listing the tests costs nothing.
  std::function<Bytes()> make;
  // The first error the walk meets, as m2dwalk::WalkError::line() writes it ("CALL STATUS TEXT"),
  // or "none".
  const char* error;
};

// The change is made before bytes() lays the file out, so the surrounding atom sizes follow from
// it. This suits faults in a table's contents; faults in an atom's own size are patched in
// afterwards.
Bytes withMovie(const std::function<void(HandMovie&)>& change) {
  HandMovie m;
  change(m);
  return m.bytes();
}

// The standard fixes the sequence of mt19937 for a given seed, so the bytes are the same on every
// platform. The expected errors rely on that, since they quote a size and a type read from this
// noise.
Bytes randomBytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<std::uint8_t>(rng());
  return b;
}

Bytes deepNesting(std::size_t depth) {
  // moov{ mvhd, trak{ trak{ ... } } }: each level one 8-byte header, written outside in (level i
  // spans the headers of every level below it).
  Bytes inner;
  inner.reserve(8 * depth);
  for (std::size_t i = 0; i < depth; ++i) {
    // Sizes shrink inward: with a depth of 100000 the outermost trak claims 800000 bytes and the
    // innermost 8, a bare header. Writing the headers in one pass avoids both recursion here and
    // copying the whole payload once per level.
    hostile::be32(inner, static_cast<std::uint32_t>(8 * (depth - i)));
    inner.insert(inner.end(), {'t', 'r', 'a', 'k'});
  }
  // The movie header goes first, so that opening gets past it and is stopped by the trak.
  Bytes moovPayload = HandMovie::mvhd(600, 600, 2);
  hostile::append(moovPayload, inner);
  Bytes out = atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0});
  hostile::append(out, atom("moov", moovPayload));
  return out;
}

// Built on first use and shared by the parameterized tests and the memory test. Most errors quote
// offsets and sizes of the generated files: the unmodified movie has 1323 bytes, with its
// 1099-byte moov at 224. A change to the layout that HandMovie writes therefore changes many of
// the expected texts.
const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      // Not movies at all.
      {"empty_file", [] { return Bytes{}; }, "NewMovieFromFilePath -2048 file: no movie atom in the file (empty file)"},
      {"not_a_movie", [] { const std::string t = "This is a text file, not a movie.\n"; return Bytes(t.begin(), t.end()); },
       "NewMovieFromFilePath -2048 file: no movie atom in the file (no atom at the start:  is : atom larger than "
       "what contains it (top-level atom at 0, 1416128883 > 34))"},
      {"random_bytes", [] { return randomBytes(4096, 1); },
       "NewMovieFromFilePath -2048 file: no movie atom in the file (no atom at the start: ????: atom larger than "
       "what contains it (top-level atom at 0, 636193864 > 4096))"},
      {"random_after_ftyp",
       [] { Bytes b = atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0}); hostile::append(b, randomBytes(4096, 2)); return b; },
       "NewMovieFromFilePath -2002 ?+?K: atom larger than what contains it (top-level atom at 16, 2819616072 > 4096)"},
      {"mdat_only", [] { return atom("mdat", Bytes(256, 7)); },
       "NewMovieFromFilePath -2048 file: no movie atom in the file"},
      // Truncation.
      {"truncated_in_moov_at_end",
       [] { Bytes b = HandMovie{}.bytes(); b.resize(b.size() - 100); return b; },
       "NewMovieFromFilePath -2002 moov: atom larger than what contains it (top-level atom at 224, 1099 > 999)"},
      {"truncated_in_moov_first",
       [] { HandMovie m; m.moovFirst = true; Bytes b = m.bytes(); b.resize(300); return b; },
       "NewMovieFromFilePath -2002 moov: atom larger than what contains it (top-level atom at 20, 1099 > 280)"},
      {"truncated_in_mdat",
       [] {
         // With moov first the tables survive the cut, so the movie opens and the fault shows on
         // reading. The file keeps 1323 - 88 = 1235 bytes. Sample 1 ends at 1191 and still reads;
         // sample 2 needs 1191 to 1255 and does not fit.
         HandMovie m;
         m.moovFirst = true;
         Bytes b = m.bytes();
         b.resize(b.size() - 4 - 64 - 20);  // cuts the timecode sample, the last frame and part of the second
         return b;
       },
       "GetMediaSample -2046 GetMediaSample: sample 2: sample: sample lies outside its data file (bytes 1191+64 of a "
       "file of 1235)"},
      // Atom sizes.
      {"stts_size_0", [] { return patched(HandMovie{}.bytes(), videoTable("stts"), 0, 0); },
       "NewMovieFromFilePath -2002 stts: size 0 is only allowed for a top-level atom"},
      {"stsz_size_1_short_64bit",
       [] {
         // Size 1: the next 8 bytes (version/flags, constant size) read as a 64-bit size of 0.
         return patched(HandMovie{}.bytes(), videoTable("stsz"), 0, 1);
       },
       "NewMovieFromFilePath -2002 stsz: 64-bit size smaller than its header (0)"},
      {"stsd_size_smaller_than_header", [] { return patched(HandMovie{}.bytes(), videoTable("stsd"), 0, 5); },
       "NewMovieFromFilePath -2002 stsd: atom size smaller than its header (5)"},
      {"moov_larger_than_file",
       [] { Bytes b = HandMovie{}.bytes(); auto at = hostile::findAtom(b, {"moov"}); hostile::put32At(b, *at, hostile::get32At(b, *at) + 1000); return b; },
       "NewMovieFromFilePath -2002 moov: atom larger than what contains it (top-level atom at 224, 2099 > 1099)"},
      {"stsz_past_parent",
       [] { Bytes b = HandMovie{}.bytes(); auto at = hostile::findAtom(b, videoTable("stsz")); hostile::put32At(b, *at, 0x7FFFFFF0); return b; },
       "NewMovieFromFilePath -2002 stsz: atom larger than what contains it (2147483632 > 52)"},
      {"trak_size_huge_64bit",
       [] {
         Bytes b = HandMovie{}.bytes();
         auto at = hostile::findAtom(b, {"moov", "trak"});
         // Rewrite the trak header as a 64-bit size claiming 2^62 bytes, in place of tkhd's first bytes.
         hostile::put32At(b, *at, 1);
         // A 32-bit size of 1 means that the real size follows the type as 64 bits, here
         // 0x40000000 and 0 for the high and low halves. That is 2^62, against the 983 bytes left
         // in moov after its own header and the movie header. A reader that kept only the low half
         // would see a size of 0 instead.
         hostile::put32At(b, *at + 8, 0x40000000);
         hostile::put32At(b, *at + 12, 0);
         return b;
       },
       "NewMovieFromFilePath -2002 trak: atom larger than what contains it (4611686018427387904 > 983)"},
      // Counts larger than their atom.
      {"stsz_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stszCount = 1000; }); },
       "NewMovieFromFilePath -2002 stsz: entry count exceeds the atom (1000 entries, 12 bytes)"},
      {"stts_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.sttsCount = 0x10000000; }); },
       "NewMovieFromFilePath -2002 stts: entry count exceeds the atom (268435456 entries, 8 bytes)"},
      {"ctts_count_exceeds_atom",
       [] { return withMovie([](HandMovie& m) { m.ctts = {{3, 0}}; m.cttsCount = 0x10000000; }); },
       "NewMovieFromFilePath -2002 ctts: entry count exceeds the atom (268435456 entries, 8 bytes)"},
      {"stsc_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stscCount = 0xFFFFFFFF; }); },
       "NewMovieFromFilePath -2002 stsc: entry count exceeds the atom (4294967295 entries, 12 bytes)"},
      {"stco_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stcoCount = 77; }); },
       "NewMovieFromFilePath -2002 stco: entry count exceeds the atom (77 entries, 4 bytes)"},
      {"stsd_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stsdCount = 5; }); },
       "NewMovieFromFilePath -2002 stsd: atom ends before its fields"},
      {"elst_count_exceeds_atom",
       [] { return withMovie([](HandMovie& m) { m.elst = {{75, 0, 0x10000}}; m.elstCount = 0x40000000; }); },
       "NewMovieFromFilePath -2002 elst: entry count exceeds the atom (1073741824 entries)"},
      {"dref_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.drefCount = 1000; }); },
       "NewMovieFromFilePath -2002 dref: entry count exceeds the atom (1000 entries)"},
      {"huge_sample_count_tiny_atom", [] { return withMovie([](HandMovie& m) { m.stszCount = 0x80000000u; }); },
       "NewMovieFromFilePath -2002 stsz: entry count exceeds the atom (2147483648 entries, 12 bytes)"},
      {"huge_sample_count_constant_size",
       [] {
         // A constant sample size needs no table of sizes, so 2^31 samples in a tiny atom are
         // legal, and stts and stsc are set to agree with the count. Opening must succeed. The
         // samples are one byte each from offset 28, so sample 1284 is at 28 + 1283 = 1311, the
         // first byte past the end of the file.
         return withMovie([](HandMovie& m) {
           m.stszConstantSize = 1;
           m.stszCount = 0x80000000u;
           m.stts = {{0x80000000u, 1}};
           m.stsc = {{1, 0x80000000u, 1}};
         });
       },
       "GetMediaSample -2046 GetMediaSample: sample 1284: sample: sample lies outside its data file (bytes 1311+1 of "
       "a file of 1311)"},
      // Tables that disagree.
      {"stts_covers_fewer_samples", [] { return withMovie([](HandMovie& m) { m.stts = {{2, 100}}; }); },
       "NewMovieFromFilePath -2011 stts: sample counts of the tables disagree (trak 1, 2 timed of 3 samples)"},
      {"stsc_stco_disagree", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}}; }); },
       "NewMovieFromFilePath -2011 stsc: sample-to-chunk table disagrees with the chunk offsets (trak 1, 1 of 3 "
       "samples in chunks)"},
      {"stsc_first_chunk_past_chunks", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}, {5, 2, 1}}; }); },
       "NewMovieFromFilePath -2011 stsc: first chunk numbers not increasing from 1 (trak 1, entry 2)"},
      {"stsc_samples_per_chunk_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 0, 1}}; }); },
       "NewMovieFromFilePath -2011 stsc: sample-to-chunk table disagrees with the chunk offsets (trak 1, 0 of 3 "
       "samples in chunks)"},
      {"stsc_first_chunk_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{0, 3, 1}}; }); }, "none"},
      {"stsc_not_increasing", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}, {1, 2, 1}}; m.chunkOffsets = std::vector<std::uint64_t>{8 + 20, 8 + 20 + 64}; }); },
       "NewMovieFromFilePath -2011 stsc: first chunk numbers not increasing from 1 (trak 1, entry 2)"},
      {"stsc_description_index_7", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 3, 7}}; }); },
       "NewMovieFromFilePath -2039 stsc: sample description index out of range (trak 1, 7 of 1)"},
      {"stsc_description_index_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 3, 0}}; }); },
       "NewMovieFromFilePath -2039 stsc: sample description index out of range (trak 1, 0 of 1)"},
      // Sample offsets and sizes.
      {"sample_offset_past_end", [] { return withMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{100000}; }); },
       "GetMediaSample -2046 GetMediaSample: sample 1: sample: sample lies outside its data file (bytes 100000+64 of "
       "a file of 1323)"},
      {"sample_offset_near_4gib", [] { return withMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFF0u}; }); },
       "GetMediaSample -2046 GetMediaSample: sample 1: sample: sample lies outside its data file (bytes "
       "4294967280+64 of a file of 1323)"},
      {"co64_offset_overflows",
       [] { return withMovie([](HandMovie& m) { m.co64 = true; m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFF0ull}; }); },
       "NewMovieFromFilePath -2011 stco: value overflows (trak 1, chunk offset)"},
      {"sample_size_past_end",
       [] {
         Bytes b = HandMovie{}.bytes();
         auto at = hostile::findAtom(b, videoTable("stsz"));
         // Skips the 8-byte header, then 12 bytes of version and flags, constant size and count,
         // then the first sample's size. The new size is over the limit for a single sample, and
         // the expected error shows that this limit is applied before the check against the file's
         // end.
         hostile::put32At(b, *at + 8 + 12 + 4, 0xFFFFFF00u);  // the second sample's size
         return b;
       },
       "GetMediaSample -2011 GetMediaSample: sample 2: stsz: sample larger than allowed (4294967040 bytes, at most "
       "67108864)"},
      {"timecode_sample_past_end", [] { return withMovie([](HandMovie& m) { m.tcSampleOffset = 1u << 20; }); },
       "GetMediaSample -2046 GetMediaSample: sample 1: sample: sample lies outside its data file (bytes 1048576+4 of "
       "a file of 1323)"},
      // Time scales and timecode definitions.
      {"media_time_scale_0", [] { return withMovie([](HandMovie& m) { m.mediaTimeScale = 0; }); },
       "NewMovieFromFilePath -2008 mdhd: time scale of 0"},
      {"movie_time_scale_0", [] { return withMovie([](HandMovie& m) { m.movieTimeScale = 0; }); },
       "NewMovieFromFilePath -2008 mvhd: time scale of 0"},
      {"timecode_time_scale_0", [] { return withMovie([](HandMovie& m) { m.tcTimeScale = 0; }); },
       "NewMovieFromFilePath -2008 mdhd: time scale of 0"},
      {"timecode_frames_0", [] { return withMovie([](HandMovie& m) { m.tcFrames = 0; }); },
       "TCGetTimeCodeAtTime -2041 TCGetTimeCodeAtTime: timecode definition with time scale 2400, frame duration 100, "
       "0 frames a second"},
      {"timecode_frame_duration_0", [] { return withMovie([](HandMovie& m) { m.tcFrameDuration = 0; }); },
       "TCGetTimeCodeAtTime -2041 TCGetTimeCodeAtTime: timecode definition with time scale 2400, frame duration 0, "
       "24 frames a second"},
      {"timecode_start_negative", [] { return withMovie([](HandMovie& m) { m.tcStartFrame = -5; m.tcFlags = 2; }); },
       "none"},
      {"timecode_drop_frame_at_24", [] { return withMovie([](HandMovie& m) { m.tcFlags = 3; m.tcStartFrame = 0x7FFFFFFF; }); },
       "none"},
      {"zero_delta_stts", [] { return withMovie([](HandMovie& m) { m.stts = {{3, 0}}; }); }, "none"},
      // Composition offsets: fewer than the samples, an unknown version, samples shown before the
      // media starts or far after its decode times end.
      {"ctts_covers_fewer_samples", [] { return withMovie([](HandMovie& m) { m.ctts = {{2, 0}}; }); },
       "NewMovieFromFilePath -2011 ctts: sample counts of the tables disagree (trak 1, 2 offset of 3 samples)"},
      {"ctts_version_2", [] { return withMovie([](HandMovie& m) { m.ctts = {{3, 0}}; m.cttsVersion = 2; }); },
       "NewMovieFromFilePath -2002 ctts: unknown version (2)"},
      {"ctts_shown_before_time_0",
       [] { return withMovie([](HandMovie& m) { m.ctts = {{3, -0x7FFFFFFF}}; m.cttsVersion = 1; }); }, "none"},
      {"ctts_largest_unsigned_offsets",
       [] { return withMovie([](HandMovie& m) { m.ctts = {{1, 0xFFFFFFFF}, {2, 0}}; }); }, "none"},
      // Descriptions and extensions.
      {"description_size_past_stsd",
       [] { HandMovie m; Bytes d = m.imageDescription(); hostile::put32At(d, 0, 5000); m.videoDescription = d; return m.bytes(); },
       "NewMovieFromFilePath -2002 stsd: atom larger than what contains it (description 1)"},
      {"description_shorter_than_image_description",
       [] { HandMovie m; Bytes d = m.imageDescription(); d.resize(40); hostile::put32At(d, 0, 40); m.videoDescription = d; return m.bytes(); },
       "GetMediaSampleDescription -2041 GetMediaSampleDescription: stsd: description 1 too small for a vide "
       "description"},
      {"extension_size_past_description",
       [] { return withMovie([](HandMovie& m) { hostile::be32(m.extensions, 100); m.extensions.insert(m.extensions.end(), {'c', 'o', 'l', 'r', 'n', 'c', 'l', 'c'}); }); },
       "none"},
      {"extension_size_0",
       [] { return withMovie([](HandMovie& m) { hostile::be32(m.extensions, 0); m.extensions.insert(m.extensions.end(), {'g', 'a', 'm', 'a', 0, 2, 0, 0}); }); },
       "none"},
      {"extension_colr_short",
       [] { return withMovie([](HandMovie& m) { m.extensions = atom("colr", Bytes{'n', 'c', 'l', 'c', 0}); }); },
       "none"},
      // References.
      {"tref_to_missing_track", [] { return withMovie([](HandMovie& m) { m.trefTrackId = 99; }); }, "none"},
      {"dref_external_missing_file",
       [] {
         // Flags of 0 say that the media is not in this file, so the URL after them is followed;
         // it ends with a zero byte. The movie still opens, because the reference is resolved when
         // a sample is asked for.
         return withMovie([](HandMovie& m) {
           const std::string url = "file:///nonexistent/folder/media.mov";
           Bytes p = hostile::fullAtomHead(0, 0);
           p.insert(p.end(), url.begin(), url.end());
           p.push_back(0);
           m.dataReference = atom("url ", p);
         });
       },
       "GetMediaSample -2000 GetMediaSample: sample 1: dref: data reference cannot be resolved "
       "(/nonexistent/folder/media.mov)"},
      {"dref_alis_garbage",
       [] { return withMovie([](HandMovie& m) { Bytes p = hostile::fullAtomHead(0, 0); hostile::append(p, randomBytes(40, 3)); m.dataReference = atom("alis", p); }); },
       "GetMediaSample -2000 GetMediaSample: sample 1: dref: data reference cannot be resolved (alis entry)"},
      // Edits.
      {"elst_media_time_past_media", [] { return withMovie([](HandMovie& m) { m.elst = {{75, 1000000, 0x10000}}; }); },
       "none"},
      {"elst_media_time_negative", [] { return withMovie([](HandMovie& m) { m.elst = {{75, -7, 0x10000}}; }); },
       "NewMovieFromFilePath -2017 elst: bad edit list (media time -7)"},
      {"elst_duration_huge", [] { return withMovie([](HandMovie& m) { m.elst = {{0xFFFFFFFFu, 0, 0x10000}, {0xFFFFFFFFu, 0, 0x10000}}; }); },
       "none"},
      {"stss_number_past_count", [] { return withMovie([](HandMovie& m) { m.stss = {1, 999999}; }); }, "none"},
      // Nesting.
      // The reader descends only into the atoms it knows at each level, so no depth of nesting makes
      // it recurse: what stops this file is its first trak, which holds a trak and no tkhd.
      {"deep_nesting", [] { return deepNesting(100000); },
       "NewMovieFromFilePath -2002 trak 1: required atom missing (tkhd)"},
  };
  return kCases;
}

class HostileFile : public testing::TestWithParam<Case> {};

// Writes the case to disk, then opens and walks it in this same process. A crash therefore ends
// the whole test program and cannot be mistaken for an expected error.
TEST_P(HostileFile, GivesExactlyItsErrorAndNeverCrashes) {
  const Case& c = GetParam();
  const std::string path = writeCase(c.name, c.make());
  const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(path);
  // The whole line is compared: call, status and text. A case fails if another check catches the
  // fault first, even with the same status, and a tolerated oddity must give "none".
  EXPECT_EQ(r.firstErrorLine(), c.error) << "read " << r.samplesRead << " samples and " << r.timecodesRead
                                         << " timecodes";
  // Checked for the tolerated files as well. Samples without duration or edits of enormous length
  // are where a walk by time could stay in one place and never end.
  EXPECT_TRUE(r.movieWalkMonotonic) << "the movie-time walk went backwards or stood still";
}

// Each row becomes a test of its own, so one case can be picked by name with a filter and a
// failure does not hide the rows after it.
INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The coherent base of every case above opens, reads as written, and ffprobe agrees it is a movie,
// so each failure above comes from its one fault.
TEST(HostileBase, HandMadeMovieIsValid) {
  // Both layouts serve as a base in the table, so both have to be valid.
  for (bool moovFirst : {false, true}) {
    HandMovie m;
    m.moovFirst = moovFirst;
    const std::string path = writeCase(moovFirst ? "base_moov_first" : "base_moov_last", m.bytes());
    const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(path);
    ASSERT_TRUE(r.opened()) << r.openText;
    EXPECT_FALSE(r.anyError());
    EXPECT_EQ(r.tracks, 2);
    EXPECT_EQ(r.samplesRead, 4);  // three frames and the timecode sample
    // As many as there are video frames, although the timecode track has a single sample.
    EXPECT_EQ(r.timecodesRead, 3);

    // The walk's results checked so far are counts. Opening the file again lets the sample bytes
    // be compared with those that were put in.
    qt::OwnedMovie movie;
    ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr);
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
    ASSERT_NE(media, nullptr);
    qt::OwnedHandle data = qt::NewHandle(0);
    for (int i = 0; i < 3; ++i) {
      long size = 0;
      // Each frame lasts 100 units of media time, so the three samples start at 0, 100 and 200.
      ASSERT_EQ(qt::GetMediaSample(media, data.get(), 0, &size, i * 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                qt::noErr);
      EXPECT_EQ(Bytes(data->data(), data->data() + size), m.samples[static_cast<std::size_t>(i)]);
    }
    // -count_packets makes ffprobe read through the packets, so the 3 expected below is what it
    // found and not a number copied from a header. The csv option p=0 leaves out the section name.
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=codec_tag_string,nb_read_packets -of csv=p=0 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    // The result is kept so that the pipe can be closed before the assertion, which returns from
    // the test when it fails.
    const bool got = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    ASSERT_TRUE(got);
    // fgets keeps the line's newline, so the expected text has one too.
    EXPECT_EQ(std::string(line), "r10k,3\n");
  }
}

// Cutting a real ffmpeg file anywhere inside its movie atom never opens as a movie (and never crashes).
TEST(HostileTruncation, EveryCutInsideMoovFailsToOpen) {
  // This fixture has its moov ahead of the media data. A cut inside the atom therefore also
  // removes everything after it, and what is left is the start of a movie with its tables broken
  // off.
  const std::string src = std::string(MOV2DPX_FIXTURE_DIR) + "/faststart.mov";
  const Bytes whole = m2dtest::ReadFileBytes(src);
  ASSERT_FALSE(whole.empty()) << src;
  const auto moovAt = hostile::findAtom(whole, {"moov"});
  ASSERT_TRUE(moovAt.has_value());
  // Takes the 32-bit size field as it stands, which holds as long as the fixture's moov does not
  // use the 64-bit form.
  const std::size_t moovEnd = *moovAt + hostile::get32At(whole, *moovAt);
  // Spreads about 60 cuts evenly over the atom, so the test's length does not grow with the
  // fixture. The minimum of 1 keeps the loop moving if the atom is shorter than 60 bytes.
  const std::size_t step = std::max<std::size_t>(1, (moovEnd - *moovAt) / 60);
  // The first cut leaves a single byte of the atom's size field. The end is excluded because a cut
  // there would keep the whole atom, and such a movie may open.
  for (std::size_t cut = *moovAt + 1; cut < moovEnd; cut += step) {
    const std::string path = writeCase("cut_faststart", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
    const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(path);
    EXPECT_FALSE(r.opened()) << "cut at " << cut << " of moov " << *moovAt << ".." << moovEnd;
  }
}

// A cut inside the media data of a movie whose moov comes last loses the moov: no movie. One whose
// moov comes first opens, and every sample past the cut is an error, every one before it reads.
TEST(HostileTruncation, CutInsideMdat) {
  {
    const Bytes whole = m2dtest::ReadFileBytes(std::string(MOV2DPX_FIXTURE_DIR) + "/r10k_24_tc.mov");
    ASSERT_FALSE(whole.empty());
    const auto mdatAt = hostile::findAtom(whole, {"mdat"});
    ASSERT_TRUE(mdatAt.has_value());
    // Keeps 5000 bytes counted from the start of mdat. The fixture's media data must be longer
    // than that, or the cut would fall behind it and could leave the moov in place.
    const std::string path = writeCase("cut_mdat_moov_last", Bytes(whole.begin(), whole.begin() + static_cast<long>(*mdatAt + 5000)));
    EXPECT_FALSE(m2dwalk::walkMovieFile(path).opened());
  }
  const Bytes whole = m2dtest::ReadFileBytes(std::string(MOV2DPX_FIXTURE_DIR) + "/faststart.mov");
  ASSERT_FALSE(whole.empty());
  // The middle of the file must lie in the media data, so the moov has to take up less than half
  // of it. If it did not, the open just below would fail.
  const std::size_t cut = whole.size() / 2;
  const std::string path = writeCase("cut_mdat_moov_first", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
  qt::OwnedMovie movie;
  ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr) << qt::GetMoviesErrorText();
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
  ASSERT_NE(media, nullptr);
  qt::OwnedHandle data = qt::NewHandle(0);
  // The count comes from the tables in moov, which the cut left whole, so it still includes the
  // samples whose bytes are gone.
  const long count = qt::GetMediaSampleCount(media);
  // There must be room for samples on both sides of the cut.
  ASSERT_GT(count, 2);
  long good = 0, bad = 0;
  for (long n = 1; n <= count; ++n) {
    qt::TimeValue t = -1;
    // GetMediaSample takes a time and not a sample number, so each number is first turned into the
    // time at which that sample starts.
    qt::SampleNumToMediaTime(media, n, &t, nullptr);
    long size = 0;
    const qt::OSErr e = qt::GetMediaSample(media, data.get(), 0, &size, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    if (e == qt::noErr) {
      // The video samples lie in the file in the order they are numbered. Once one reaches past
      // the cut all later ones do too, and a success after a failure would mean that bytes were
      // returned from the wrong place.
      EXPECT_EQ(bad, 0) << "sample " << n << " read after a failed one";
      ++good;
    } else {
      ++bad;
    }
  }
  // Both counts must be above zero. Otherwise the cut missed the samples and the order check in
  // the loop proved nothing.
  EXPECT_GT(good, 0);
  EXPECT_GT(bad, 0);
}

// Opening a file that claims 2^31 samples in a tiny table must fail without a large allocation: the
// child's peak memory stays far below what the claimed table would take.
TEST(HostileAllocation, HugeCountsAllocateNothingLarge) {
  // These cases differ in where the claim is made. In two of them the count does not fit its atom
  // and opening must refuse it; in the constant-size one the count is legal and opening must
  // succeed, still without a table of one entry per sample.
  for (const char* name : {"huge_sample_count_tiny_atom", "huge_sample_count_constant_size", "stts_count_exceeds_atom"}) {
    const auto& all = cases();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Case& c) { return std::string(c.name) == name; });
    // Catches a case that was renamed in the table before the iterator is used.
    ASSERT_NE(it, all.end());
    const std::string path = writeCase(name, it->make());
    // Peak memory belongs to a process and never goes down, so each open gets a child of its own.
    // Measured in this process, the figure would include whatever earlier tests had used.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qt::OwnedMovie movie;
      (void)qt::NewMovieFromFilePath(path, &movie);
      // _exit leaves at once, without running exit handlers or flushing the output buffers copied
      // from the parent, which would print test output twice. It also keeps the child from going
      // on with the loop.
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, where a total over all children would mix in the
    // earlier cases.
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    // False when a signal ended the child, as after a crash. The child's exit code is 0 whether or
    // not the movie opened, so only its survival is tested here.
    EXPECT_TRUE(WIFEXITED(status)) << name << ": the open died";
    // ru_maxrss is in KiB; the sanitizer runtime itself takes tens of MiB.
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << name << ": peak " << usage.ru_maxrss / 1024 << " MiB";
  }
}

// Every committed regression file (fuzzer findings and hand-made faults) gives exactly the error
// listed for it in hostile/EXPECTED, a line "NAME ERROR" with ERROR as in the cases above.
TEST(HostileCommitted, EachFileGivesItsExpectedError) {
  const fs::path dir = fs::path(MOV2DPX_SOURCE_DIR) / "tests/platform/quicktime/hostile";
  std::ifstream manifest(dir / "EXPECTED");
  ASSERT_TRUE(manifest) << "missing " << (dir / "EXPECTED");
  std::map<std::string, std::string> expected;
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line.starts_with("#")) continue;
    const std::size_t nameEnd = line.find_first_of(" \t");
    // The name ends at the first blank and the error starts at the next character that is not one,
    // so the blanks inside the error are kept. On a line with a name alone both searches find
    // nothing, and the assertion below stops the test.
    const std::size_t errorStart = line.find_first_not_of(" \t", nameEnd);
    ASSERT_NE(errorStart, std::string::npos) << "a line without its error: " << line;
    expected[line.substr(0, nameEnd)] = line.substr(errorStart);
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file == "EXPECTED") continue;
    ++files;
    // Has to come before expected[file]: looking up an unknown name that way would add an empty
    // entry and upset the comparison of sizes at the end.
    ASSERT_TRUE(expected.count(file)) << file << " has no line in EXPECTED";
    EXPECT_EQ(m2dwalk::walkMovieFile(entry.path().string()).firstErrorLine(), expected[file]) << file;
  }
  // An empty directory with an empty list would otherwise pass, since 0 equals 0.
  EXPECT_GT(files, 0);
  // Every file was found in the list above, so equal counts mean that every line also has its
  // file.
  EXPECT_EQ(static_cast<std::size_t>(files), expected.size()) << "EXPECTED lists a file that is not there";
}

}  // namespace
