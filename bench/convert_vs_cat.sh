#!/usr/bin/env bash
# The conversion's speed and memory, every comparison within this one run:
#  1. A 1080p 10-bit RGB movie converted by the built mov2dpx with one writer (-j 1; more writers are
#     bench/parallel_convert.sh's), side by side with
#       cat:    `cat movie > /dev/null` (reading the movie once, nothing written),
#       limit:  bench/convert_limit_bench, the same files written by a minimal read-header-write loop,
#       ffmpeg: `ffmpeg -i movie -c:v dpx -pix_fmt gbrp10be out/%05d.dpx`, the usual peer.
#  2. Cost per frame at 100, 1,000 and 10,000 frames, ours and the limit. At 320x240: 10,000 1080p
#     frames would take 83 GB of movie and as much again of output; small frames keep the movie in
#     the page cache and make the per-file work, where a cost growing with the count would show, dominate.
#  3. Small frames (320x240, 24,000 of them, file creation dominating): ours vs the limit.
#  4. Peak memory (max RSS) of our conversion of the 1080p movie at 240 and at 2,400 frames; it must
#     not grow with the frame count (target: within two frames' worth). Last, as its 20 GB movie
#     pushes the others out of the page cache.
# Page cache warm (one checked run first), commands interleaved (each round starting with the next
# one), the same pause before each, output folder emptied outside the timing; whole-process wall
# time, peak memory and CPU time from /usr/bin/time. Prints medians and per-round ratios.
#   bench/convert_vs_cat.sh BUILD_DIR [FRAMES=240] [ROUNDS=8] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (fewer rounds, shorter pause, 6,000 small frames, one memory round),
# SCALE_COUNTS="100 1000 10000", SMALL_FRAMES=24000, MEM_FRAMES=2400, SMALL_ROUNDS, MEM_ROUNDS.
# Needs about 30 GB free in TMPDIR (the 2,400-frame movie; its output is removed while it is written).
# Use a release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers) for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: convert_vs_cat.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
quick=${QUICK:-0}
frames=${2:-240}
if [ "$quick" = 1 ]; then
  rounds=${3:-3}; pause=${4:-1}
  small_frames=${SMALL_FRAMES:-6000}; small_rounds=${SMALL_ROUNDS:-3}; mem_rounds=${MEM_ROUNDS:-1}
else
  rounds=${3:-8}; pause=${4:-3}
  small_frames=${SMALL_FRAMES:-24000}; small_rounds=${SMALL_ROUNDS:-5}; mem_rounds=${MEM_ROUNDS:-3}
fi
read -ra scale_counts <<< "${SCALE_COUNTS:-100 1000 10000}"
mem_frames=${MEM_FRAMES:-2400}
mov2dpx=$build/cli/mov2dpx
limit=$build/bench/convert_limit_bench
for exe in "$mov2dpx" "$limit"; do
  [ -x "$exe" ] || { echo "build the mov2dpx and convert_limit_bench targets first ($exe)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-bench.XXXXXX")
reaper=
trap '[ -z "$reaper" ] || kill "$reaper" 2>/dev/null || true; rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); pause ${pause}s before every command"

# ---- 1. 1080p: ours, the limit, ffmpeg, cat
movie=$(make_1080p_movie "$work" "$frames")
sample_list "$movie" "$work/samples"
echo
echo "1. $frames frames of 1920x1080 r10k ($(stat -c %s "$movie") bytes), $rounds rounds"
checked_run "$movie" "$frames"
run_ours()   { timed ours "$mov2dpx" -q -j 1 -o "$out" "$movie"; }
run_limit()  { timed limit "$limit" "$movie" "$work/samples" "$out"; }
run_ffmpeg() { timed ffmpeg ffmpeg -nostdin -v error -i "$movie" -c:v dpx -pix_fmt gbrp10be "$out/%05d.dpx"; }
run_cat()    { timed cat cat "$movie"; }
interleaved "$rounds" ours limit ffmpeg cat
table ours limit ffmpeg cat
echo "  per round, ms: ours $(rounds_ms ours)| limit $(rounds_ms limit)"
echo "  per round, ours / limit: $(ratio_rounds ours limit)"
echo "  ours / limit:  median $(ratio_median ours limit)x  (target <= 1.15x)"
echo "  ours / ffmpeg: median $(ratio_median ours ffmpeg)x  (target < 1 in every round:" \
  "$(paste -d' ' "$work/ours.times" "$work/ffmpeg.times" |
     awk '$1 >= $5 {bad++} END {print bad ? bad " rounds slower" : "all faster"}'))"
echo "  ours / cat:    median $(ratio_median ours cat)x"

# ---- 2. cost per frame at 100, 1,000, 10,000 frames (320x240)
echo
echo "2. cost per frame at ${scale_counts[*]} frames of 320x240 r10k, ours and the limit, $rounds rounds"
scale_names=()
for n in "${scale_counts[@]}"; do
  m=$(make_r10k_movie "$work" 320 240 "$n")
  sample_list "$m" "$work/samples_$n"
  checked_run "$m" "$n"
  eval "run_ours$n()  { timed ours$n \"\$mov2dpx\" -q -j 1 -o \"\$out\" \"$m\"; }"
  eval "run_limit$n() { timed limit$n \"\$limit\" \"$m\" \"\$work/samples_$n\" \"\$out\"; }"
  scale_names+=("ours$n" "limit$n")
done
interleaved "$rounds" "${scale_names[@]}"
printf "  %-8s %16s %16s %14s\n" frames "ours us/frame" "limit us/frame" "ours / limit"
for n in "${scale_counts[@]}"; do
  printf "  %-8s %16.1f %16.1f %13sx\n" "$n" \
    "$(awk -v n="$n" '{print $1 / 1e3 / n}' "$work/ours$n.times" | median)" \
    "$(awk -v n="$n" '{print $1 / 1e3 / n}' "$work/limit$n.times" | median)" "$(ratio_median "ours$n" "limit$n")"
done
# The whole-process time includes a fixed start-up cost that a short run cannot spread; the
# difference between two counts, per added frame, leaves it out.
for ((k = 1; k < ${#scale_counts[@]}; k++)); do
  a=${scale_counts[k - 1]} b=${scale_counts[k]}
  printf "  per added frame, %s -> %s frames: ours %.1f us, limit %.1f us\n" "$a" "$b" \
    "$(paste -d' ' "$work/ours$b.times" "$work/ours$a.times" | awk -v a="$a" -v b="$b" '{print ($1 - $5) / 1e3 / (b - a)}' | median)" \
    "$(paste -d' ' "$work/limit$b.times" "$work/limit$a.times" | awk -v a="$a" -v b="$b" '{print ($1 - $5) / 1e3 / (b - a)}' | median)"
done
first=${scale_counts[0]} last=${scale_counts[${#scale_counts[@]} - 1]}
echo "  ours per frame, $last / $first frames: median $(paste -d' ' "$work/ours$last.times" "$work/ours$first.times" |
  awk -v a="$first" -v b="$last" '{print ($1 / b) / ($5 / a)}' | median | xargs printf '%.2f')x  (flat: about 1, start-up cost makes the short run dearer)"
for n in "${scale_counts[@]}"; do rm -f "$work/r10k_320x240_$n.mov"; done

# ---- 3. small frames: 320x240, 24,000 frames, ours vs the limit
small=$(make_r10k_movie "$work" 320 240 "$small_frames")
sample_list "$small" "$work/samples_small"
echo
echo "3. $small_frames frames of 320x240 r10k ($(stat -c %s "$small") bytes), $small_rounds rounds"
checked_run "$small" "$small_frames"
run_ours_small()  { timed ours_small "$mov2dpx" -q -j 1 -o "$out" "$small"; }
run_limit_small() { timed limit_small "$limit" "$small" "$work/samples_small" "$out"; }
interleaved "$small_rounds" ours_small limit_small
table ours_small limit_small
echo "  per round, ms: ours $(rounds_ms ours_small)| limit $(rounds_ms limit_small)"
echo "  per round, ours / limit: $(ratio_rounds ours_small limit_small)"
echo "  ours / limit:  median $(ratio_median ours_small limit_small)x  (target <= 1.15x)"
rm -f "$small"

# ---- 4. peak memory at 240 and 2,400 frames of 1080p
echo
frame_bytes=$(awk '{print $2; exit}' "$work/samples")
need_kb=$(($(stat -c %s "$movie") / 1024 * mem_frames / frames + 4 * 1024 * 1024))
have_kb=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
if [ "$have_kb" -lt "$need_kb" ]; then
  echo "4. peak memory: NOT MEASURED, needs $((need_kb / 1048576)) GB free in $work's file system, has $((have_kb / 1048576)) GB" >&2
  exit 1
fi
big=$(make_1080p_movie "$work" "$mem_frames")
echo "4. peak memory of ours, $frames and $mem_frames frames of 1920x1080 r10k, $mem_rounds rounds"
# The 2,400-frame output would need as much disk as the movie: a reaper removes finished frames
# (temporary names end in .tmp and are left alone) while the conversion runs. Both counts get it.
run_mem_short() { with_reaper 1 timed mem_short "$mov2dpx" -q -j 1 -o "$out" "$movie"; }
run_mem_long()  { with_reaper 1 timed mem_long "$mov2dpx" -q -j 1 -o "$out" "$big"; }
interleaved "$mem_rounds" mem_short mem_long
s=$(col_median "$work/mem_short.times" 2) l=$(col_median "$work/mem_long.times" 2)
echo "  peak KB per round, $frames frames: $(awk '{printf "%s ", $2}' "$work/mem_short.times")"
echo "  peak KB per round, $mem_frames frames: $(awk '{printf "%s ", $2}' "$work/mem_long.times")"
awk -v s="$s" -v l="$l" -v f="$frame_bytes" -v a="$frames" -v b="$mem_frames" 'BEGIN {
  d = l - s; if (d < 0) d = -d
  printf "  peak MB: %.1f at %d frames, %.1f at %d frames; difference %.1f MB (target <= 2 frames = %.1f MB: %s)\n",
         s / 1024, a, l / 1024, b, d / 1024, 2 * f / 1048576, (d * 1024 <= 2 * f) ? "met" : "NOT MET" }'
rm -f "$big"
