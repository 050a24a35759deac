#!/usr/bin/env bash
# Decoding compressed movies into RGB DPX files, every comparison within this one run:
#  1. 1080p ProRes 422 HQ converted by the built `mov2dpx --decode` at the default -j and at -j 1,
#     2, 4 and 8 (a decoder per worker), side by side with
#       ffmpeg: `ffmpeg -i movie -pix_fmt gbrp10be -c:v dpx out/%05d.dpx`, the usual way to the
#               same 10-bit RGB files, with its default threads (target: the default -j at least
#               3x faster, median over rounds).
#     The CPU time over the wall time says how many cores each keeps busy.
#  1b. The same for 1080p H.264 (inter-frame: one decoder with its own threads, whatever -j).
#  1c. 1080p ProRes 4444 (4:4:4, no alpha) and 1d. 1080p DNxHR HQX (4:2:2, 10 bits): the default -j
#      and -j 1 against ffmpeg, each on the workers' decoders.
#  2. Peak memory (max RSS) of `mov2dpx --decode` at FRAMES and at MEM_FRAMES frames: it must not
#     grow with the frame count (the decoder holds a few frames, whatever the movie's length).
# Page cache warm (one checked run first), commands interleaved (each round starting with the next
# one), the same pause before each, output folder emptied outside the timing; whole-process wall
# time, peak memory and CPU time from /usr/bin/time. Prints medians and per-round ratios.
#   bench/decode_vs_ffmpeg.sh BUILD_DIR [FRAMES=120] [ROUNDS=7] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (3 rounds, 1 s pauses, one memory round), MEM_FRAMES=1200, MEM_ROUNDS,
# SECTIONS (default "1 1b 1c 1d 2"; e.g. SECTIONS=1 for the ProRes 422 HQ figures alone).
# Needs about 3 GB free in TMPDIR (the 1,200-frame movie; output is removed while it is written).
# Use a release build (cmake -DCMAKE_BUILD_TYPE=Release, no sanitizers) for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: decode_vs_ffmpeg.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
frames=${2:-120}
if [ "${QUICK:-0}" = 1 ]; then
  rounds=${3:-3}; pause=${4:-1}; mem_rounds=${MEM_ROUNDS:-1}
else
  rounds=${3:-7}; pause=${4:-3}; mem_rounds=${MEM_ROUNDS:-3}
fi
mem_frames=${MEM_FRAMES:-1200}
sections=" ${SECTIONS:-1 1b 1c 1d 2} "
section() { [[ $sections == *" $1 "* ]]; }
mov2dpx=$build/cli/mov2dpx
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first ($mov2dpx)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-decode-bench.XXXXXX")
reaper=
trap '[ -z "$reaper" ] || kill "$reaper" 2>/dev/null || true; rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; pause ${pause}s before every command"

# movie NAME FRAMES ffmpeg-codec-args...: 1080p, BT.709-tagged, timecode 01:00:00:00; prints its path.
movie() {
  local m=$work/$1_1080p_$2.mov n=$2
  shift 2
  ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24,noise=alls=8:allf=t" \
    -frames:v "$n" "$@" -color_primaries bt709 -color_trc bt709 \
    -colorspace bt709 -movflags +write_colr -timecode 01:00:00:00 "$m.tmp.mov"
  mv "$m.tmp.mov" "$m"
  echo "$m"
}
prores_movie() { movie prores_hq "$1" -c:v prores_ks -profile:v 3 -pix_fmt yuv422p10le; }

# cores_table NAME...: median wall ms, CPU ms, cores busy (CPU / wall) and peak MB of each.
cores_table() {
  printf "  %-18s %10s %10s %12s %10s\n" command "wall ms" "cpu ms" "cores busy" "peak MB"
  local n f
  for n in "$@"; do
    f=$work/$n.times
    awk '{print $1 / 1e6, ($3 + $4) * 1000, ($3 + $4) * 1e9 / $1, $2 / 1024}' "$f" > "$f.cols"
    printf "  %-18s %10.1f %10.0f %12.1f %10.1f\n" "$n" "$(col_median "$f.cols" 1)" "$(col_median "$f.cols" 2)" \
      "$(col_median "$f.cols" 3)" "$(col_median "$f.cols" 4)"
  done
}

# ---- 1. ours vs ffmpeg
if section 1 || section 2; then movie=$(prores_movie "$frames"); fi
if section 1; then
echo
echo "1. $frames frames of 1920x1080 ProRes 422 HQ ($(stat -c %s "$movie") bytes) to 10-bit RGB DPX, $rounds rounds"
rm -rf "$out"; mkdir "$out"
"$mov2dpx" --decode -q -o "$out" "$movie" > "$work/paths"
[ "$(wc -l < "$work/paths")" -eq "$frames" ] || { echo "mov2dpx --decode wrote $(wc -l < "$work/paths") files, not $frames" >&2; exit 1; }
# The two agree on the pictures before they are timed (ffmpeg told the movie's matrix; its own guess
# for ProRes is BT.601).
ffmpeg -nostdin -v error -i "$movie" -vf scale=in_color_matrix=bt709:in_range=tv -pix_fmt gbrp10be -c:v dpx \
  -frames:v 3 "$work/ref_%05d.dpx"
psnr=$(ffmpeg -nostdin -i "$out/$(basename "${movie%.mov}")_%05d.dpx" -i "$work/ref_%05d.dpx" -frames:v 3 \
  -lavfi psnr -f null - 2>&1 | grep -o 'average:[^ ]*' | tail -n 1)
echo "  pictures of ours against ffmpeg's (first 3 frames): PSNR $psnr"
run_ours()   { timed ours "$mov2dpx" --decode -q -o "$out" "$movie"; }
run_j1()     { timed j1 "$mov2dpx" --decode -j 1 -q -o "$out" "$movie"; }
run_j2()     { timed j2 "$mov2dpx" --decode -j 2 -q -o "$out" "$movie"; }
run_j4()     { timed j4 "$mov2dpx" --decode -j 4 -q -o "$out" "$movie"; }
run_j8()     { timed j8 "$mov2dpx" --decode -j 8 -q -o "$out" "$movie"; }
run_ffmpeg() { timed ffmpeg ffmpeg -nostdin -v error -i "$movie" -pix_fmt gbrp10be -c:v dpx "$out/%05d.dpx"; }
interleaved "$rounds" ours j1 j2 j4 j8 ffmpeg
echo "  (ours: the default -j, $(nproc) processors here, at most 16)"
cores_table ours j1 j2 j4 j8 ffmpeg
echo "  per round, ms: ours $(rounds_ms ours)| ffmpeg $(rounds_ms ffmpeg)"
echo "  per round, ffmpeg / ours: $(ratio_rounds ffmpeg ours)"
for n in j1 j2 j4 j8; do echo "  ffmpeg / ours -${n/j/j }: median $(ratio_median ffmpeg "$n")x"; done
speedup=$(ratio_median ffmpeg ours)
echo "  ffmpeg / ours: median ${speedup}x  (target >= 3x: $(awk -v s="$speedup" 'BEGIN {print (s >= 3 ? "met" : "NOT MET")}'))"
fi

# ---- 1b. H.264, one decoder whatever -j
if section 1b; then
h264=$work/h264_1080p_$frames.mov
ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24,noise=alls=8:allf=t" \
  -frames:v "$frames" -c:v libx264 -preset fast -bf 2 -g 24 -pix_fmt yuv420p -color_primaries bt709 \
  -color_trc bt709 -colorspace bt709 -movflags +write_colr "$h264.tmp.mov"
mv "$h264.tmp.mov" "$h264"
echo
echo "1b. $frames frames of 1920x1080 H.264 with B-frames to 10-bit RGB DPX, $rounds rounds"
run_h264_ours()   { timed h264_ours "$mov2dpx" --decode -q -o "$out" "$h264"; }
run_h264_ffmpeg() { timed h264_ffmpeg ffmpeg -nostdin -v error -i "$h264" -pix_fmt gbrp10be -c:v dpx "$out/%05d.dpx"; }
interleaved "$rounds" h264_ours h264_ffmpeg
cores_table h264_ours h264_ffmpeg
echo "  ffmpeg / ours: median $(ratio_median h264_ffmpeg h264_ours)x"
rm -f "$h264"
fi

# ---- 1c, 1d. the other intra-only codecs of the workers' decoders (the movie in $other)
run_ours_other()   { timed ours_other "$mov2dpx" --decode -q -o "$out" "$other"; }
run_j1_other()     { timed j1_other "$mov2dpx" --decode -j 1 -q -o "$out" "$other"; }
run_ffmpeg_other() { timed ffmpeg_other ffmpeg -nostdin -v error -i "$other" -pix_fmt gbrp10be -c:v dpx "$out/%05d.dpx"; }
# other_codec SECTION NAME TITLE ffmpeg-codec-args...
other_codec() {
  local sec=$1 title=$3
  other_name=$2
  shift 3
  section "$sec" || return 0
  other=$(movie "$other_name" "$frames" "$@")
  echo
  echo "$sec. $frames frames of 1920x1080 $title ($(stat -c %s "$other") bytes) to 10-bit RGB DPX, $rounds rounds"
  interleaved "$rounds" ours_other j1_other ffmpeg_other
  local n
  for n in ours j1 ffmpeg; do mv "$work/${n}_other.times" "$work/${other_name}_$n.times"; done
  cores_table "${other_name}_ours" "${other_name}_j1" "${other_name}_ffmpeg"
  echo "  ffmpeg / ours: median $(ratio_median "${other_name}_ffmpeg" "${other_name}_ours")x (default -j)," \
       "$(ratio_median "${other_name}_ffmpeg" "${other_name}_j1")x (-j 1)"
  rm -f "$other"
}
other_codec 1c prores4444 "ProRes 4444 (4:4:4, 10 bits, no alpha)" -c:v prores_ks -profile:v 4444 -pix_fmt yuv444p10le
other_codec 1d dnxhr "DNxHR HQX (4:2:2, 10 bits)" -c:v dnxhd -profile:v dnxhr_hqx -pix_fmt yuv422p10le

# ---- 2. peak memory at FRAMES and MEM_FRAMES frames
section 2 || exit 0
echo
need_kb=$(($(stat -c %s "$movie") / 1024 * mem_frames / frames + 1024 * 1024))
have_kb=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
if [ "$have_kb" -lt "$need_kb" ]; then
  echo "2. peak memory: NOT MEASURED, needs $((need_kb / 1048576)) GB free in $work's file system" >&2
  exit 1
fi
big=$(prores_movie "$mem_frames")
echo "2. peak memory of mov2dpx --decode, $frames and $mem_frames frames, $mem_rounds rounds"
# The long run's output would take 8 MB a frame: a reaper removes finished frames (temporary names
# are left alone) while the conversion runs. Both counts get it.
run_mem_short() { with_reaper 0.5 timed mem_short "$mov2dpx" --decode -q -o "$out" "$movie"; }
run_mem_long()  { with_reaper 0.5 timed mem_long "$mov2dpx" --decode -q -o "$out" "$big"; }
interleaved "$mem_rounds" mem_short mem_long
s=$(col_median "$work/mem_short.times" 2) l=$(col_median "$work/mem_long.times" 2)
echo "  peak KB per round, $frames frames: $(awk '{printf "%s ", $2}' "$work/mem_short.times")"
echo "  peak KB per round, $mem_frames frames: $(awk '{printf "%s ", $2}' "$work/mem_long.times")"
# The same within two decoded frames (8 MB each at 1080p).
awk -v s="$s" -v l="$l" -v a="$frames" -v b="$mem_frames" 'BEGIN {
  d = l - s; if (d < 0) d = -d
  printf "  peak MB: %.1f at %d frames, %.1f at %d frames; difference %.1f MB (target <= 16.6 MB, two frames: %s)\n",
         s / 1024, a, l / 1024, b, d / 1024, (d <= 2 * 8294400 / 1024) ? "met" : "NOT MET" }'
rm -f "$big"
