// Sums and products of table values that a hostile file can push past what 64 bits hold: the
// running time of stts, the composition offsets of ctts, chunk and sample offsets from stco/co64
// and stsz, and the edit list's durations and media times. Each row builds a movie atom in memory with one table set to its
// limit, and names the exact error opening gives (or none, at the last value that still fits).
// Without the checks these are signed overflows, which the sanitizer build stops at.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/model/movie.h"
#include "tests/support/hostile_movie.h"

namespace {

using qt::engine::MovieAtom;
using qt::engine::SampleTableAtom;

constexpr std::uint64_t k2to62 = std::uint64_t{1} << 62;
constexpr std::uint32_t kMax32 = 0xFFFFFFFFu;

// One video track of three 64-byte samples in one chunk at offset 0, three edits' worth of time.
MovieAtom smallMovie() {
  using namespace qt::engine;
  MovieAtom moov;
  moov.mvhd.emplace();
  moov.mvhd->timeScale = 600;
  TrackAtom trak;
  trak.tkhd.emplace();
  trak.tkhd->trackID = 1;
  MediaAtom mdia;
  mdia.mdhd.emplace();
  mdia.mdhd->timeScale = 2400;
  mdia.hdlr.emplace();
  mdia.hdlr->componentType = qt::FOUR_CHAR_CODE("mhlr");
  mdia.hdlr->componentSubtype = qt::FOUR_CHAR_CODE("vide");
  MediaInfoAtom minf;
  SampleTableAtom stbl;
  stbl.stsd.emplace();
  stbl.stsd->entries.push_back(std::vector<std::uint8_t>(86, 0));
  stbl.stts.emplace();
  stbl.stts->entries = {{3, 100}};
  stbl.stsc.emplace();
  stbl.stsc->entries = {{1, 3, 1}};
  stbl.stsz.emplace();
  stbl.stsz->sampleCount = 3;
  stbl.stsz->sizes = {64, 64, 64};
  stbl.chunkOffsets.emplace();
  stbl.chunkOffsets->offsets = {0};
  minf.stbl = std::move(stbl);
  mdia.minf = std::move(minf);
  trak.mdia = std::move(mdia);
  moov.tracks.push_back(std::move(trak));
  return moov;
}

SampleTableAtom& stblOf(MovieAtom& m) { return *m.tracks[0].mdia->minf->stbl; }

// n samples of one constant size, in one chunk at `offset`, timed by `stts`.
void constantSamples(MovieAtom& m, std::uint32_t n, std::uint32_t size, std::uint64_t offset,
                     std::vector<qt::engine::TimeToSampleAtom::Entry> stts) {
  SampleTableAtom& t = stblOf(m);
  t.stsz->constantSize = size;
  t.stsz->sampleCount = n;
  t.stsz->sizes.clear();
  t.stsc->entries = {{1, n, 1}};
  t.chunkOffsets->wide = offset > kMax32;
  t.chunkOffsets->offsets = {offset};
  t.stts->entries = std::move(stts);
}

void edits(MovieAtom& m, std::vector<qt::engine::EditListAtom::Entry> entries) {
  auto& edts = m.tracks[0].edts.emplace();
  edts.elst.emplace().entries = std::move(entries);
}

struct Row {
  const char* name;
  std::function<void(MovieAtom&)> change;
  const char* error;  // the exact message, "" when the movie opens
};

const Row kRows[] = {
    // stts: count x delta of one entry reaches 2^64 - 2^33 + 1; the running sum stops at 2^62.
    {"stts_entry_product_overflows",
     [](MovieAtom& m) { constantSamples(m, kMax32, 1, 0, {{kMax32, kMax32}}); },
     "stts: value overflows (trak 1, total duration at entry 1)"},
    {"stts_sum_reaches_2_62", [](MovieAtom& m) { constantSamples(m, 0x80000000u, 1, 0, {{0x80000000u, 0x80000000u}}); },
     ""},
    {"stts_sum_one_past_2_62",
     [](MovieAtom& m) { constantSamples(m, 0x80000001u, 1, 0, {{0x80000000u, 0x80000000u}, {1, 1}}); },
     "stts: value overflows (trak 1, total duration at entry 2)"},
    {"stts_sum_of_entries_overflows",
     [](MovieAtom& m) { constantSamples(m, 0x80000000u, 1, 0, {{0x40000000u, kMax32}, {0x40000000u, kMax32}}); },
     "stts: value overflows (trak 1, total duration at entry 2)"},
    {"stts_entries_past_the_samples_are_not_summed",
     [](MovieAtom& m) { stblOf(m).stts->entries = {{3, 100}, {kMax32, kMax32}, {kMax32, kMax32}}; }, ""},
    // Composition offsets: one offset for billions of samples of one size needs no entry per sample;
    // samples of one size put out of order would, past a bound; one table cannot store offsets
    // that need both versions (fragments' runs can mix them).
    {"ctts_one_offset_for_billions_of_samples",
     [](MovieAtom& m) {
       constantSamples(m, kMax32, 1, 0, {{kMax32, 1}});
       stblOf(m).ctts.emplace().entries = {{kMax32, 7}};
     },
     ""},
    {"ctts_reorders_too_many_samples_of_one_size",
     [](MovieAtom& m) {
       constantSamples(m, (1u << 26) + 1, 1, 0, {{(1u << 26) + 1, 1}});
       stblOf(m).ctts.emplace().entries = {{1, 5}, {1u << 26, 0}};
     },
     "ctts: not supported (trak 1, more than 67108864 samples of one size shown out of order)"},
    {"ctts_signed_and_past_32_signed_bits",
     [](MovieAtom& m) { stblOf(m).ctts.emplace().entries = {{1, -1}, {2, 0x80000000}}; },
     "ctts: value overflows (trak 1, offsets -1 and 2147483648 in one table)"},
    // Chunk offsets, and offsets computed from them and the sample sizes.
    {"co64_offset_past_2_62", [](MovieAtom& m) { constantSamples(m, 3, 64, k2to62 + 1, {{3, 100}}); },
     "stco: value overflows (trak 1, chunk offset)"},
    {"constant_size_chunk_end_past_2_62",
     [](MovieAtom& m) { constantSamples(m, kMax32, kMax32, k2to62 - kMax32, {{kMax32, 1}}); },
     "stsz: value overflows (trak 1, chunk end)"},
    {"constant_size_chunk_end_at_2_62",
     [](MovieAtom& m) { constantSamples(m, 2, 0x80000000u, k2to62 - (std::uint64_t{1} << 32), {{2, 1}}); }, ""},
    {"sample_sizes_run_past_2_62",
     [](MovieAtom& m) {
       stblOf(m).chunkOffsets->wide = true;
       stblOf(m).chunkOffsets->offsets = {k2to62 - 100};
       stblOf(m).stsz->sizes = {64, kMax32, 64};
     },
     "stsz: value overflows (trak 1, sample offset)"},
    // Edit list: the running track time and the media times.
    {"elst_durations_sum_past_2_62",
     [](MovieAtom& m) { edits(m, {{k2to62 - 1, 0, 0x10000}, {2, 0, 0x10000}}); },
     "elst: bad edit list (total duration overflows)"},
    {"elst_durations_sum_to_2_62", [](MovieAtom& m) { edits(m, {{k2to62 - 1, 0, 0x10000}, {1, 0, 0x10000}}); }, ""},
    {"elst_media_time_past_2_62", [](MovieAtom& m) { edits(m, {{300, static_cast<std::int64_t>(k2to62) + 1, 0x10000}}); },
     "elst: bad edit list (media time 4611686018427387905)"},
};

class TableArithmetic : public testing::TestWithParam<Row> {};

TEST_P(TableArithmetic, OverflowIsRejectedWithItsError) {
  const Row& row = GetParam();
  MovieAtom moov = smallMovie();
  row.change(moov);
  std::unique_ptr<qt::MovieRecord> movie;
  const qt::engine::Status s = qt::engine::BuildMovie(std::move(moov), "/nonexistent/movie.mov", &movie);
  EXPECT_EQ(s.message(), row.error);
  EXPECT_EQ(movie != nullptr, std::string(row.error).empty());
}

INSTANTIATE_TEST_SUITE_P(Rows, TableArithmetic, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& i) { return std::string(i.param.name); });

// The same stts entry in a file, as a user meets it: opening fails with the reader's error, and
// nothing of the movie is left to report billions of samples at an absurd rate.
TEST(TableArithmeticFile, OverflowingSttsFailsToOpen) {
  hostile::HandMovie m;
  m.withTimecode = false;
  m.stszConstantSize = 64;
  m.stszCount = kMax32;
  m.stts = {{kMax32, kMax32}};
  m.stsc = {{1, kMax32, 1}};
  const std::string path = std::string(MOV2DPX_BINARY_DIR) + "/stts_product_overflows.mov";
  ASSERT_TRUE(hostile::writeFile(path, m.bytes()));
  qt::OwnedMovie movie;
  EXPECT_EQ(qt::NewMovieFromFilePath(path, &movie), qt::invalidSampleTable);
  EXPECT_EQ(qt::GetMoviesErrorText(), path + ": stts: value overflows (trak 1, total duration at entry 1)");
  EXPECT_EQ(movie, nullptr);
}

}  // namespace
