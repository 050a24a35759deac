#!/usr/bin/env bash
# Runs the movie-opening fuzzer for a bounded time: scripts/fuzz.sh [SECONDS] (default 600).
# Builds the libraries with clang, libFuzzer, ASan and UBSan (with float-cast-overflow) into
# build-fuzz/; new inputs go to build-fuzz/corpus (the committed seeds in fuzz/corpus are only
# read), crashes to build-fuzz/findings. Mutations draw on fuzz/movie.dict (atom types, codecs,
# special sizes). MOV2DPX_FUZZ_JOBS=N (default 1) runs N fuzzing processes side by side. A finding
# belongs in tests/platform/quicktime/hostile/ with the error it gives in that folder's EXPECTED.
set -euo pipefail
seconds=${1:-600}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MOV2DPX_FUZZ_BUILD:-$root/build-fuzz}
jobs=${MOV2DPX_FUZZ_JOBS:-1}

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
  -DMOV2DPX_FUZZ=ON -DMOV2DPX_TESTS=OFF -DMOV2DPX_BENCH=OFF >/dev/null
cmake --build "$build" --target open_movie_fuzzer

mkdir -p "$build/corpus" "$build/findings"
cd "$build/findings"
args=(-max_total_time="$seconds" -max_len=65536 -rss_limit_mb=2048 -timeout=10
      -dict="$root/fuzz/movie.dict" -artifact_prefix="$build/findings/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-fork="$jobs" -ignore_crashes=0)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/open_movie_fuzzer" "${args[@]}" "$build/corpus" "$root/fuzz/corpus"
