#!/usr/bin/env bash
# Flattening a movie whose media data passes 4 GiB: the flattened file must use 64-bit chunk
# offsets (co64) and a 64-bit mdat size, and ffmpeg must read the same packets from it as from the
# source. Needs about 3 x 4.5 GB of free disk in TMPDIR.
#   bench/flatten_past_4gib.sh BUILD_DIR [FRAMES=560]
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: flatten_past_4gib.sh BUILD_DIR [FRAMES]}
frames=${2:-560}
bench=$build/bench/movie_flatten_bench
[ -x "$bench" ] || { echo "build the movie_flatten_bench target first" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-4gib.XXXXXX")
trap 'rm -rf "$work"' EXIT
movie=$(make_1080p_movie "$work" "$frames")
echo "movie: $(stat -c %s "$movie") bytes, $frames frames"
"$bench" "$movie" "$work/flat.mov"
# The movie atom comes first: the chunk offset table is in the file's first megabyte.
if [ "$(head -c 1048576 "$work/flat.mov" | LC_ALL=C grep -a -c co64)" -gt 0 ]; then
  echo "co64: yes"
else
  echo "co64: NO" >&2
  exit 1
fi
hashes() { ffmpeg -nostdin -v error -i "$1" -map 0:v:0 -c copy -f framemd5 - | grep -v '^#' | awk -F, '{print $5 $6}'; }
if cmp -s <(hashes "$movie") <(hashes "$work/flat.mov"); then
  echo "packets: identical ($frames)"
else
  echo "packets: DIFFER" >&2
  exit 1
fi
