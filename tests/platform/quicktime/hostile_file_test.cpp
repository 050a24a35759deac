// Malformed movie files: each must give an error status (opening fails, or a sample, description or
// timecode cannot be had), never a crash, hang or runaway allocation. Every case walks everything a
// caller can reach, with the same walk the fuzzer uses.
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

std::string writeCase(const std::string& name, const Bytes& bytes) {
  const std::string path = scratchDir() + "/" + name + ".mov";
  EXPECT_TRUE(hostile::writeFile(path, bytes));
  // MOV2DPX_DUMP_HOSTILE=DIR keeps a copy of every generated case (to refresh the committed files).
  if (const char* dump = std::getenv("MOV2DPX_DUMP_HOSTILE"); dump && bytes.size() <= 16384)
    hostile::writeFile(std::string(dump) + "/" + name + ".mov", bytes);
  return path;
}

Bytes patched(Bytes b, const std::vector<std::string>& path, std::size_t fieldOffset, std::uint32_t value, int nth = 0) {
  const auto at = hostile::findAtom(b, path, nth);
  EXPECT_TRUE(at.has_value()) << "no atom " << path.back();
  if (at) hostile::put32At(b, *at + fieldOffset, value);
  return b;
}

const std::vector<std::string> kVideoStbl = {"moov", "trak", "mdia", "minf", "stbl"};
std::vector<std::string> videoTable(const std::string& t) {
  auto p = kVideoStbl;
  p.push_back(t);
  return p;
}

enum class Expect {
  OpenFails,  // NewMovieFromFilePath gives an error (with its text)
  AnyError,   // opening or some later call gives an error
  Survives,   // legal or tolerable oddity: only no crash / no hang
};

struct Case {
  const char* name;
  std::function<Bytes()> make;
  Expect expect;
};

Bytes withMovie(const std::function<void(HandMovie&)>& change) {
  HandMovie m;
  change(m);
  return m.bytes();
}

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
    hostile::be32(inner, static_cast<std::uint32_t>(8 * (depth - i)));
    inner.insert(inner.end(), {'t', 'r', 'a', 'k'});
  }
  Bytes moovPayload = HandMovie::mvhd(600, 600, 2);
  hostile::append(moovPayload, inner);
  Bytes out = atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0});
  hostile::append(out, atom("moov", moovPayload));
  return out;
}

const std::vector<Case>& cases() {
  static const std::vector<Case> kCases = {
      // Not movies at all.
      {"empty_file", [] { return Bytes{}; }, Expect::OpenFails},
      {"not_a_movie", [] { const std::string t = "This is a text file, not a movie.\n"; return Bytes(t.begin(), t.end()); },
       Expect::OpenFails},
      {"random_bytes", [] { return randomBytes(4096, 1); }, Expect::OpenFails},
      {"random_after_ftyp",
       [] { Bytes b = atom("ftyp", Bytes{'q', 't', ' ', ' ', 0, 0, 2, 0}); hostile::append(b, randomBytes(4096, 2)); return b; },
       Expect::OpenFails},
      {"mdat_only", [] { return atom("mdat", Bytes(256, 7)); }, Expect::OpenFails},
      // Truncation.
      {"truncated_in_moov_at_end",
       [] { Bytes b = HandMovie{}.bytes(); b.resize(b.size() - 100); return b; }, Expect::OpenFails},
      {"truncated_in_moov_first",
       [] { HandMovie m; m.moovFirst = true; Bytes b = m.bytes(); b.resize(300); return b; }, Expect::OpenFails},
      {"truncated_in_mdat",
       [] {
         HandMovie m;
         m.moovFirst = true;
         Bytes b = m.bytes();
         b.resize(b.size() - 4 - 64 - 20);  // cuts the timecode sample, the last frame and part of the second
         return b;
       },
       Expect::AnyError},
      // Atom sizes.
      {"stts_size_0", [] { return patched(HandMovie{}.bytes(), videoTable("stts"), 0, 0); }, Expect::OpenFails},
      {"stsz_size_1_short_64bit",
       [] {
         // Size 1: the next 8 bytes (version/flags, constant size) read as a 64-bit size of 0.
         return patched(HandMovie{}.bytes(), videoTable("stsz"), 0, 1);
       },
       Expect::OpenFails},
      {"stsd_size_smaller_than_header", [] { return patched(HandMovie{}.bytes(), videoTable("stsd"), 0, 5); },
       Expect::OpenFails},
      {"moov_larger_than_file",
       [] { Bytes b = HandMovie{}.bytes(); auto at = hostile::findAtom(b, {"moov"}); hostile::put32At(b, *at, hostile::get32At(b, *at) + 1000); return b; },
       Expect::OpenFails},
      {"stsz_past_parent",
       [] { Bytes b = HandMovie{}.bytes(); auto at = hostile::findAtom(b, videoTable("stsz")); hostile::put32At(b, *at, 0x7FFFFFF0); return b; },
       Expect::OpenFails},
      {"trak_size_huge_64bit",
       [] {
         Bytes b = HandMovie{}.bytes();
         auto at = hostile::findAtom(b, {"moov", "trak"});
         // Rewrite the trak header as a 64-bit size claiming 2^62 bytes, in place of tkhd's first bytes.
         hostile::put32At(b, *at, 1);
         hostile::put32At(b, *at + 8, 0x40000000);
         hostile::put32At(b, *at + 12, 0);
         return b;
       },
       Expect::OpenFails},
      // Counts larger than their atom.
      {"stsz_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stszCount = 1000; }); }, Expect::OpenFails},
      {"stts_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.sttsCount = 0x10000000; }); }, Expect::OpenFails},
      {"stsc_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stscCount = 0xFFFFFFFF; }); }, Expect::OpenFails},
      {"stco_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stcoCount = 77; }); }, Expect::OpenFails},
      {"stsd_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.stsdCount = 5; }); }, Expect::OpenFails},
      {"elst_count_exceeds_atom",
       [] { return withMovie([](HandMovie& m) { m.elst = {{75, 0, 0x10000}}; m.elstCount = 0x40000000; }); }, Expect::OpenFails},
      {"dref_count_exceeds_atom", [] { return withMovie([](HandMovie& m) { m.drefCount = 1000; }); }, Expect::AnyError},
      {"huge_sample_count_tiny_atom", [] { return withMovie([](HandMovie& m) { m.stszCount = 0x80000000u; }); },
       Expect::OpenFails},
      {"huge_sample_count_constant_size",
       [] {
         return withMovie([](HandMovie& m) {
           m.stszConstantSize = 1;
           m.stszCount = 0x80000000u;
           m.stts = {{0x80000000u, 1}};
           m.stsc = {{1, 0x80000000u, 1}};
         });
       },
       Expect::AnyError},
      // Tables that disagree.
      {"stts_covers_fewer_samples", [] { return withMovie([](HandMovie& m) { m.stts = {{2, 100}}; }); }, Expect::AnyError},
      {"stsc_stco_disagree", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}}; }); }, Expect::AnyError},
      {"stsc_first_chunk_past_chunks", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}, {5, 2, 1}}; }); },
       Expect::AnyError},
      {"stsc_samples_per_chunk_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 0, 1}}; }); }, Expect::AnyError},
      {"stsc_first_chunk_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{0, 3, 1}}; }); }, Expect::Survives},
      {"stsc_not_increasing", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 1, 1}, {1, 2, 1}}; m.chunkOffsets = std::vector<std::uint64_t>{8 + 20, 8 + 20 + 64}; }); },
       Expect::Survives},
      {"stsc_description_index_7", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 3, 7}}; }); }, Expect::AnyError},
      {"stsc_description_index_0", [] { return withMovie([](HandMovie& m) { m.stsc = {{1, 3, 0}}; }); }, Expect::AnyError},
      // Sample offsets and sizes.
      {"sample_offset_past_end", [] { return withMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{100000}; }); },
       Expect::AnyError},
      {"sample_offset_near_4gib", [] { return withMovie([](HandMovie& m) { m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFF0u}; }); },
       Expect::AnyError},
      {"co64_offset_overflows",
       [] { return withMovie([](HandMovie& m) { m.co64 = true; m.chunkOffsets = std::vector<std::uint64_t>{0xFFFFFFFFFFFFFFF0ull}; }); },
       Expect::AnyError},
      {"sample_size_past_end",
       [] {
         Bytes b = HandMovie{}.bytes();
         auto at = hostile::findAtom(b, videoTable("stsz"));
         hostile::put32At(b, *at + 8 + 12 + 4, 0xFFFFFF00u);  // the second sample's size
         return b;
       },
       Expect::AnyError},
      {"timecode_sample_past_end", [] { return withMovie([](HandMovie& m) { m.tcSampleOffset = 1u << 20; }); },
       Expect::AnyError},
      // Time scales and timecode definitions.
      {"media_time_scale_0", [] { return withMovie([](HandMovie& m) { m.mediaTimeScale = 0; }); }, Expect::AnyError},
      {"movie_time_scale_0", [] { return withMovie([](HandMovie& m) { m.movieTimeScale = 0; }); }, Expect::AnyError},
      {"timecode_time_scale_0", [] { return withMovie([](HandMovie& m) { m.tcTimeScale = 0; }); }, Expect::AnyError},
      {"timecode_frames_0", [] { return withMovie([](HandMovie& m) { m.tcFrames = 0; }); }, Expect::AnyError},
      {"timecode_frame_duration_0", [] { return withMovie([](HandMovie& m) { m.tcFrameDuration = 0; }); },
       Expect::AnyError},
      {"timecode_start_negative", [] { return withMovie([](HandMovie& m) { m.tcStartFrame = -5; m.tcFlags = 2; }); },
       Expect::Survives},
      {"timecode_drop_frame_at_24", [] { return withMovie([](HandMovie& m) { m.tcFlags = 3; m.tcStartFrame = 0x7FFFFFFF; }); },
       Expect::Survives},
      {"zero_delta_stts", [] { return withMovie([](HandMovie& m) { m.stts = {{3, 0}}; }); }, Expect::Survives},
      // Descriptions and extensions.
      {"description_size_past_stsd",
       [] { HandMovie m; Bytes d = m.imageDescription(); hostile::put32At(d, 0, 5000); m.videoDescription = d; return m.bytes(); },
       Expect::OpenFails},
      {"description_shorter_than_image_description",
       [] { HandMovie m; Bytes d = m.imageDescription(); d.resize(40); hostile::put32At(d, 0, 40); m.videoDescription = d; return m.bytes(); },
       Expect::AnyError},
      {"extension_size_past_description",
       [] { return withMovie([](HandMovie& m) { hostile::be32(m.extensions, 100); m.extensions.insert(m.extensions.end(), {'c', 'o', 'l', 'r', 'n', 'c', 'l', 'c'}); }); },
       Expect::Survives},
      {"extension_size_0",
       [] { return withMovie([](HandMovie& m) { hostile::be32(m.extensions, 0); m.extensions.insert(m.extensions.end(), {'g', 'a', 'm', 'a', 0, 2, 0, 0}); }); },
       Expect::Survives},
      {"extension_colr_short",
       [] { return withMovie([](HandMovie& m) { m.extensions = atom("colr", Bytes{'n', 'c', 'l', 'c', 0}); }); },
       Expect::Survives},
      // References.
      {"tref_to_missing_track", [] { return withMovie([](HandMovie& m) { m.trefTrackId = 99; }); }, Expect::Survives},
      {"dref_external_missing_file",
       [] {
         return withMovie([](HandMovie& m) {
           const std::string url = "file:///nonexistent/folder/media.mov";
           Bytes p = hostile::fullAtomHead(0, 0);
           p.insert(p.end(), url.begin(), url.end());
           p.push_back(0);
           m.dataReference = atom("url ", p);
         });
       },
       Expect::AnyError},
      {"dref_alis_garbage",
       [] { return withMovie([](HandMovie& m) { Bytes p = hostile::fullAtomHead(0, 0); hostile::append(p, randomBytes(40, 3)); m.dataReference = atom("alis", p); }); },
       Expect::AnyError},
      // Edits.
      {"elst_media_time_past_media", [] { return withMovie([](HandMovie& m) { m.elst = {{75, 1000000, 0x10000}}; }); },
       Expect::Survives},
      {"elst_media_time_negative", [] { return withMovie([](HandMovie& m) { m.elst = {{75, -7, 0x10000}}; }); },
       Expect::Survives},
      {"elst_duration_huge", [] { return withMovie([](HandMovie& m) { m.elst = {{0xFFFFFFFFu, 0, 0x10000}, {0xFFFFFFFFu, 0, 0x10000}}; }); },
       Expect::Survives},
      {"stss_number_past_count", [] { return withMovie([](HandMovie& m) { m.stss = {1, 999999}; }); }, Expect::Survives},
      // Nesting.
      {"deep_nesting", [] { return deepNesting(100000); }, Expect::OpenFails},
  };
  return kCases;
}

class HostileFile : public testing::TestWithParam<Case> {};

TEST_P(HostileFile, GivesAnErrorAndNeverCrashes) {
  const Case& c = GetParam();
  const std::string path = writeCase(c.name, c.make());
  const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(path);
  switch (c.expect) {
    case Expect::OpenFails:
      EXPECT_NE(r.openStatus, qt::noErr) << c.name << " opened";
      if (!r.opened()) {
        EXPECT_FALSE(r.openText.empty()) << "an error without its text";
      }
      break;
    case Expect::AnyError:
      EXPECT_TRUE(r.anyError()) << c.name << ": opened, read " << r.samplesRead << " samples and "
                                << r.timecodesRead << " timecodes without an error";
      break;
    case Expect::Survives:
      break;
  }
  EXPECT_TRUE(r.movieWalkMonotonic) << "the movie-time walk went backwards or stood still";
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFile, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// The coherent base of every case above opens, reads as written, and ffprobe agrees it is a movie,
// so each failure above comes from its one fault.
TEST(HostileBase, HandMadeMovieIsValid) {
  for (bool moovFirst : {false, true}) {
    HandMovie m;
    m.moovFirst = moovFirst;
    const std::string path = writeCase(moovFirst ? "base_moov_first" : "base_moov_last", m.bytes());
    const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(path);
    ASSERT_TRUE(r.opened()) << r.openText;
    EXPECT_FALSE(r.anyError());
    EXPECT_EQ(r.tracks, 2);
    EXPECT_EQ(r.samplesRead, 4);  // three frames and the timecode sample
    EXPECT_EQ(r.timecodesRead, 3);

    qt::OwnedMovie movie;
    ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr);
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
    ASSERT_NE(media, nullptr);
    qt::OwnedHandle data = qt::NewHandle(0);
    for (int i = 0; i < 3; ++i) {
      long size = 0;
      ASSERT_EQ(qt::GetMediaSample(media, data.get(), 0, &size, i * 100, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr),
                qt::noErr);
      EXPECT_EQ(Bytes(data->data(), data->data() + size), m.samples[static_cast<std::size_t>(i)]);
    }
    const std::string cmd = "ffprobe -v error -select_streams v:0 -count_packets -show_entries stream=codec_tag_string,nb_read_packets -of csv=p=0 '" + path + "'";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    char line[256] = {};
    const bool got = fgets(line, sizeof line, p) != nullptr;
    pclose(p);
    ASSERT_TRUE(got);
    EXPECT_EQ(std::string(line), "r10k,3\n");
  }
}

// Cutting a real ffmpeg file anywhere inside its movie atom never opens as a movie (and never crashes).
TEST(HostileTruncation, EveryCutInsideMoovFailsToOpen) {
  const std::string src = std::string(MOV2DPX_FIXTURE_DIR) + "/faststart.mov";
  const Bytes whole = m2dtest::ReadFileBytes(src);
  ASSERT_FALSE(whole.empty()) << src;
  const auto moovAt = hostile::findAtom(whole, {"moov"});
  ASSERT_TRUE(moovAt.has_value());
  const std::size_t moovEnd = *moovAt + hostile::get32At(whole, *moovAt);
  const std::size_t step = std::max<std::size_t>(1, (moovEnd - *moovAt) / 60);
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
    const std::string path = writeCase("cut_mdat_moov_last", Bytes(whole.begin(), whole.begin() + static_cast<long>(*mdatAt + 5000)));
    EXPECT_FALSE(m2dwalk::walkMovieFile(path).opened());
  }
  const Bytes whole = m2dtest::ReadFileBytes(std::string(MOV2DPX_FIXTURE_DIR) + "/faststart.mov");
  ASSERT_FALSE(whole.empty());
  const std::size_t cut = whole.size() / 2;
  const std::string path = writeCase("cut_mdat_moov_first", Bytes(whole.begin(), whole.begin() + static_cast<long>(cut)));
  qt::OwnedMovie movie;
  ASSERT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::noErr) << qt::GetMoviesErrorText();
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
  ASSERT_NE(media, nullptr);
  qt::OwnedHandle data = qt::NewHandle(0);
  const long count = qt::GetMediaSampleCount(media);
  ASSERT_GT(count, 2);
  long good = 0, bad = 0;
  for (long n = 1; n <= count; ++n) {
    qt::TimeValue t = -1;
    qt::SampleNumToMediaTime(media, n, &t, nullptr);
    long size = 0;
    const qt::OSErr e = qt::GetMediaSample(media, data.get(), 0, &size, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr);
    if (e == qt::noErr) {
      EXPECT_EQ(bad, 0) << "sample " << n << " read after a failed one";
      ++good;
    } else {
      ++bad;
    }
  }
  EXPECT_GT(good, 0);
  EXPECT_GT(bad, 0);
}

// Opening a file that claims 2^31 samples in a tiny table must fail without a large allocation: the
// child's peak memory stays far below what the claimed table would take.
TEST(HostileAllocation, HugeCountsAllocateNothingLarge) {
  for (const char* name : {"huge_sample_count_tiny_atom", "huge_sample_count_constant_size", "stts_count_exceeds_atom"}) {
    const auto& all = cases();
    const auto it = std::find_if(all.begin(), all.end(), [&](const Case& c) { return std::string(c.name) == name; });
    ASSERT_NE(it, all.end());
    const std::string path = writeCase(name, it->make());
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      qt::OwnedMovie movie;
      (void)qt::NewMovieFromFilePath(path, &movie);
      _exit(0);
    }
    int status = 0;
    rusage usage{};
    ASSERT_EQ(wait4(child, &status, 0, &usage), child);
    EXPECT_TRUE(WIFEXITED(status)) << name << ": the open died";
    // ru_maxrss is in KiB; the sanitizer runtime itself takes tens of MiB.
    EXPECT_LT(usage.ru_maxrss, 400 * 1024) << name << ": peak " << usage.ru_maxrss / 1024 << " MiB";
  }
}

// Every committed regression file (fuzzer findings and hand-made faults) with its expected outcome,
// listed in hostile/EXPECTED as "NAME open-fails|any-error|survives".
TEST(HostileCommitted, EachFileGivesItsExpectedOutcome) {
  const fs::path dir = fs::path(MOV2DPX_SOURCE_DIR) / "tests/platform/quicktime/hostile";
  std::ifstream manifest(dir / "EXPECTED");
  ASSERT_TRUE(manifest) << "missing " << (dir / "EXPECTED");
  std::map<std::string, std::string> expected;
  std::string name, outcome;
  while (manifest >> name >> outcome) {
    if (name.starts_with("#")) {
      std::getline(manifest, outcome);
      continue;
    }
    expected[name] = outcome;
  }
  int files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    if (file == "EXPECTED") continue;
    ++files;
    ASSERT_TRUE(expected.count(file)) << file << " has no line in EXPECTED";
    const m2dwalk::WalkResult r = m2dwalk::walkMovieFile(entry.path().string());
    const std::string& want = expected[file];
    if (want == "open-fails") EXPECT_FALSE(r.opened()) << file;
    else if (want == "any-error") EXPECT_TRUE(r.anyError()) << file;
    else EXPECT_EQ(want, "survives") << file << ": unknown outcome";
  }
  EXPECT_GT(files, 0);
}

}  // namespace
