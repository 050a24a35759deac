#!/usr/bin/env bash
# Writers side by side with the machine's limit at the same number of writers: mov2dpx -j 1, 2, 4,
# 8 and its default, and bench/convert_limit_bench (the same files written by a minimal
# read-header-write loop straight under their names, no rename) with 1, 2, 4 and 8 writers (writer i
# taking frames i, i + N, ...), every comparison within this one run, interleaved (each round
# starting with the next command), the same pause before each, output folder emptied outside the
# timing, medians of the per-round ratios:
#  1. 240 frames of 1920x1080 r10k (8 MB a frame: writing the bytes dominates);
#  2. 2,400 frames of 320x240 r10k (300 KB a frame: creating the files dominates);
#  3. growth: the time per frame at 24,000 small frames against 2,400, for the default -j and for
#     the 8-writer limit (the larger sequence is removed while it is written);
#  4. peak memory (max RSS) at each N on the 1080p movie, and at -j 8 on 240 and on 2,400 small
#     frames: it may grow with N (a frame's buffer per writer), not with the frame count.
# Prints each -j N against the limit with N writers and against -j 1, the voluntary context switches
# (hand-offs between threads), one limit writer whose files are unnamed until linked whole (what
# making a file appear only whole costs alone) against the plain one and against -j 1, and the
# targets: 320x240 -j 8 <= 1.15x the 8-writer limit, -j 8 no slower than -j 4, -j 1 <= 1.10x the
# 1-writer limit; 1080p default -j <= 1.10x the 8-writer limit; growth 24,000 / 2,400 per frame of
# the default -j <= 1.2x the 8-writer limit's.
#   bench/parallel_convert.sh BUILD_DIR [ROUNDS=7] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (3 rounds, 1 s pause, 60 1080p, 600 and 6,000 small frames: proves the
# script runs), FRAMES_HD=240, FRAMES_SMALL=2400, FRAMES_GROWTH=24000 (0: no growth section),
# JOBS="1 2 4 8", SECTIONS="hd small growth memory" (those to run). Needs about 5 GB free in TMPDIR
# for the 1080p section (the movie and one output), and the growth movie's size for the growth
# section (7.4 GB at 24,000 frames).
# Use a release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers) for figures worth quoting;
# the machine's load at the start and the end is printed: on a shared machine, quote it.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: parallel_convert.sh BUILD_DIR [ROUNDS] [PAUSE_SECONDS]}
if [ "${QUICK:-0}" = 1 ]; then
  rounds=${2:-3}; pause=${3:-1}; hd_frames=${FRAMES_HD:-60}; small_frames=${FRAMES_SMALL:-600}
  growth_frames=${FRAMES_GROWTH:-6000}
else
  rounds=${2:-7}; pause=${3:-3}; hd_frames=${FRAMES_HD:-240}; small_frames=${FRAMES_SMALL:-2400}
  growth_frames=${FRAMES_GROWTH:-24000}
fi
read -ra jobs <<< "${JOBS:-1 2 4 8}"
sections=" ${SECTIONS:-hd small growth memory} "
section() { [[ $sections == *" $1 "* ]]; }
mov2dpx=$build/cli/mov2dpx
limit=$build/bench/convert_limit_bench
for exe in "$mov2dpx" "$limit"; do
  [ -x "$exe" ] || { echo "build the mov2dpx and convert_limit_bench targets first ($exe)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-parallel.XXXXXX")
reaper=
trap '[ -z "$reaper" ] || kill "$reaper" 2>/dev/null || true; rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) processors; pause ${pause}s before every command"

# per_frame NAME FRAMES: median ms per frame.
per_frame() { awk -v f="$2" '{print $1 / 1e6 / f}' "$work/$1.times" | median | xargs printf '%.3f'; }
# verdict WHAT RATIO TARGET
verdict() { awk -v r="$2" -v t="$3" -v w="$1" 'BEGIN {printf "  %-34s %5.2fx  (target <= %.2fx: %s)\n", w, r, t, r <= t ? "met" : "NOT MET"}'; }

# compare LABEL MOVIE FRAMES: mov2dpx at each N and the default, the limit at each N, interleaved;
# prints the table, each -j N against the limit with N writers and against -j 1.
compare() {
  local label=$1 movie=$2 frames=$3 n names=()
  sample_list "$movie" "$work/samples_$label"
  checked_run "$movie" "$frames"
  for n in "${jobs[@]}"; do
    eval "run_${label}_j$n() { timed ${label}_j$n \"\$mov2dpx\" -q -j $n -o \"\$out\" \"$movie\"; }"
    eval "run_${label}_limit$n() { timed ${label}_limit$n \"\$limit\" --writers $n \"$movie\" \"\$work/samples_$label\" \"\$out\"; }"
    names+=("${label}_j$n" "${label}_limit$n")
  done
  eval "run_${label}_jdefault() { timed ${label}_jdefault \"\$mov2dpx\" -q -o \"\$out\" \"$movie\"; }"
  # The limit with what atomicity costs alone: each file unnamed until it is linked whole, as ours.
  eval "run_${label}_unnamed1() { timed ${label}_unnamed1 \"\$limit\" --unnamed \"$movie\" \"\$work/samples_$label\" \"\$out\"; }"
  names+=("${label}_jdefault" "${label}_unnamed1")
  interleaved "$rounds" "${names[@]}"
  table "${names[@]}"
  printf "  %-10s %12s %12s %16s %12s %14s\n" writers "ms/frame" "limit ms/fr" "-j N / limit N" "x of -j 1" "vol. switches"
  for n in "${jobs[@]}"; do
    printf "  -j %-7s %12s %12s %15sx %11sx %14s\n" "$n" "$(per_frame "${label}_j$n" "$frames")" \
      "$(per_frame "${label}_limit$n" "$frames")" "$(ratio_median "${label}_j$n" "${label}_limit$n")" \
      "$(ratio_median "${label}_j$n" "${label}_j1")" "$(col_median "$work/${label}_j$n.times" 5)"
  done
  printf "  -j default %11s %12s %15s  %11sx %14s\n" "$(per_frame "${label}_jdefault" "$frames")" - - \
    "$(ratio_median "${label}_jdefault" "${label}_j1")" "$(col_median "$work/${label}_jdefault.times" 5)"
  echo "  limit's voluntary switches with ${jobs[-1]} writers: $(col_median "$work/${label}_limit${jobs[-1]}.times" 5)"
  if [[ " ${jobs[*]} " == *" 1 "* ]]; then
    echo "  one writer with unnamed files / plain limit: $(ratio_median "${label}_unnamed1" "${label}_limit1")x;" \
      "-j 1 / it: $(ratio_median "${label}_j1" "${label}_unnamed1")x (what atomicity costs, and ours above it)"
  fi
}

# ---- 1. 1080p
if section hd; then
  hd=$(make_1080p_movie "$work" "$hd_frames")
  echo
  echo "1. $hd_frames frames of 1920x1080 r10k ($(stat -c %s "$hd") bytes), $rounds rounds"
  compare hd "$hd" "$hd_frames"
  verdict "default -j / limit, 8 writers" "$(ratio_median hd_jdefault hd_limit8)" 1.10
  verdict "-j 1 / limit, 1 writer" "$(ratio_median hd_j1 hd_limit1)" 1.10
  # The 1080p movie is not needed again but for its first sample's size.
  awk '{print $2; exit}' "$work/samples_hd" > "$work/hd_frame_bytes"
  rm -f "$hd"
fi

# ---- 2. 320x240
small=$(make_r10k_movie "$work" 320 240 "$small_frames")
sample_list "$small" "$work/samples_small"
if section small; then
  echo
  echo "2. $small_frames frames of 320x240 r10k ($(stat -c %s "$small") bytes), $rounds rounds"
  compare small "$small" "$small_frames"
  verdict "-j 8 / limit, 8 writers" "$(ratio_median small_j8 small_limit8)" 1.15
  verdict "-j 8 / -j 4" "$(ratio_median small_j8 small_j4)" 1.00
  verdict "-j 1 / limit, 1 writer" "$(ratio_median small_j1 small_limit1)" 1.10
fi

# ---- 3. growth with the frame count
if section growth && [ "$growth_frames" -gt 0 ]; then
  many=$(make_r10k_movie "$work" 320 240 "$growth_frames")
  sample_list "$many" "$work/samples_many"
  echo
  echo "3. growth: $growth_frames frames of 320x240 r10k ($(stat -c %s "$many") bytes) against $small_frames, $rounds rounds"
  checked_run "$many" "$growth_frames"
  # The large sequence would need as much disk as its movie: a reaper removes finished frames while
  # it is written; the small one gets the same reaper, so that both pay for it.
  run_few_j()      { with_reaper 1 timed few_j "$mov2dpx" -q -o "$out" "$small"; }
  run_many_j()     { with_reaper 1 timed many_j "$mov2dpx" -q -o "$out" "$many"; }
  run_few_limit()  { with_reaper 1 timed few_limit "$limit" --writers 8 "$small" "$work/samples_small" "$out"; }
  run_many_limit() { with_reaper 1 timed many_limit "$limit" --writers 8 "$many" "$work/samples_many" "$out"; }
  interleaved "$rounds" few_j many_j few_limit many_limit
  table few_j many_j few_limit many_limit
  # Per round: (time per frame at many) / (time per frame at few), for each.
  growth() { paste -d' ' "$work/$2.times" "$work/$1.times" | awk -v a="$small_frames" -v b="$growth_frames" '{n = NF / 2; print ($1 / b) / ($(1 + n) / a)}'; }
  paste -d' ' <(growth few_j many_j) <(growth few_limit many_limit) > "$work/growth"
  printf "  time per frame, %s / %s frames: default -j %.2fx, 8-writer limit %.2fx\n" "$growth_frames" "$small_frames" \
    "$(awk '{print $1}' "$work/growth" | median)" "$(awk '{print $2}' "$work/growth" | median)"
  echo "  per round, default -j's growth / the limit's: $(awk '{printf "%.2f ", $1 / $2}' "$work/growth")"
  verdict "growth, default -j / limit's" "$(awk '{print $1 / $2}' "$work/growth" | median)" 1.20
  rm -f "$many"
fi

# ---- 4. peak memory
if section memory; then
  echo
  echo "4. peak memory (median max RSS, MB)"
  if section hd; then
    for n in "${jobs[@]}"; do
      printf "  1080p -j %-3s %8.1f MB\n" "$n" "$(col_median "$work/hd_j$n.times" 2 | awk '{print $1 / 1024}')"
    done
    printf "  (a 1080p frame is %.1f MB; growth with N is the writers' frame buffers)\n" \
      "$(awk '{print $1 / 1048576}' "$work/hd_frame_bytes")"
  fi
  few=$(make_r10k_movie "$work" 320 240 $((small_frames / 10)))
  run_mem_few()  { timed mem_few "$mov2dpx" -q -j 8 -o "$out" "$few"; }
  run_mem_many() { timed mem_many "$mov2dpx" -q -j 8 -o "$out" "$small"; }
  interleaved "$rounds" mem_few mem_many
  awk -v a="$(col_median "$work/mem_few.times" 2)" -v b="$(col_median "$work/mem_many.times" 2)" \
    -v fa=$((small_frames / 10)) -v fb="$small_frames" 'BEGIN {
    d = b - a; if (d < 0) d = -d
    printf "  320x240 -j 8: %.1f MB at %d frames, %.1f MB at %d frames; difference %.1f MB (target: under 1 MB, %s)\n",
           a / 1024, fa, b / 1024, fb, d / 1024, d < 1024 ? "met" : "NOT MET" }'
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
