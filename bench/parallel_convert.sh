#!/usr/bin/env bash
# Writers side by side: mov2dpx -j 1, -j 2, -j 4 and -j 8 and the single-threaded limit loop
# (bench/convert_limit_bench: the same files written by a minimal read-header-write loop), every
# comparison within this one run, interleaved (each round starting with the next command), the same
# pause before each, output folder emptied outside the timing, medians and per-round ratios:
#  1. 240 frames of 1920x1080 r10k (8 MB a frame: writing the bytes dominates);
#  2. 2,400 frames of 320x240 r10k (300 KB a frame: creating the files dominates);
#  3. peak memory (max RSS) at each N on the 1080p movie, and at -j 8 on 240 and on 2,400 small
#     frames: it may grow with N (a frame's buffer per writer), not with the frame count.
# Prints the time per frame against N (the curve in the README) and the ratios beside their targets:
# 1080p -j 4 <= 0.5x -j 1 and <= 0.6x the limit; 320x240 -j 4 <= 0.6x -j 1; -j 1 <= 1.15x the limit.
#   bench/parallel_convert.sh BUILD_DIR [ROUNDS=7] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (3 rounds, 1 s pause, 60 1080p and 600 small frames: proves the script runs),
# FRAMES_HD=240, FRAMES_SMALL=2400, JOBS="1 2 4 8". Needs about 5 GB free in TMPDIR.
# Use a release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers) for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: parallel_convert.sh BUILD_DIR [ROUNDS] [PAUSE_SECONDS]}
if [ "${QUICK:-0}" = 1 ]; then
  rounds=${2:-3}; pause=${3:-1}; hd_frames=${FRAMES_HD:-60}; small_frames=${FRAMES_SMALL:-600}
else
  rounds=${2:-7}; pause=${3:-3}; hd_frames=${FRAMES_HD:-240}; small_frames=${FRAMES_SMALL:-2400}
fi
read -ra jobs <<< "${JOBS:-1 2 4 8}"
mov2dpx=$build/cli/mov2dpx
limit=$build/bench/convert_limit_bench
for exe in "$mov2dpx" "$limit"; do
  [ -x "$exe" ] || { echo "build the mov2dpx and convert_limit_bench targets first ($exe)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-parallel.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; pause ${pause}s before every command"

# compare LABEL MOVIE FRAMES: the commands interleaved on one movie; prints the table, the time per
# frame against N and the ratios; leaves the medians in median_<name>.
compare() {
  local label=$1 movie=$2 frames=$3 n names=()
  sample_list "$movie" "$work/samples_$label"
  checked_run "$movie" "$frames" -j 1
  for n in "${jobs[@]}"; do
    checked_run "$movie" "$frames" -j "$n"
    eval "run_${label}_j$n() { timed ${label}_j$n \"\$mov2dpx\" -q -j $n -o \"\$out\" \"$movie\"; }"
    names+=("${label}_j$n")
  done
  eval "run_${label}_limit() { timed ${label}_limit \"\$limit\" \"$movie\" \"\$work/samples_$label\" \"\$out\"; }"
  names+=("${label}_limit")
  interleaved "$rounds" "${names[@]}"
  table "${names[@]}"
  echo "  time per frame against writers (median ms; limit loop: $(awk -v f="$frames" '{print $1 / 1e6 / f}' \
    "$work/${label}_limit.times" | median | xargs printf '%.3f') ms):"
  for n in "${jobs[@]}"; do
    printf "    -j %-3s %8.3f ms   x%.2f of -j 1\n" "$n" \
      "$(awk -v f="$frames" '{print $1 / 1e6 / f}' "$work/${label}_j$n.times" | median)" \
      "$(ratio_median "${label}_j$n" "${label}_j1")"
  done
  echo "  per round, ms: -j 1 $(rounds_ms "${label}_j1")| -j 4 $(rounds_ms "${label}_j4")| limit $(rounds_ms "${label}_limit")"
}

# verdict WHAT RATIO TARGET
verdict() { awk -v r="$2" -v t="$3" -v w="$1" 'BEGIN {printf "  %-24s %5.2fx  (target <= %.2fx: %s)\n", w, r, t, r <= t ? "met" : "NOT MET"}'; }

# ---- 1. 1080p
hd=$(make_1080p_movie "$work" "$hd_frames")
echo
echo "1. $hd_frames frames of 1920x1080 r10k ($(stat -c %s "$hd") bytes), $rounds rounds"
compare hd "$hd" "$hd_frames"
verdict "-j 4 / -j 1" "$(ratio_median hd_j4 hd_j1)" 0.5
verdict "-j 4 / limit loop" "$(ratio_median hd_j4 hd_limit)" 0.6
verdict "-j 1 / limit loop" "$(ratio_median hd_j1 hd_limit)" 1.15

# ---- 2. 320x240
small=$(make_r10k_movie "$work" 320 240 "$small_frames")
echo
echo "2. $small_frames frames of 320x240 r10k ($(stat -c %s "$small") bytes), $rounds rounds"
compare small "$small" "$small_frames"
verdict "-j 4 / -j 1" "$(ratio_median small_j4 small_j1)" 0.6
verdict "-j 1 / limit loop" "$(ratio_median small_j1 small_limit)" 1.15

# ---- 3. peak memory
echo
echo "3. peak memory (median max RSS over the rounds above, MB)"
frame_mb=$(awk '{print $2 / 1048576; exit}' "$work/samples_hd")
for n in "${jobs[@]}"; do
  printf "  1080p -j %-3s %8.1f MB\n" "$n" "$(col_median "$work/hd_j$n.times" 2 | awk '{print $1 / 1024}')"
done
printf "  (a 1080p frame is %.1f MB; growth with N is the writers' frame buffers)\n" "$frame_mb"
few=$(make_r10k_movie "$work" 320 240 $((small_frames / 10)))
run_mem_few()  { timed mem_few "$mov2dpx" -q -j 8 -o "$out" "$few"; }
run_mem_many() { timed mem_many "$mov2dpx" -q -j 8 -o "$out" "$small"; }
interleaved "$rounds" mem_few mem_many
awk -v a="$(col_median "$work/mem_few.times" 2)" -v b="$(col_median "$work/mem_many.times" 2)" \
  -v fa=$((small_frames / 10)) -v fb="$small_frames" 'BEGIN {
  d = b - a; if (d < 0) d = -d
  printf "  320x240 -j 8: %.1f MB at %d frames, %.1f MB at %d frames; difference %.1f MB (target: under 1 MB, %s)\n",
         a / 1024, fa, b / 1024, fb, d / 1024, d < 1024 ? "met" : "NOT MET" }'
