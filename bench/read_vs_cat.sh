#!/usr/bin/env bash
# Reading every sample of a 1080p 10-bit movie through the movie services vs `cat file > /dev/null`,
# page cache warm, interleaved rounds; prints both medians and the speed ratio (target >= 90%).
#   bench/read_vs_cat.sh BUILD_DIR [FRAMES=240] [ROUNDS=9]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: read_vs_cat.sh BUILD_DIR [FRAMES] [ROUNDS]}
frames=${2:-240}
rounds=${3:-9}
bench=$build/bench/movie_read_bench
[ -x "$bench" ] || { echo "build the movie_read_bench target first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
movie=$(make_1080p_movie "$work" "$frames")
echo "movie: $(stat -c %s "$movie") bytes, $frames frames"
"$bench" read "$movie"                  # warms the page cache and checks the file reads
cat "$movie" > /dev/null
: > "$work/read" ; : > "$work/cat"
for ((i = 0; i < rounds; i++)); do
  sleep 0.3; time_ns "$bench" read "$movie" >> "$work/read"
  sleep 0.3; time_ns sh -c 'cat "$1" > /dev/null' sh "$movie" >> "$work/cat"
done
r=$(median < "$work/read"); c=$(median < "$work/cat")
awk -v r="$r" -v c="$c" 'BEGIN {
  printf "read every sample: median %.1f ms\ncat > /dev/null:   median %.1f ms\nspeed of reading vs cat: %.0f%% (target >= 90%%)\n",
         r / 1e6, c / 1e6, 100 * c / r }'
