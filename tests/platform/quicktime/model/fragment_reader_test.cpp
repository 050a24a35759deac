// Fragmented movies made from plain ones: a movie our writer made is taken apart into a movie atom
// with empty tables and an mvex, and moof/mdat pairs holding its samples, laid out in the ways
// writers do (data offsets from the fragment or from a base offset, sizes per sample or one for
// all, sync marks per sample or for the first, several runs to a fragment). Read back, every shape
// gives the plain movie's samples; hostile fragments fail with their atom and reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"
#include "platform/quicktime/atoms/container_atoms.h"
#include "platform/quicktime/atoms/fragment_atoms.h"
#include "platform/quicktime/atoms/top_level_atoms.h"
#include "platform/quicktime/model/sample_table.h"
#include "tests/support/hostile_movie.h"
#include "tests/support/movie_builder.h"
#include "tests/support/test_files.h"

namespace fs = std::filesystem;
namespace engine = qt::engine;
using hostile::Bytes;

namespace {

using H = engine::TrackFragmentHeaderAtom;
using R = engine::TrackRunAtom;

// Where a track fragment's data offsets count from: the fragment (tfhd says so), an explicit base
// offset, or what is implied (the fragment for the first track fragment, the end of the previous
// one's data for the others).
enum class Base { moof, explicitOffset, implied };

// How the samples are laid into fragments.
struct Shape {
  std::uint32_t perFragment = 3;  // video samples a fragment (the timecode sample goes in the first)
  Base base = Base::moof;
  bool sizesPerSample = true;     // otherwise one size for all, in tfhd (the samples must agree)
  bool defaultsInTrex = false;    // durations, sizes and flags from trex rather than tfhd
  bool firstSampleFlags = false;  // the first of a run sync by its own flags, the rest not
  bool twoRuns = false;           // each fragment's video in two runs, the second without an offset
};

struct Sample {
  engine::SampleInfo info;
  Bytes bytes;
};

struct Track {
  std::uint32_t id = 0;
  std::vector<Sample> samples;
};

// A plain movie of 8 video frames (sizes 64 or varied, one non-sync) and a one-sample timecode track.
Bytes PlainMovie(const fs::path& path, bool equalSizes) {
  m2dtest::MovieBuilder b;
  m2dtest::VideoShape video{.timeScale = 2400, .durations = {100, 100, 100, 100, 100, 100, 100, 100}};
  for (int k = 0; k < 8; ++k)
    video.samples.push_back(m2dtest::sampleBytes(1, static_cast<std::size_t>(k), equalSizes ? 64 : 40 + 8 * k));
  b.addVideo(video);
  b.addTimecode({.def = {qt::tc24HourMax, 2400, 100, 24, 0}, .startFrame = 86400});
  EXPECT_EQ(b.write(path.string()), qt::noErr) << b.firstError();
  return m2dtest::ReadFileBytes(path);
}

// The movie atom of a plain movie file and every track's samples, read with the engine's own parts.
engine::MovieAtom MovieAtomOf(const Bytes& file, std::vector<Track>* tracks) {
  engine::MovieAtom moov;
  engine::TopLevelAtomWalk walk{std::span<const std::uint8_t>(file)};
  for (engine::TopLevelAtom a; walk.next(&a);) {
    if (a.header.type != qt::FOUR_CHAR_CODE("moov")) continue;
    engine::ByteReader r(
        std::span<const std::uint8_t>(file).subspan(a.offset + a.header.headerSize, a.header.payloadSize));
    EXPECT_TRUE(engine::ParseWhole(moov, r, moov.type()));
  }
  for (engine::TrackAtom& trak : moov.tracks) {
    engine::SampleTable table;
    const engine::SampleTableAtom& stbl = *trak.mdia->minf->stbl;
    EXPECT_TRUE(engine::SampleTable::build(stbl, stbl.stsd->entries.size(), &table));
    Track t{trak.tkhd->trackID, {}};
    for (std::uint64_t s = 0; s < table.sampleCount(); ++s) {
      const engine::SampleInfo info = table.sample(s);
      t.samples.push_back({info, Bytes(file.begin() + static_cast<std::ptrdiff_t>(info.offset),
                                       file.begin() + static_cast<std::ptrdiff_t>(info.offset + info.size))});
    }
    tracks->push_back(std::move(t));
  }
  return moov;
}

struct Fragmented {
  engine::MovieAtom moov;  // empty tables, with mvex
  engine::MovieExtendsAtom mvex;
  std::vector<engine::MovieFragmentAtom> moofs;  // data offsets filled in by Write
  std::vector<Bytes> mdats;
};

// The fragments of the shape: runs and sample fields, the data they point at. Offsets come later.
Fragmented Fragment(const Bytes& plain, const Shape& shape) {
  Fragmented f;
  std::vector<Track> tracks;
  f.moov = MovieAtomOf(plain, &tracks);
  for (engine::TrackAtom& trak : f.moov.tracks) {
    engine::SampleTableAtom& stbl = *trak.mdia->minf->stbl;
    stbl.stts.emplace();
    stbl.stsz.emplace();
    stbl.stsc.emplace();
    stbl.chunkOffsets.emplace();
    stbl.stss.reset();
  }
  for (const Track& t : tracks) {
    engine::TrackExtendsAtom trex;
    trex.trackID = t.id;
    if (shape.defaultsInTrex) {
      trex.defaultDuration = t.samples.front().info.duration;
      trex.defaultSize = t.samples.front().info.size;
      trex.defaultFlags = shape.firstSampleFlags ? engine::kSampleIsNonSync : 0;
    }
    f.mvex.trex.push_back(trex);
  }
  const std::size_t videoCount = tracks[0].samples.size();
  for (std::size_t first = 0; first < videoCount; first += shape.perFragment) {
    engine::MovieFragmentAtom moof;
    moof.mfhd.emplace().sequenceNumber = static_cast<std::uint32_t>(f.moofs.size() + 1);
    Bytes mdat;
    for (const Track& t : tracks) {
      const std::size_t begin = t.id == tracks[0].id ? first : (first == 0 ? 0 : t.samples.size());
      const std::size_t end =
          t.id == tracks[0].id ? std::min(first + shape.perFragment, videoCount) : (first == 0 ? t.samples.size() : 0);
      if (begin >= end) continue;
      engine::TrackFragmentAtom traf;
      H& tfhd = traf.tfhd.emplace();
      tfhd.trackID = t.id;
      tfhd.full.flags = shape.base == Base::moof             ? H::kDefaultBaseIsMoof
                        : shape.base == Base::explicitOffset ? H::kBaseDataOffset
                                                             : 0;
      if (!shape.defaultsInTrex) {
        tfhd.full.flags |= H::kDefaultDuration | H::kDefaultFlags;
        tfhd.defaultDuration = t.samples[begin].info.duration;
        tfhd.defaultFlags = shape.firstSampleFlags ? engine::kSampleIsNonSync : 0;
        if (!shape.sizesPerSample) {
          tfhd.full.flags |= H::kDefaultSize;
          tfhd.defaultSize = t.samples[begin].info.size;
        }
      }
      engine::TrackFragmentDecodeTimeAtom& tfdt = traf.tfdt.emplace();
      tfdt.full.version = 1;
      tfdt.baseMediaDecodeTime = static_cast<std::uint64_t>(t.samples[begin].info.time);
      const std::size_t split = shape.twoRuns && end - begin > 1 ? begin + (end - begin) / 2 : end;
      for (auto [from, to] : {std::pair{begin, split}, std::pair{split, end}}) {
        if (from >= to) continue;
        R run;
        run.full.flags = traf.runs.empty() ? R::kDataOffset : 0;
        if (shape.sizesPerSample) run.full.flags |= R::kSampleSize | R::kSampleDuration;
        if (shape.firstSampleFlags) run.full.flags |= R::kFirstSampleFlags;
        run.sampleCount = static_cast<std::uint32_t>(to - from);
        for (std::size_t s = from; s < to; ++s) {
          if (shape.sizesPerSample) run.samples.push_back({t.samples[s].info.duration, t.samples[s].info.size, 0, 0});
          mdat.insert(mdat.end(), t.samples[s].bytes.begin(), t.samples[s].bytes.end());
        }
        traf.runs.push_back(std::move(run));
      }
      moof.trafs.push_back(std::move(traf));
    }
    f.moofs.push_back(std::move(moof));
    f.mdats.push_back(std::move(mdat));
  }
  return f;
}

template <class A>
Bytes AtomBytes(const A& a) {
  engine::ByteWriter w;
  engine::WriteAtom(w, a);
  return w.take();
}

// Lays the movie atom and the fragments out, pointing each traf's first run at its data; `change`
// then alters what it likes (the offsets stay as laid out) before the bytes are made.
Bytes Write(Fragmented f, const std::function<void(Fragmented&)>& change = {}) {
  auto movieAtom = [](const Fragmented& g) {
    engine::MovieAtom moov = g.moov;
    engine::ByteWriter mvex;
    g.mvex.writePayload(mvex);
    moov.others.push_back(engine::RawAtom{qt::FOUR_CHAR_CODE("mvex"), mvex.take()});
    return moov;
  };
  std::uint64_t at = engine::AtomSize(movieAtom(f));
  for (std::size_t i = 0; i < f.moofs.size(); ++i) {
    engine::MovieFragmentAtom& moof = f.moofs[i];
    const std::uint64_t moofAt = at;
    const std::uint64_t dataAt = moofAt + engine::AtomSize(moof) + 8;
    std::uint64_t pos = 0;
    for (engine::TrackFragmentAtom& traf : moof.trafs) {
      H& tfhd = *traf.tfhd;
      if (tfhd.has(H::kBaseDataOffset)) tfhd.baseDataOffset = dataAt + pos;
      std::uint64_t base = moofAt;
      if (tfhd.has(H::kBaseDataOffset)) {
        base = tfhd.baseDataOffset;
      } else if (!tfhd.has(H::kDefaultBaseIsMoof) && &traf != &moof.trafs.front()) {
        base = dataAt + pos;  // the end of the previous track fragment's data
      }
      traf.runs.front().dataOffset = static_cast<std::int32_t>(dataAt + pos - base);
      const std::uint32_t defaultSize =
          tfhd.has(H::kDefaultSize) ? tfhd.defaultSize : f.mvex.defaultsFor(tfhd.trackID)->defaultSize;
      for (const R& run : traf.runs) {
        if (run.samples.empty()) {
          pos += std::uint64_t{run.sampleCount} * defaultSize;
        } else {
          for (const R::Sample& s : run.samples) pos += s.size;
        }
      }
    }
    at = dataAt + f.mdats[i].size();
  }
  if (change) change(f);
  Bytes out = AtomBytes(movieAtom(f));
  for (std::size_t i = 0; i < f.moofs.size(); ++i) {
    const Bytes moof = AtomBytes(f.moofs[i]);
    out.insert(out.end(), moof.begin(), moof.end());
    const Bytes mdat = hostile::atom("mdat", f.mdats[i]);
    out.insert(out.end(), mdat.begin(), mdat.end());
  }
  return out;
}

// One folder per test: ctest runs the tests of this file side by side.
fs::path Dir() {
  return m2dtest::FreshDir("fragments", ::testing::UnitTest::GetInstance()->current_test_info()->name());
}

qt::OwnedMovie Open(const std::string& path, qt::OSErr* status = nullptr) {
  qt::OwnedMovie movie;
  const qt::OSErr e = qt::NewMovieFromFilePath(path, &movie);
  if (status != nullptr) *status = e;
  return movie;
}

// Every sample of every track the same: times, durations, sync marks and bytes.
void ExpectSameSamples(qt::Movie plain, qt::Movie fragmented) {
  ASSERT_EQ(qt::GetMovieTrackCount(fragmented), qt::GetMovieTrackCount(plain));
  for (long t = 1; t <= qt::GetMovieTrackCount(plain); ++t) {
    SCOPED_TRACE("track " + std::to_string(t));
    qt::Media a = qt::GetTrackMedia(qt::GetMovieIndTrack(plain, t));
    qt::Media b = qt::GetTrackMedia(qt::GetMovieIndTrack(fragmented, t));
    ASSERT_EQ(qt::GetMediaSampleCount(b), qt::GetMediaSampleCount(a));
    EXPECT_EQ(qt::GetMediaDuration(b), qt::GetMediaDuration(a));
    qt::OwnedHandle da = qt::NewHandle(0), db = qt::NewHandle(0);
    for (long s = 1; s <= qt::GetMediaSampleCount(a); ++s) {
      long sizeA = 0, sizeB = 0;
      qt::TimeValue ta = -1, tb = -1, durA = -1, durB = -1;
      short fa = -1, fb = -1;
      ASSERT_EQ(qt::GetMediaSampleByNumber(a, s, da.get(), 0, &sizeA, &ta, &durA, nullptr, nullptr, &fa), qt::noErr);
      ASSERT_EQ(qt::GetMediaSampleByNumber(b, s, db.get(), 0, &sizeB, &tb, &durB, nullptr, nullptr, &fb), qt::noErr)
          << qt::GetMoviesErrorText();
      EXPECT_EQ(tb, ta) << "sample " << s;
      EXPECT_EQ(durB, durA) << "sample " << s;
      EXPECT_EQ(fb, fa) << "sample " << s;
      EXPECT_EQ(Bytes(db->data(), db->data() + sizeB), Bytes(da->data(), da->data() + sizeA)) << "sample " << s;
    }
  }
}

TEST(FragmentReader, EveryShapeReadsAsThePlainMovie) {
  const struct {
    const char* name;
    Shape shape;
    bool equalSizes;
  } cases[] = {
      {"offsets_from_moof", {}, false},
      {"explicit_base", {.base = Base::explicitOffset}, false},
      {"implied_base", {.base = Base::implied}, false},
      {"one_sample_a_fragment", {.perFragment = 1}, false},
      {"all_in_one_fragment", {.perFragment = 8}, false},
      {"one_size_in_tfhd", {.sizesPerSample = false}, true},
      {"defaults_in_trex", {.sizesPerSample = false, .defaultsInTrex = true}, true},
      {"first_sample_flags", {.firstSampleFlags = true}, false},
      {"two_runs", {.perFragment = 4, .twoRuns = true}, false},
  };
  const fs::path dir = Dir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path plainPath = dir / (std::string(c.name) + "_plain.mov");
    const Bytes plain = PlainMovie(plainPath, c.equalSizes);
    const std::string path = (dir / (std::string(c.name) + ".mov")).string();
    ASSERT_TRUE(hostile::writeFile(path, Write(Fragment(plain, c.shape))));
    qt::OwnedMovie a = Open(plainPath.string());
    qt::OSErr status = 0;
    qt::OwnedMovie b = Open(path, &status);
    ASSERT_EQ(status, qt::noErr) << qt::GetMoviesErrorText();
    if (c.shape.firstSampleFlags) {
      // The plain movie's frames are all sync samples; here only each run's first is.
      qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(b.get(), 1));
      qt::OwnedHandle data = qt::NewHandle(0);
      short flags = -1;
      ASSERT_EQ(
          qt::GetMediaSampleByNumber(media, 2, data.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, &flags),
          qt::noErr);
      EXPECT_EQ(flags, qt::mediaSampleNotSync);
      ASSERT_EQ(
          qt::GetMediaSampleByNumber(media, 4, data.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, &flags),
          qt::noErr);
      EXPECT_EQ(flags, 0);
      continue;
    }
    ExpectSameSamples(a.get(), b.get());
  }
}

// Decode times of the fragments: one past the samples so far makes the last of them longer; one
// before their end (a timeline that runs back) changes nothing.
TEST(FragmentReader, DecodeTimesThatLeaveAGapOrRunBack) {
  const fs::path dir = Dir();
  const Bytes plain = PlainMovie(dir / "times_plain.mov", false);
  const struct {
    const char* name;
    std::uint64_t secondFragmentTime;  // the plain movie's is 300
    qt::TimeValue thirdSampleDuration;
    qt::TimeValue fourthSampleTime;
  } cases[] = {{"gap", 1000, 800, 1000}, {"back", 0, 100, 300}, {"same", 300, 100, 300}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string(c.name) + ".mov")).string();
    ASSERT_TRUE(hostile::writeFile(path, Write(Fragment(plain, {}), [&](Fragmented& f) {
                                     f.moofs[1].trafs[0].tfdt->baseMediaDecodeTime = c.secondFragmentTime;
                                   })));
    qt::OwnedMovie movie = Open(path);
    ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
    qt::TimeValue t = -1, d = -1;
    qt::SampleNumToMediaTime(media, 3, &t, &d);
    EXPECT_EQ(d, c.thirdSampleDuration);
    qt::SampleNumToMediaTime(media, 4, &t, &d);
    EXPECT_EQ(t, c.fourthSampleTime);
  }
}

// A recording cut off: in a fragment's data the samples before the cut are there; in a fragment
// itself the fragments before it are.
TEST(FragmentReader, ACutRecordingKeepsWhatIsThere) {
  const fs::path dir = Dir();
  const Bytes file = Write(Fragment(PlainMovie(dir / "cut_plain.mov", true), {}));
  const auto lastMoof = hostile::findAtom(file, {"moof"}, 2);
  ASSERT_TRUE(lastMoof.has_value());
  {
    const std::string path = (dir / "cut_in_data.mov").string();
    ASSERT_TRUE(hostile::writeFile(path, Bytes(file.begin(), file.end() - 40)));  // into the last sample
    qt::OwnedMovie movie = Open(path);
    ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
    ASSERT_EQ(qt::GetMediaSampleCount(media), 8);
    qt::OwnedHandle data = qt::NewHandle(0);
    EXPECT_EQ(qt::GetMediaSampleByNumber(media, 7, data.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              qt::noErr);
    EXPECT_EQ(qt::GetMediaSampleByNumber(media, 8, data.get(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
              qt::endOfDataReached);
  }
  {
    const std::string path = (dir / "cut_in_fragment.mov").string();
    ASSERT_TRUE(
        hostile::writeFile(path, Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(*lastMoof + 20))));
    qt::OwnedMovie movie = Open(path);
    ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
    EXPECT_EQ(qt::GetMediaSampleCount(qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1))), 6);
  }
}

// Composition offsets in the runs (unsigned in version 0, signed in version 1), or only in some:
// samples of runs without them are shown when they are decoded. Eight samples of 100 each.
TEST(FragmentReader, CompositionOffsetsOfTheRunsGiveTheDisplayTimes) {
  const fs::path dir = Dir();
  const Bytes plain = PlainMovie(dir / "composition_plain.mov", false);
  const struct {
    const char* name;
    std::uint8_t version;
    std::size_t firstWithOffsets;  // the fragments before it have none
    std::vector<std::int64_t> offsets;
    std::vector<long> shownOrder;  // sample numbers in display order
    std::vector<qt::TimeValue> shownAt;
  } cases[] = {
      {"unsigned",
       0,
       0,
       {100, 300, 0, 0, 300, 0, 0, 100},
       {1, 3, 4, 2, 6, 7, 5, 8},
       {100, 200, 300, 400, 500, 600, 700, 800}},
      {"signed",
       1,
       0,
       {0, 200, -100, -100, 200, -100, -100, 0},
       {1, 3, 4, 2, 6, 7, 5, 8},
       {0, 100, 200, 300, 400, 500, 600, 700}},
      {"from_the_second_fragment",
       0,
       1,
       {0, 0, 0, 0, 300, 0, 0, 100},
       {1, 2, 3, 4, 6, 7, 5, 8},
       {0, 100, 200, 300, 500, 600, 700, 800}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fragmented f = Fragment(plain, {});
    std::size_t sample = 0;
    for (std::size_t m = 0; m < f.moofs.size(); ++m) {
      R& run = f.moofs[m].trafs[0].runs[0];
      if (m >= c.firstWithOffsets) {
        run.full.version = c.version;
        run.full.flags |= R::kCompositionOffset;
        for (std::size_t i = 0; i < run.samples.size(); ++i)
          run.samples[i].compositionOffset = static_cast<std::uint32_t>(c.offsets[sample + i]);
      }
      sample += run.samples.size();
    }
    ASSERT_EQ(sample, 8u);
    const std::string path = (dir / (std::string(c.name) + ".mov")).string();
    ASSERT_TRUE(hostile::writeFile(path, Write(f)));
    qt::OwnedMovie movie = Open(path);
    ASSERT_TRUE(movie) << qt::GetMoviesErrorText();
    qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
    for (long k = 1; k <= 8; ++k) {
      long n = 0;
      qt::TimeValue t = -1;
      qt::MediaDisplayIndexToSampleNum(media, k, &n, &t, nullptr);
      EXPECT_EQ(n, c.shownOrder[static_cast<std::size_t>(k - 1)]) << "shown " << k;
      EXPECT_EQ(t, c.shownAt[static_cast<std::size_t>(k - 1)]) << "shown " << k;
    }
  }
}

TEST(FragmentReader, HostileFragmentsFailWithTheirAtomAndReason) {
  const fs::path dir = Dir();
  const Bytes plain = PlainMovie(dir / "hostile_plain.mov", true);
  const Fragmented base = Fragment(plain, {});
  // Where the first fragment stands is known once the file is laid out.
  const std::string at = "moof at {}";
  const struct {
    const char* name;
    std::function<void(Fragmented&)> change;
    std::string error;
  } cases[] = {
      {"run_count_past_its_atom", [](Fragmented& f) { f.moofs[0].trafs[0].runs[0].sampleCount = 1000; },
       "trun: entry count exceeds the atom (" + at + ", 1000 samples of 8 bytes, 24 bytes)"},
      {"default_sizes_past_the_file",
       [](Fragmented& f) {
         R& run = f.moofs[0].trafs[0].runs[0];
         run.full.flags &= ~(R::kSampleSize | R::kSampleDuration);
         run.samples.clear();
         run.sampleCount = 0x7FFFFFFF;
       },
       "trun: entry count exceeds the atom (" + at + ", track 1, 2147483647 samples of 0 bytes in a file of "},
      {"data_before_the_file", [](Fragmented& f) { f.moofs[0].trafs[0].runs[0].dataOffset = -0x7FFFFFFF; },
       "trun: sample lies outside its data file (" + at + ", track 1, data at -"},
      {"base_offset_wraps",
       [](Fragmented& f) {
         H& tfhd = *f.moofs[0].trafs[0].tfhd;
         tfhd.full.flags = (tfhd.full.flags & ~H::kDefaultBaseIsMoof) | H::kBaseDataOffset;
         tfhd.baseDataOffset = ~std::uint64_t{0} - 10;
       },
       "tfhd: value overflows (" + at + ", track 1, base data offset)"},
      {"track_not_in_the_movie", [](Fragmented& f) { f.moofs[0].trafs[0].tfhd->trackID = 99; },
       "tfhd: no such track (" + at + ", track 99)"},
      {"description_index_past_stsd",
       [](Fragmented& f) {
         H& tfhd = *f.moofs[0].trafs[0].tfhd;
         tfhd.full.flags |= H::kDescriptionIndex;
         tfhd.descriptionIndex = 5;
       },
       "tfhd: sample description index out of range (" + at + ", track 1, 5 of 1)"},
      {"no_trex_for_the_track", [](Fragmented& f) { f.mvex.trex.erase(f.mvex.trex.begin()); },
       "mvex: required atom missing (" + at + ", trex of track 1)"},
      {"traf_without_tfhd", [](Fragmented& f) { f.moofs[0].trafs[0].tfhd.reset(); },
       "traf: required atom missing (" + at + ", tfhd)"},
      {"offsets_of_both_versions_past_one_table",
       [](Fragmented& f) {
         for (std::size_t m : {0, 1}) {
           R& run = f.moofs[m].trafs[0].runs[0];
           run.full.version = static_cast<std::uint8_t>(m);
           run.full.flags |= R::kCompositionOffset;
           run.samples[0].compositionOffset = m == 0 ? 0x80000000u : 0xFFFFFFFFu;
         }
       },
       "ctts: value overflows (trak 1, offsets -1 and 2147483648 in one table)"},
      // Samples of 0 bytes, by each place a size can come from: none of them is a frame.
      {"default_size_0_in_tfhd",
       [](Fragmented& f) {
         H& tfhd = *f.moofs[0].trafs[0].tfhd;
         tfhd.full.flags |= H::kDefaultSize;
         tfhd.defaultSize = 0;
         R& run = f.moofs[0].trafs[0].runs[0];
         run.full.flags &= ~(R::kSampleSize | R::kSampleDuration);
         run.samples.clear();
       },
       "trun: sample of 0 bytes (" + at + ", track 1, sample 1)"},
      {"sizes_0_in_the_run",
       [](Fragmented& f) {
         for (R::Sample& s : f.moofs[0].trafs[0].runs[0].samples) s.size = 0;
       },
       "trun: sample of 0 bytes (" + at + ", track 1, sample 1)"},
      {"default_size_0_in_trex",
       [](Fragmented& f) {
         for (engine::MovieFragmentAtom& moof : f.moofs)
           for (R& run : moof.trafs[0].runs) run.full.flags &= ~R::kSampleSize;
       },
       "trun: sample of 0 bytes (" + at + ", track 1, sample 1)"},
      {"decode_time_past_32_bits_of_duration",
       [](Fragmented& f) { f.moofs[1].trafs[0].tfdt->baseMediaDecodeTime = std::uint64_t{1} << 40; },
       "tfdt: value overflows ("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = (dir / (std::string(c.name) + ".mov")).string();
    const Bytes file = Write(base, c.change);
    ASSERT_TRUE(hostile::writeFile(path, file));
    std::string error = c.error;
    if (const auto brace = error.find("{}"); brace != std::string::npos) {
      const auto firstMoof = hostile::findAtom(file, {"moof"});
      ASSERT_TRUE(firstMoof.has_value());
      error.replace(brace, 2, std::to_string(*firstMoof));
    }
    qt::OSErr status = qt::noErr;
    qt::OwnedMovie movie = Open(path, &status);
    EXPECT_NE(status, qt::noErr);
    EXPECT_FALSE(movie);
    const std::string text = qt::GetMoviesErrorText();
    const std::string prefix = path + ": ";
    ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
    EXPECT_EQ(text.substr(prefix.size(), error.size()), error) << text;
  }
}

}  // namespace
