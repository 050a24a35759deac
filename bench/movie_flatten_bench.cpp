// movie_flatten_bench SRC DST: opens SRC and flattens it into DST (movie atom first, every sample
// copied), as the movie source's flattenToFile does; prints the bytes written and the seconds taken.
// bench/flatten_vs_cp.sh compares it with cp on the same file.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/quicktime/api/movies.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: movie_flatten_bench SRC DST\n");
    return 2;
  }
  const auto t0 = std::chrono::steady_clock::now();
  qt::OwnedMovie movie;
  if (qt::NewMovieFromFilePath(argv[1], &movie) != qt::noErr) {
    std::fprintf(stderr, "open failed: %s\n", qt::GetMoviesErrorText().c_str());
    return 1;
  }
  qt::OwnedHandle ref;
  qt::OSType refType = 0;
  if (qt::QTNewDataReferenceFromFullPathCFString(argv[2], qt::kQTNativeDefaultPathStyle, 0, &ref, &refType) != qt::noErr) {
    std::fprintf(stderr, "no data reference: %s\n", qt::GetMoviesErrorText().c_str());
    return 1;
  }
  qt::OwnedMovie flat = qt::FlattenMovieDataToDataRef(
      movie.get(), qt::flattenAddMovieToDataFork | qt::flattenForceMovieResourceBeforeMovieData, ref.get(), refType,
      qt::FOUR_CHAR_CODE("TVOD"), qt::smSystemScript, qt::createMovieFileDeleteCurFile | qt::createMovieFileDontCreateResFile);
  if (!flat) {
    std::fprintf(stderr, "flatten failed: %d %s\n", qt::GetMoviesError(), qt::GetMoviesErrorText().c_str());
    return 1;
  }
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("%llu bytes, %.4f s\n", static_cast<unsigned long long>(std::filesystem::file_size(argv[2])), s);
  return 0;
}
