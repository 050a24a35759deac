#!/usr/bin/env bash
# The rewrap's speed and memory, every comparison within this one run:
#  1. A 1080p 10-bit RGB DPX sequence (made by our own conversion of an ffmpeg r10k movie) rewrapped
#     by `mov2dpx to-movie`, side by side with `cat` of the same files into one file (the same bytes
#     read and written once, without a movie around them). Target: the rewrap at no less than 80%
#     of cat's speed (its time at most 1.25x cat's), median of the per-round ratios.
#  2. Peak memory (max RSS) of the rewrap at FRAMES and at MEM_FRAMES frames of the same size; it
#     must not grow with the frame count beyond the sample tables (target: within 1 MB). The longer
#     sequence is made of hard links to the shorter one's files, and the movie being written has its
#     copied data punched out behind the writer (fallocate), so that 2,400 1080p frames need ~2 GB of
#     disk, not 40. Its movie passes 4 GiB: the run also checks that it has 64-bit chunk offsets.
# Page cache warm (one checked run first), commands interleaved (each round starting with the next
# one), the same pause before each, outputs removed outside the timing; whole-process wall time, peak
# memory and CPU time from /usr/bin/time. Prints medians and per-round ratios.
#   bench/to_movie_vs_cat.sh BUILD_DIR [FRAMES=240] [ROUNDS=8] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (48 frames, 3 rounds, 1 s pause, 480 frames for memory), MEM_FRAMES=2400,
# MEM_ROUNDS. Needs about 5 GB free in TMPDIR. Use a release build for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: to_movie_vs_cat.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
if [ "${QUICK:-0}" = 1 ]; then
  frames=${2:-48}; rounds=${3:-3}; pause=${4:-1}; mem_frames=${MEM_FRAMES:-480}; mem_rounds=${MEM_ROUNDS:-1}
else
  frames=${2:-240}; rounds=${3:-8}; pause=${4:-3}; mem_frames=${MEM_FRAMES:-2400}; mem_rounds=${MEM_ROUNDS:-3}
fi
mov2dpx=$build/cli/mov2dpx
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first ($mov2dpx)" >&2; exit 1; }
for tool in /usr/bin/time fallocate ffmpeg ffprobe; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/setup-debian.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-rewrap-bench.XXXXXX")
puncher=
trap '[ -z "$puncher" ] || kill "$puncher" 2>/dev/null || true; rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); pause ${pause}s before every command"

# ---- the sequence: our conversion of an ffmpeg-made 1080p r10k movie
movie=$(make_1080p_movie "$work" "$frames")
seq=$work/seq
mkdir "$seq"
"$mov2dpx" -q -o "$seq" "$movie" > /dev/null
rm -f "$movie"
files=("$seq"/*.dpx)
[ "${#files[@]}" -eq "$frames" ] || { echo "the conversion wrote ${#files[@]} files, not $frames" >&2; exit 1; }
bytes=$(cat "${files[@]}" | wc -c)

# checked_run: one rewrap whose movie is checked (frame count, packets = the files' image data);
# it also warms the page cache.
checked_run() {
  rm -rf "$out"; mkdir "$out"
  "$mov2dpx" to-movie "$seq" -o "$out/m.mov" --rate 24 > /dev/null
  local n
  n=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$out/m.mov")
  [ "$n" -eq "$frames" ] || { echo "the movie has $n frames, not $frames" >&2; exit 1; }
  local first last
  first=$(ffmpeg -nostdin -v error -i "$out/m.mov" -map 0:v:0 -c copy -frames:v 1 -f md5 - 2>/dev/null)
  last=$(tail -c +2049 "${files[0]}" | md5sum | cut -d' ' -f1)
  [ "$first" = "MD5=$last" ] || { echo "the first packet is not the first file's image data" >&2; exit 1; }
  rm -rf "$out"
  cat "${files[@]}" > /dev/null
}

echo
echo "1. $frames DPX files of 1920x1080 10-bit RGB ($bytes bytes), rewrap vs cat, $rounds rounds"
checked_run
run_ours() { timed ours "$mov2dpx" to-movie "$seq" -o "$out/m.mov" --rate 24; }
run_cat()  { timed cat sh -c 'cat "$@" > "$0"' "$out/cat.bin" "${files[@]}"; }
interleaved "$rounds" ours cat
table ours cat
echo "  per round, ms: ours $(rounds_ms ours)| cat $(rounds_ms cat)"
ratio=$(ratio_median ours cat)
echo "  ours / cat time: median ${ratio}x = $(awk -v r="$ratio" 'BEGIN {printf "%.0f", 100 / r}')% of cat's speed" \
  "(target >= 80%, time <= 1.25x)"

# ---- 2. peak memory at $frames and $mem_frames frames
mem=$work/mem
mkdir "$mem"
for ((i = 0; i < mem_frames; i++)); do
  ln "${files[i % frames]}" "$mem/$(printf 'long_%06d.dpx' "$i")"
done
# punch_behind: while a rewrap writes into $out, the data it has copied (all but the last 256 MB and
# the first MB, where the movie atom is) is punched out of the file.
punch_behind() {
  (while :; do
     for f in "$out"/.* "$out"/*.mov; do
       [ -f "$f" ] || continue
       size=$(stat -c %s "$f" 2>/dev/null || echo 0)
       if [ "$size" -gt $((512 << 20)) ]; then
         fallocate --punch-hole --keep-size --offset $((1 << 20)) --length $((size - (257 << 20))) "$f" 2>/dev/null || true
       fi
     done
     sleep 0.5
   done) &
  puncher=$!
}
echo
echo "2. peak memory of the rewrap, $frames and $mem_frames frames of 1920x1080, $mem_rounds rounds"
run_mem_short() { timed mem_short "$mov2dpx" to-movie "$seq" -o "$out/m.mov" --rate 24; }
run_mem_long()  { timed mem_long "$mov2dpx" to-movie "$mem" -o "$out/m.mov" --rate 24; }
after_long() {
  local n size offsets
  n=$(ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames -of csv=p=0 "$out/m.mov")
  size=$(stat -c %s "$out/m.mov")
  head -c $((1 << 20)) "$out/m.mov" > "$work/head"  # the movie atom comes first
  if grep -q co64 "$work/head"; then offsets=co64; else offsets=stco; fi
  echo "  the $mem_frames-frame movie: $size bytes, $n frames, chunk offsets in $offsets" \
    "($([ "$size" -gt 4294967295 ] && { [ $offsets = co64 ] && echo "right, past 4 GiB" || echo "WRONG, past 4 GiB"; } ||
       echo "below 4 GiB"))"
  [ "$n" -eq "$mem_frames" ] || { echo "the movie has $n frames, not $mem_frames" >&2; exit 1; }
}
punch_behind
interleaved_mem() {
  : > "$work/mem_short.times"; : > "$work/mem_long.times"
  for ((i = 0; i < mem_rounds; i++)); do
    rm -rf "$out"; mkdir "$out"; sync; sleep "$pause"; run_mem_short
    rm -rf "$out"; mkdir "$out"; sync; sleep "$pause"; run_mem_long
    [ "$i" -gt 0 ] || after_long
  done
  rm -rf "$out"
}
interleaved_mem
kill "$puncher" 2>/dev/null || true
puncher=
table mem_short mem_long
short_kb=$(col_median "$work/mem_short.times" 2)
long_kb=$(col_median "$work/mem_long.times" 2)
echo "  peak at $mem_frames - at $frames frames: $(awk -v a="$long_kb" -v b="$short_kb" 'BEGIN {printf "%.2f", (a - b) / 1024}') MB" \
  "(target: within 1 MB; a frame is $(awk -v b="$bytes" -v n="$frames" 'BEGIN {printf "%.1f", b / n / 1048576}') MB)"
