#!/usr/bin/env bash
# What checksum manifests and verify cost, every comparison within this one run:
#  1. A 1080p 10-bit RGB movie converted plainly and with --checksum xxh128, md5 and sha256 (the sum
#     of each file taken by its writer from its bytes as they are written), at -j 1 and at the
#     default -j, each against the plain conversion at the same -j. Targets at the default -j: md5
#     at most 1.3x the plain conversion, xxh128 at most 1.05x, medians of the per-round ratios;
#     the rest recorded beside them; and the least ratio the machine allows (the hash's CPU time over
#     every processor, against the plain conversion's time).
#  2. mov2dpx verify of the same movie and its sequence (its default readers, and -j 1), without a
#     manifest and against xxh128, md5 and sha256 manifests, side by side with `cat` of the movie and
#     of every DPX file to /dev/null (the same bytes read once, nothing compared), and with
#     `md5sum -c` and `xxhsum -c` of the same manifests (the usual tools, one file at a time);
#     against an md5 manifest also at -j 8 (the default without a manifest): hashing is work for
#     the processors, so the default with a manifest is every processor.
#     Target: verify at no less than 80% of cat's speed (its time at most 1.25x cat's), median of
#     the per-round ratios; against md5sum -c and xxhsum -c, recorded.
# Page cache warm (one checked run of each first), commands interleaved (each round starting with
# the next one), the same pause before each, the conversions' output folder emptied outside the
# timing; whole-process wall time, peak memory and CPU time from /usr/bin/time. Prints medians and
# per-round ratios.
#   bench/checksum_and_verify.sh BUILD_DIR [FRAMES=240] [ROUNDS=8] [PAUSE_SECONDS=3]
# Environment: QUICK=1 (48 frames, 3 rounds, 1 s pause), SECTIONS="convert verify" (those to
# run). Needs about 6 GB free in TMPDIR (the movie,
# the sequence verify reads and one conversion's output). Use a release build for figures worth
# quoting.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: checksum_and_verify.sh BUILD_DIR [FRAMES] [ROUNDS] [PAUSE_SECONDS]}
if [ "${QUICK:-0}" = 1 ]; then
  frames=${2:-48}; rounds=${3:-3}; pause=${4:-1}
else
  frames=${2:-240}; rounds=${3:-8}; pause=${4:-3}
fi
mov2dpx=$build/cli/mov2dpx
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first ($mov2dpx)" >&2; exit 1; }
for tool in /usr/bin/time ffmpeg xxhsum sha256sum md5sum; do
  command -v "$tool" > /dev/null || { echo "$tool is missing: run scripts/setup-debian.sh" >&2; exit 1; }
done

sections=" ${SECTIONS:-convert verify} "
section() { [[ $sections == *" $1 "* ]]; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-checksum-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out  # the conversions' output, emptied before each
seq=$work/seq  # the sequence verify reads, written once
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); pause ${pause}s before every command"

movie=$(make_1080p_movie "$work" "$frames")
stem=$(basename "$movie" .mov)

# ---- 1. conversions: plain and with each checksum
if section convert; then
  echo
  echo "1. $frames frames of 1920x1080 r10k ($(stat -c %s "$movie") bytes), converted plainly and with --checksum, $rounds rounds"
  # Checked once each (which also warms the page cache): every file written, and each manifest
  # accepted by the algorithm's own tool.
  for algo in none xxh128 md5 sha256; do
    rm -rf "$out"; mkdir "$out"
    if [ "$algo" = none ]; then
      "$mov2dpx" -q -o "$out" "$movie" > "$work/paths"
    else
      "$mov2dpx" -q --checksum "$algo" -o "$out" "$movie" > "$work/paths"
      case $algo in md5) check=(md5sum -c --quiet) ;; sha256) check=(sha256sum -c --quiet) ;; *) check=(xxhsum -c -q) ;; esac
      (cd "$out" && "${check[@]}" "$stem.$algo") || { echo "the $algo manifest does not check" >&2; exit 1; }
      [ "$(wc -l < "$out/$stem.$algo")" -eq "$frames" ] || { echo "the $algo manifest has not $frames lines" >&2; exit 1; }
    fi
    [ "$(wc -l < "$work/paths")" -eq "$frames" ] || { echo "mov2dpx wrote $(wc -l < "$work/paths") files, not $frames" >&2; exit 1; }
  done
  # At -j 1 and at the default (no -j): the hashing is the writers' work, so it should spread over
  # them as the writing does.
  for algo in plain xxh128 md5 sha256; do
    if [ "$algo" = plain ]; then sum=(); else sum=(--checksum "$algo"); fi
    eval "run_${algo}_j1() { timed ${algo}_j1 \"\$mov2dpx\" -q -j 1 ${sum[*]} -o \"\$out\" \"\$movie\"; }"
    eval "run_${algo}() { timed ${algo} \"\$mov2dpx\" -q ${sum[*]} -o \"\$out\" \"\$movie\"; }"
  done
  interleaved "$rounds" plain xxh128 md5 sha256 plain_j1 xxh128_j1 md5_j1 sha256_j1
  table plain xxh128 md5 sha256 plain_j1 xxh128_j1 md5_j1 sha256_j1
  echo "  per round, xxh128 / plain: $(ratio_rounds xxh128 plain)"
  echo "  per round, md5 / plain:    $(ratio_rounds md5 plain)"
  verdict() { awk -v r="$2" -v t="$3" -v w="$1" 'BEGIN {printf "  %-28s %5.2fx  (target <= %.2fx: %s)\n", w, r, t, r <= t ? "met" : "NOT MET"}'; }
  verdict "default -j, md5 / plain" "$(ratio_median md5 plain)" 1.3
  verdict "default -j, xxh128 / plain" "$(ratio_median xxh128 plain)" 1.05
  echo "  default -j, sha256 / plain: median $(ratio_median sha256 plain)x"
  echo "  -j 1, xxh128 / plain:       median $(ratio_median xxh128_j1 plain_j1)x"
  echo "  -j 1, md5 / plain:          median $(ratio_median md5_j1 plain_j1)x"
  echo "  -j 1, sha256 / plain:       median $(ratio_median sha256_j1 plain_j1)x"
  echo "  md5, -j 1 / default -j:     median $(ratio_median md5_j1 md5)x"
  # Where the hash limits: its CPU time spread over every processor is the least time a run with it
  # can take, however the work is shared out; over the plain conversion's time, the least ratio this
  # machine allows. Where that floor is above a target, the target needs more processors or slower
  # writes (a real disk rather than the page cache), not other code.
  processors=$(nproc)
  ratio_floor() {
    awk -v c="$(col_median "$work/$1.times.cols" 2)" -v p="$processors" -v w="$(col_median "$work/plain.times.cols" 1)" \
      'BEGIN {printf "%.2f", c / p / w}'
  }
  echo "  least ratio here (CPU time over $processors processors / plain): md5 $(ratio_floor md5)x, xxh128 $(ratio_floor xxh128)x, sha256 $(ratio_floor sha256)x"
fi

# ---- 2. verify against reading the same bytes once
if section verify; then
  echo
  echo "2. verify of the same movie and its $frames files, next to cat of the movie and the files, $rounds rounds"
  mkdir -p "$seq" "$work/bare"
  "$mov2dpx" -q --checksum xxh128 -o "$seq" "$movie" > /dev/null
  (cd "$seq" && sha256sum "$stem"_*.dpx > "$stem.sha256" && md5sum "$stem"_*.dpx > "$stem.md5")
  # The same files without a manifest beside them, for verify without one.
  ln "$seq"/*.dpx "$work/bare/"
  "$mov2dpx" verify -q "$movie" "$work/bare" || { echo "verify finds faults in an untouched sequence" >&2; exit 1; }
  for algo in xxh128 md5 sha256; do
    "$mov2dpx" verify -q "$movie" "$seq" --checksum "$seq/$stem.$algo" || { echo "verify against $algo fails" >&2; exit 1; }
  done
  run_cat()           { timed cat bash -c 'cat "$1" > /dev/null && cat "$2"/*.dpx > /dev/null' _ "$movie" "$seq"; }
  run_verify()        { timed verify "$mov2dpx" verify -q "$movie" "$work/bare"; }
  run_verify_j1()     { timed verify_j1 "$mov2dpx" verify -q -j 1 "$movie" "$work/bare"; }
  run_verify_xxh128() { timed verify_xxh128 "$mov2dpx" verify -q "$movie" "$seq" --checksum "$seq/$stem.xxh128"; }
  run_verify_md5()    { timed verify_md5 "$mov2dpx" verify -q "$movie" "$seq" --checksum "$seq/$stem.md5"; }
  run_verify_md5_j8() { timed verify_md5_j8 "$mov2dpx" verify -q -j 8 "$movie" "$seq" --checksum "$seq/$stem.md5"; }
  run_verify_sha256() { timed verify_sha256 "$mov2dpx" verify -q "$movie" "$seq" --checksum "$seq/$stem.sha256"; }
  run_xxhsum_c()      { timed xxhsum_c bash -c 'cd "$1" && xxhsum -c -q "$2"' _ "$seq" "$stem.xxh128"; }
  run_md5sum_c()      { timed md5sum_c bash -c 'cd "$1" && md5sum -c --quiet "$2"' _ "$seq" "$stem.md5"; }
  interleaved "$rounds" cat verify verify_j1 verify_xxh128 verify_md5 verify_md5_j8 verify_sha256 xxhsum_c md5sum_c
  table cat verify verify_j1 verify_xxh128 verify_md5 verify_md5_j8 verify_sha256 xxhsum_c md5sum_c
  echo "  per round, verify / cat: $(ratio_rounds verify cat)"
  echo "  verify / cat:              median $(ratio_median verify cat)x  (target <= 1.25x: at least 80% of cat's speed)"
  echo "  verify -j 1 / cat:         median $(ratio_median verify_j1 cat)x"
  echo "  verify xxh128 / cat:       median $(ratio_median verify_xxh128 cat)x"
  echo "  verify sha256 / cat:       median $(ratio_median verify_sha256 cat)x"
  echo "  verify xxh128 / xxhsum -c: median $(ratio_median verify_xxh128 xxhsum_c)x"
  echo "  verify md5 / md5sum -c:    median $(ratio_median verify_md5 md5sum_c)x"
  echo "  verify md5, default / -j 8: median $(ratio_median verify_md5 verify_md5_j8)x"
fi
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
