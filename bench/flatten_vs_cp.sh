#!/usr/bin/env bash
# Flattening a 1080p 10-bit movie (>= 240 frames) vs `cp` of the same file, interleaved rounds, the
# source in the page cache and each output removed before the next round; prints both medians and
# the speed ratio (target >= 80%).
#   bench/flatten_vs_cp.sh BUILD_DIR [FRAMES=240] [ROUNDS=7]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: flatten_vs_cp.sh BUILD_DIR [FRAMES] [ROUNDS]}
frames=${2:-240}
rounds=${3:-7}
bench=$build/bench/movie_flatten_bench
[ -x "$bench" ] || { echo "build the movie_flatten_bench target first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
movie=$(make_1080p_movie "$work" "$frames")
echo "movie: $(stat -c %s "$movie") bytes, $frames frames"
"$bench" "$movie" "$work/flat.mov"      # checks the flatten works and warms the cache
ffprobe -v error -count_packets -select_streams v:0 -show_entries stream=nb_read_packets -of csv=p=0 "$work/flat.mov"
: > "$work/flatten" ; : > "$work/cp"
for ((i = 0; i < rounds; i++)); do
  rm -f "$work/flat.mov" "$work/copy.mov"; sync; sleep 0.5
  time_ns "$bench" "$movie" "$work/flat.mov" >> "$work/flatten"
  rm -f "$work/flat.mov" "$work/copy.mov"; sync; sleep 0.5
  time_ns cp "$movie" "$work/copy.mov" >> "$work/cp"
done
f=$(median < "$work/flatten"); c=$(median < "$work/cp")
awk -v f="$f" -v c="$c" 'BEGIN {
  printf "flatten: median %.1f ms\ncp:      median %.1f ms\nspeed of flatten vs cp: %.0f%% (target >= 80%%)\n",
         f / 1e6, c / 1e6, 100 * c / f }'
