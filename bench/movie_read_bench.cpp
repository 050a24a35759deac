// Reading benchmarks of the movie services.
//
//   movie_read_bench scaling [DIR]   builds movies of 2,000 / 20,000 / 200,000 tiny samples with our
//                                    writer (irregular durations and sizes, so no table collapses to
//                                    one entry), then opens each and looks up the time and the bytes
//                                    of every sample; prints the cost per sample at each size, which
//                                    must stay flat (total time linear in the sample count).
//   movie_read_bench read FILE       opens FILE and reads every sample of its first video track with
//                                    GetMediaSample into one reused handle; prints bytes and seconds
//                                    (bench/read_vs_cat.sh compares it with cat).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/quicktime/api/movies.h"

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

// Builds the movie in memory, then writes it to path by flattening. The order matters: samples are
// added between BeginMediaEdits and EndMediaEdits, the media is placed in the track once its total
// length is known, and flattening comes last because it writes the movie as it then stands.
qt::OSErr buildMovie(const std::string& path, long samples) {
  qt::OwnedMovie movie = qt::NewMovie(0);
  if (!movie) return qt::GetMoviesError();
  // Track sizes are 16.16 fixed point, so this is 16 by 8 pixels, matching the width and height in
  // the description below.
  qt::Track track = qt::NewMovieTrack(movie.get(), 16 << 16, 8 << 16, 0);
  qt::Media media = track ? qt::NewTrackMedia(track, qt::VideoMediaType, 24000, nullptr, 0) : nullptr;
  if (!media) return qt::GetMoviesError();
  qt::ImageDescription d{};
  d.idSize = sizeof d;
  d.cType = qt::FOUR_CHAR_CODE("r10k");
  d.dataRefIndex = 1;
  d.width = 16;
  d.height = 8;
  // Also 16.16 fixed point: 0x48 is 72, so 72 pixels per inch.
  d.hRes = d.vRes = 0x480000;
  d.frameCount = 1;
  d.depth = 24;
  d.clutID = -1;
  qt::OwnedHandle desc = qt::NewHandleFromBytes(&d, sizeof d);
  // One buffer serves all samples; its 8 bytes cover the largest, which takes 6.
  qt::OwnedHandle data = qt::NewHandle(8);
  if (!desc || !data) return qt::memFullErr;
  if (qt::OSErr e = qt::BeginMediaEdits(media); e != qt::noErr) return e;
  qt::TimeValue total = 0;
  for (long i = 0; i < samples; ++i) {
    // The low four bytes of the sample number, lowest first, then the same again: sample 258 gives
    // 2, 1, 0, 0, 2, 1, 0, 0.
    for (int b = 0; b < 8; ++b) data->data()[b] = static_cast<std::uint8_t>(i >> (b % 4 * 8));
    // Sizes cycle through 4, 5 and 6 bytes while durations alternate between 1000 and 1001, so
    // neighbouring samples differ in both.
    const unsigned long size = 4 + static_cast<unsigned long>(i % 3);
    const qt::TimeValue dur = 1000 + static_cast<qt::TimeValue>(i % 2);
    if (qt::OSErr e = qt::AddMediaSample(media, data.get(), 0, size, dur, desc.get(), 1, 0, nullptr); e != qt::noErr)
      return e;
    // Half the samples last 1000 and half 1001, so 200,000 of them add up to 200,100,000, well
    // within a 32-bit time value.
    total += dur;
  }
  if (qt::OSErr e = qt::EndMediaEdits(media); e != qt::noErr) return e;
  // Places the whole media at the start of the track at normal speed; 0x10000 is 1.0 in fixed
  // point.
  if (qt::OSErr e = qt::InsertMediaIntoTrack(track, 0, 0, total, 0x10000); e != qt::noErr) return e;
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  if (qt::OSErr e = qt::QTNewDataReferenceFromFullPathCFString(path, qt::kQTNativeDefaultPathStyle, 0, &ref, &refType);
      e != qt::noErr)
    return e;
  // Copies the samples into the file and replaces one left by an earlier run. The returned movie
  // serves only to tell success from failure.
  qt::OwnedMovie flat = qt::FlattenMovieDataToDataRef(
      movie.get(), qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, ref.get(), refType,
      qt::FOUR_CHAR_CODE("TVOD"), qt::smSystemScript, qt::createMovieFileDeleteCurFile);
  return flat ? qt::noErr : qt::GetMoviesError();
}

// Opens the movie and looks up the time and bytes of every sample; returns seconds, or -1.
double openAndLookUp(const std::string& path, long expected, unsigned long long* checksum) {
  // The clock starts before the open, so the cost of parsing the sample tables is part of the
  // result.
  const auto t0 = Clock::now();
  qt::OwnedMovie movie;
  if (qt::NewMovieFromFilePath(path, &movie) != qt::noErr) return -1;
  // Track indexes count from 1, as do the sample numbers in the loop below.
  qt::Media media = qt::GetTrackMedia(qt::GetMovieIndTrack(movie.get(), 1));
  const long count = qt::GetMediaSampleCount(media);
  if (count != expected) return -1;
  qt::OwnedHandle data = qt::NewHandle(0);
  for (long n = 1; n <= count; ++n) {
    qt::TimeValue t = -1, d = 0;
    qt::SampleNumToMediaTime(media, n, &t, &d);
    long size = 0;
    // The fetch goes by time, not by number, so each round of the loop makes two lookups: number
    // to time, then time to sample. The handle starts empty and is grown by the call; the 1 asks
    // for a single sample.
    if (qt::GetMediaSample(media, data.get(), 0, &size, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) !=
        qt::noErr)
      return -1;
    *checksum += static_cast<unsigned long long>(t) + data->data()[0] + static_cast<unsigned long long>(size);
  }
  return secondsSince(t0);
}

// Builds all the movies first, then times them, so that writing never falls inside a measured
// round. A failed build or read ends the run with status 1; the movies stay in dir and are rebuilt
// next time.
int scaling(const std::string& dir) {
  std::filesystem::create_directories(dir);
  const std::vector<long> sizes = {2000, 20000, 200000};
  std::vector<std::string> paths;
  for (long n : sizes) {
    paths.push_back(dir + "/samples_" + std::to_string(n) + ".mov");
    const auto t0 = Clock::now();
    if (qt::OSErr e = buildMovie(paths.back(), n); e != qt::noErr) {
      std::fprintf(stderr, "building %ld samples failed: %d %s\n", n, e, qt::GetMoviesErrorText().c_str());
      return 1;
    }
    std::printf("built %7ld samples in %.3f s\n", n, secondsSince(t0));
  }
  // Interleaved rounds; per size the median of the rounds. Small sizes repeat within a round so
  // every measurement covers about the same number of samples.
  const int rounds = 7;
  // One inner list per size, holding the seconds per sample of each round.
  std::vector<std::vector<double>> perSample(sizes.size());
  // Fed by each lookup and printed at the end, so the compiler cannot drop the reads as unused.
  unsigned long long checksum = 0;
  for (int r = 0; r < rounds; ++r) {
    for (std::size_t i = 0; i < sizes.size(); ++i) {
      // Gives 100, 10 and 1 repeats, or 200,000 samples per size. This relies on the last size
      // being the largest and a multiple of the others.
      const long repeats = sizes.back() / sizes[i];
      double total = 0;
      for (long k = 0; k < repeats; ++k) {
        const double s = openAndLookUp(paths[i], sizes[i], &checksum);
        if (s < 0) {
          std::fprintf(stderr, "reading %s failed: %s\n", paths[i].c_str(), qt::GetMoviesErrorText().c_str());
          return 1;
        }
        total += s;
      }
      // The mean over the repeats, with the cost of each open spread over the samples it served.
      perSample[i].push_back(total / static_cast<double>(repeats * sizes[i]));
    }
  }
  std::printf("%10s %16s %14s\n", "samples", "ns per sample", "total ms");
  std::vector<double> medians;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    // A copy, since nth_element reorders it. With 7 rounds, index 3 is the true median; an even
    // number of rounds would give the upper of the two middle values.
    auto v = perSample[i];
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    medians.push_back(v[v.size() / 2]);
    // The medians are in seconds: 50 ns per sample over 200,000 samples would show as 10 ms.
    std::printf("%10ld %16.1f %14.2f\n", sizes[i], medians.back() * 1e9, medians.back() * static_cast<double>(sizes[i]) * 1e3);
  }
  // The medians follow the order of sizes, so back is the largest movie and front the smallest.
  std::printf("per-sample cost 200,000 / 2,000: %.2fx (flat is 1.0; linear total)  [checksum %llu]\n",
              medians.back() / medians.front(), checksum % 1000);
  return 0;
}

// Times the open together with the reads. The first failing sample ends the run with status 1 and
// no figures.
int readAll(const std::string& path) {
  const auto t0 = Clock::now();
  qt::OwnedMovie movie;
  if (qt::NewMovieFromFilePath(path, &movie) != qt::noErr) {
    std::fprintf(stderr, "open failed: %s\n", qt::GetMoviesErrorText().c_str());
    return 1;
  }
  // The index counts video tracks only, so a sound track stored ahead of the video does not shift
  // it.
  qt::Media media =
      qt::GetTrackMedia(qt::GetMovieIndTrackType(movie.get(), 1, qt::VideoMediaType, qt::movieTrackMediaType));
  const long count = qt::GetMediaSampleCount(media);
  qt::OwnedHandle data = qt::NewHandle(0);
  unsigned long long bytes = 0;
  unsigned sum = 0;
  for (long n = 1; n <= count; ++n) {
    qt::TimeValue t = -1;
    qt::SampleNumToMediaTime(media, n, &t, nullptr);
    long size = 0;
    if (qt::GetMediaSample(media, data.get(), 0, &size, t, nullptr, nullptr, nullptr, nullptr, 1, nullptr, nullptr) !=
        qt::noErr) {
      std::fprintf(stderr, "sample %ld failed: %s\n", n, qt::GetMoviesErrorText().c_str());
      return 1;
    }
    bytes += static_cast<unsigned long long>(size);
    // Uses one byte from the middle of the sample, index 2 of 5 for example, so that the data is
    // really touched. The sum may wrap, as only its last digit is printed.
    sum += data->data()[static_cast<std::size_t>(size) / 2];
  }
  std::printf("%ld samples, %llu bytes, %.4f s [%u]\n", count, bytes, secondsSince(t0), sum % 10);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "scaling";
  if (mode == "scaling") {
    const std::string dir = argc > 2 ? argv[2] : (std::filesystem::temp_directory_path() / "mov2dpx-read-bench").string();
    return scaling(dir);
  }
  // A read without a file name falls through to the usage text and status 2, as an unknown mode
  // does.
  if (mode == "read" && argc > 2) return readAll(argv[2]);
  std::fprintf(stderr, "usage: movie_read_bench scaling [DIR] | read FILE\n");
  return 2;
}
