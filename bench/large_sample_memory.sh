#!/usr/bin/env bash
# Peak memory of converting a movie whose one frame is a 1 GiB sample (b64a, 16384 x 8192): the
# sample is copied into its DPX file without being held in memory whole, so the conversion's
# maximum resident set stays under 64 MB whatever the frame size. Checks too that the DPX file is
# the header and then exactly the sample's bytes. Needs about 2.2 GB of free disk in TMPDIR.
#   bench/large_sample_memory.sh BUILD_DIR [QUICK]
# QUICK=1 runs the same with a 256 MiB sample (8192 x 4096), to show the script works.
set -euo pipefail
build=${1:?usage: large_sample_memory.sh BUILD_DIR [QUICK]}
quick=${2:-0}
exe=$build/cli/mov2dpx
[ -x "$exe" ] || { echo "build the mov2dpx target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
size=16384x8192
[ "$quick" = 1 ] && size=8192x4096
limit_kb=$((64 * 1000))
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-large-sample.XXXXXX")
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -y -f lavfi -i "color=c=gray:size=$size:rate=24" -frames:v 1 \
  -c:v rawvideo -pix_fmt rgba64be -tag:v b64a "$work/big.mov"
# b64a: 8 bytes a pixel. ffmpeg refuses to read samples this large back, so the payload is checked
# against the media data itself: the one sample is all of the first mdat's payload.
sample=$(( ${size%x*} * ${size#*x} * 8 ))
at=0
while :; do
  atom_size=$(od -An -tu4 --endian=big -j "$at" -N 4 "$work/big.mov" | tr -d ' ')
  [ "$(od -An -c -j $((at + 4)) -N 4 "$work/big.mov" | tr -d ' ')" = mdat ] && break
  [ "${atom_size:-0}" -ge 8 ] || { echo "no mdat in the movie" >&2; exit 1; }
  at=$((at + atom_size))
done
[ "$atom_size" -eq $((sample + 8)) ] || { echo "the movie's mdat is not the one sample" >&2; exit 1; }
echo "movie: one $size b64a frame, a sample of $sample bytes"
mkdir "$work/out"
/usr/bin/time -v -o "$work/time.txt" "$exe" -q -o "$work/out" "$work/big.mov" >/dev/null
peak_kb=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$work/time.txt")
wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {print $2}' "$work/time.txt")
dpx=$work/out/big_00000.dpx
[ "$(stat -c %s "$dpx")" -eq $((sample + 2048)) ] || { echo "DPX file of the wrong size" >&2; exit 1; }
if cmp -s <(tail -c +2049 "$dpx") <(tail -c +$((at + 9)) "$work/big.mov" | head -c "$sample"); then
  echo "payload: the sample's bytes"
else
  echo "payload: DIFFERS from the sample" >&2
  exit 1
fi
echo "peak memory: $((peak_kb / 1000)) MB (limit $((limit_kb / 1000)) MB), wall time $wall"
[ "$peak_kb" -lt "$limit_kb" ] || { echo "peak memory over the limit" >&2; exit 1; }
