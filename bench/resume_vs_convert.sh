#!/usr/bin/env bash
# What --resume costs and that it keeps what holds, every figure within this one run:
#  1. The 240-frame 1080p 10-bit RGB sequence (with an MD5 manifest) with three files deleted and one
#     changed: --resume writes those four, keeps every other file (same inode, same modification
#     time), the folder verifies, and the manifest has a line for each of the 240 files. The script
#     fails when any of that does not hold.
#  2. --resume of the intact sequence (every file read and compared, none written) against a full
#     conversion into an empty folder, and against verify of the same sequence, interleaved, the
#     same pause before each, medians of whole-process wall time. Target: resume of an intact
#     sequence costs at most what verify costs (its time at most 1.25x verify's, for the swing).
# Page cache warm (one run of each first). The conversions' output folder is emptied outside the
# timing; the resumed sequence is written once and kept.
#   bench/resume_vs_convert.sh BUILD_DIR [FRAMES=240] [ROUNDS=6] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (48 frames, 3 rounds, 1 s pause). Needs about 7 GB free in TMPDIR. Use a
# release build for figures worth quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: resume_vs_convert.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
if [ "${QUICK:-0}" = 1 ]; then
  frames=${2:-48}; rounds=${3:-3}; pause=${4:-1}
else
  frames=${2:-240}; rounds=${3:-6}; pause=${4:-3}
fi
mov2dpx=$build/cli/mov2dpx
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first ($mov2dpx)" >&2; exit 1; }
for tool in /usr/bin/time ffmpeg md5sum; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/setup-debian.sh" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-resume-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out  # the full conversions' output, emptied before each
seq=$work/seq  # the sequence resumed and verified
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); pause ${pause}s before every command"

movie=$(make_1080p_movie "$work" "$frames")
stem=$(basename "$movie" .mov)
mkdir -p "$seq"
"$mov2dpx" -q --checksum md5 -o "$seq" "$movie" > /dev/null
name() { printf '%s/%s_%05d.dpx' "$seq" "$stem" "$1"; }

# 1. Three deleted, one changed: those four written, the rest kept.
gone=(3 $((frames / 2)) $((frames - 1)))
changed=$((frames / 3))
declare -A before
for ((k = 0; k < frames; k++)); do before[$k]=$(stat -c '%i %Y' "$(name $k)"); done
for k in "${gone[@]}"; do rm "$(name "$k")"; done
printf '\x5a' | dd of="$(name $changed)" bs=1 seek=100000 conv=notrunc status=none
sleep 1.1  # a file written again gets a later modification time
"$mov2dpx" -q --resume --checksum md5 -o "$seq" --report "$work/resume.json" "$movie" > /dev/null
rewritten=0
for ((k = 0; k < frames; k++)); do
  now=$(stat -c '%i %Y' "$(name $k)")
  if [ "$now" != "${before[$k]}" ]; then
    rewritten=$((rewritten + 1))
    case " ${gone[*]} $changed " in *" $k "*) ;; *) echo "FAIL: frame $k was written again" >&2; exit 1 ;; esac
  fi
done
[ "$rewritten" -eq 4 ] || { echo "FAIL: $rewritten files written again, not 4" >&2; exit 1; }
lines=$(wc -l < "$seq/$stem.md5")
[ "$lines" -eq "$frames" ] || { echo "FAIL: the manifest has $lines lines, not $frames" >&2; exit 1; }
(cd "$seq" && md5sum -c --quiet "$stem.md5") || { echo "FAIL: md5sum -c" >&2; exit 1; }
"$mov2dpx" verify -q "$movie" "$seq" || { echo "FAIL: the resumed folder does not verify" >&2; exit 1; }
echo "resume of $frames frames, 3 deleted and 1 changed: 4 written, $((frames - 4)) kept (inodes and times unchanged);" \
  "manifest $lines lines, md5sum -c and verify pass"

# 2. The costs.
run_convert() { timed convert "$mov2dpx" -q --checksum md5 -o "$out" "$movie"; }
run_resume() { timed resume "$mov2dpx" -q --resume --checksum md5 -o "$seq" "$movie"; }
run_verify() { timed verify "$mov2dpx" verify -q "$movie" "$seq"; }
checked_run "$movie" "$frames" --checksum md5
"$mov2dpx" -q --resume --checksum md5 -o "$seq" "$movie" > /dev/null
interleaved "$rounds" convert resume verify
echo "$frames frames of 1080p r10k, $rounds rounds (medians; wall, CPU, peak memory):"
table convert resume verify
echo "  resume of an intact sequence / full conversion: $(ratio_median resume convert) (rounds: $(ratio_rounds resume convert))"
echo "  resume of an intact sequence / verify:          $(ratio_median resume verify) (rounds: $(ratio_rounds resume verify))"
echo "load average at end: $(cut -d' ' -f1-3 /proc/loadavg)"
