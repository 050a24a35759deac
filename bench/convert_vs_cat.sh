#!/usr/bin/env bash
# Converting a 1080p 10-bit RGB movie to DPX with the built mov2dpx, side by side in one run with
#   cat:    `cat movie > /dev/null` (reading the movie once, nothing written),
#   limit:  bench/convert_limit_bench, the same files written by a minimal read-header-write loop,
#   ffmpeg: `ffmpeg -i movie -c:v dpx -pix_fmt gbrp10be out/%05d.dpx`, the usual peer.
# Page cache warm, commands interleaved (each round starting with the next one), the same pause before
# each, output folder emptied outside the timing; whole-process wall time and peak memory from /usr/bin/time. Prints medians and ratios.
#   bench/convert_vs_cat.sh BUILD_DIR [FRAMES=240] [ROUNDS=8] [PAUSE_SECONDS=2]
# Use a release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers) for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: convert_vs_cat.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
frames=${2:-240}
rounds=${3:-8}
pause=${4:-2}
mov2dpx=$build/cli/mov2dpx
limit=$build/bench/convert_limit_bench
for exe in "$mov2dpx" "$limit"; do
  [ -x "$exe" ] || { echo "build the mov2dpx and convert_limit_bench targets first ($exe)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
movie=$(make_1080p_movie "$work" "$frames")
ffprobe -v error -select_streams v:0 -show_entries packet=size,pos -of csv=p=0 "$movie" |
  awk -F, '{print $2, $1}' > "$work/samples"
out=$work/out
echo "movie: $(stat -c %s "$movie") bytes, $frames frames of 1920x1080 r10k; $rounds rounds, ${pause}s pause"

# One checked conversion first: it warms the page cache and shows the output is what we time.
rm -rf "$out"; mkdir "$out"
"$mov2dpx" -q -o "$out" "$movie" > "$work/paths"
[ "$(wc -l < "$work/paths")" -eq "$frames" ] || { echo "mov2dpx wrote $(wc -l < "$work/paths") files" >&2; exit 1; }
cat "$movie" > /dev/null

run_ours()   { "$mov2dpx" -q -o "$out" "$movie" > /dev/null; }
run_limit()  { "$limit" "$movie" "$work/samples" "$out"; }
run_ffmpeg() { ffmpeg -nostdin -v error -i "$movie" -c:v dpx -pix_fmt gbrp10be "$out/%05d.dpx"; }
run_cat()    { cat "$movie" > /dev/null; }
export -f run_ours run_limit run_ffmpeg run_cat
export mov2dpx limit movie out work

names=(ours limit ffmpeg cat)
for n in "${names[@]}"; do : > "$work/$n.times"; done
for ((i = 0; i < rounds; i++)); do
  # Each round starts with the next command, so that none always follows the same one.
  order=("${names[@]:i % ${#names[@]}}" "${names[@]:0:i % ${#names[@]}}")
  for n in "${order[@]}"; do
    rm -rf "$out"; mkdir "$out"; sync
    sleep "$pause"
    t0=$(date +%s%N)
    /usr/bin/time -f "%M %U %S" -o "$work/$n.rusage" bash -c "run_$n"
    t1=$(date +%s%N)
    echo "$((t1 - t0)) $(cat "$work/$n.rusage")" >> "$work/$n.times"
  done
done
rm -rf "$out"

col_median() { awk -v c="$2" '{print $c}' "$1" | median; }
printf "%-8s %12s %12s %12s\n" command "wall ms" "cpu ms" "peak MB"
for n in "${names[@]}"; do
  f=$work/$n.times
  awk '{print $1 / 1e6, ($3 + $4) * 1000, $2 / 1024}' "$f" > "$f.cols"
  printf "%-8s %12.1f %12.0f %12.1f\n" "$n" "$(col_median "$f.cols" 1)" "$(col_median "$f.cols" 2)" \
    "$(col_median "$f.cols" 3)"
done
# Per-round ratios (each round's commands ran next to each other), then their medians.
paste -d' ' "$work/ours.times" "$work/limit.times" "$work/ffmpeg.times" "$work/cat.times" |
  awk '{print $1 / $5, $1 / $9, $1 / $13}' > "$work/ratios"
echo "per round, ours / limit: $(awk '{printf "%.2f ", $1}' "$work/ratios")"
echo "ours / limit:  median $(col_median "$work/ratios" 1 | xargs printf '%.2f')x  (target <= 1.15x)"
echo "ours / ffmpeg: median $(col_median "$work/ratios" 2 | xargs printf '%.2f')x  (target < 1, every round:" \
  "$(awk '$2 >= 1 {bad++} END {print bad ? bad " slower" : "all faster"}' "$work/ratios"))"
echo "ours / cat:    median $(col_median "$work/ratios" 3 | xargs printf '%.2f')x"
