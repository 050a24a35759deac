#!/usr/bin/env bash
# Runs a libFuzzer target for a bounded time: scripts/fuzz.sh [SECONDS] [TARGET] (default 600, movie).
# TARGET is movie (open_movie_fuzzer: fuzz/corpus, fuzz/movie.dict), dpx (dpx_header_fuzzer:
# fuzz/corpus_dpx, fuzz/dpx.dict), manifest (checksum_manifest_fuzzer: fuzz/corpus_manifest,
# fuzz/manifest.dict) or all (each in turn, SECONDS each).
# Builds the libraries with clang, libFuzzer, ASan and UBSan (with float-cast-overflow) into
# build-fuzz/; new inputs go to build-fuzz/corpus/TARGET (the committed seeds are only read),
# crashes to build-fuzz/findings/TARGET. MOV2DPX_FUZZ_JOBS=N (default 1) runs N fuzzing processes
# side by side. A movie finding belongs in tests/platform/quicktime/hostile/ with the error it gives
# in that folder's EXPECTED; a DPX header or manifest finding in tests/fuzz_findings/ with its own.
set -euo pipefail
seconds=${1:-600}
target=${2:-movie}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${MOV2DPX_FUZZ_BUILD:-$root/build-fuzz}
jobs=${MOV2DPX_FUZZ_JOBS:-1}

if [ "$target" = all ]; then
  for t in movie dpx manifest; do "$0" "$seconds" "$t"; done
  exit 0
fi
case "$target" in
  movie) binary=open_movie_fuzzer seeds=corpus dict=movie.dict max_len=65536 ;;
  dpx) binary=dpx_header_fuzzer seeds=corpus_dpx dict=dpx.dict max_len=8192 ;;
  manifest) binary=checksum_manifest_fuzzer seeds=corpus_manifest dict=manifest.dict max_len=200000 ;;
  *) echo "fuzz.sh: no target '$target' (movie, dpx, manifest or all)" >&2; exit 2 ;;
esac

cmake -S "$root" -B "$build" -G Ninja \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined,float-cast-overflow -fno-sanitize-recover=undefined,float-cast-overflow -fno-omit-frame-pointer" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined,float-cast-overflow" \
  -DMOV2DPX_FUZZ=ON -DMOV2DPX_TESTS=OFF -DMOV2DPX_BENCH=OFF >/dev/null
cmake --build "$build" --target "$binary"

corpus=$build/corpus/$target
findings=$build/findings/$target
mkdir -p "$corpus" "$findings"
cd "$findings"
args=(-max_total_time="$seconds" -max_len="$max_len" -rss_limit_mb=2048 -timeout=10
      -dict="$root/fuzz/$dict" -artifact_prefix="$findings/" -print_final_stats=1)
if [ "$jobs" -gt 1 ]; then
  args+=(-fork="$jobs" -ignore_crashes=0)
fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
exec "$build/fuzz/$binary" "${args[@]}" "$corpus" "$root/fuzz/$seeds"
