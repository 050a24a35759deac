#!/usr/bin/env bash
# Peak memory of a run over standard input with --report, against the number of movies: each
# movie's entry of the report is rendered as it ends and spooled to a temporary file, so what the
# report adds to the run's memory stays flat however many movies the run has (before, every
# outcome, sequence and entry was held to the end). Runs N movies of 2 small frames (hard links of
# one movie under N names), for each N of COUNTS, with and without the report, interleaved over
# ROUNDS, and prints the median maximum resident sets per N and their difference; fails when the
# largest N's difference passes the smallest's by more than 4 MB. Checks that each report lists
# every movie.
#   bench/report_memory.sh BUILD_DIR [COUNTS] [ROUNDS] [FORM]
# COUNTS defaults to "500 4000 16000"; ROUNDS to 3; FORM json (default) or html.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: report_memory.sh BUILD_DIR [COUNTS] [ROUNDS] [FORM]}
counts=${2:-500 4000 16000}
rounds=${3:-3}
form=${4:-json}
mov2dpx=${MOV2DPX:-$build/cli/mov2dpx}
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "needs /usr/bin/time (Debian package time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-report-memory.XXXXXX")
trap 'rm -rf "$work"' EXIT
movie=$(make_r10k_movie "$work" 16 16 2)
largest=0
for n in $counts; do [ "$n" -gt "$largest" ] && largest=$n; done
mkdir "$work/movies"
for ((i = 0; i < largest; i++)); do ln "$movie" "$work/movies/m$i.mov"; done

for ((r = 1; r <= rounds; r++)); do
  for n in $counts; do
    for ((i = 0; i < n; i++)); do echo "$work/movies/m$i.mov"; done > "$work/paths"
    # Without a report the run still keeps the names it claimed (a collision check): the report's
    # own memory is the difference.
    for with in report plain; do
      rm -rf "$work/out"; mkdir "$work/out"
      report=()
      [ "$with" = report ] && report=(--report "$work/run.$form")
      /usr/bin/time -f %M -o "$work/rss" "$mov2dpx" -q -o "$work/out" "${report[@]}" - < "$work/paths" > /dev/null
      cat "$work/rss" >> "$work/$n.$with.rss"
    done
    if [ "$form" = json ]; then
      listed=$(python3 -c 'import json, sys; print(len(json.load(open(sys.argv[1]))["movies"]))' "$work/run.json")
    else
      listed=$(grep -o '<section class="movie' "$work/run.html" | wc -l)
    fi
    [ "$listed" -eq "$n" ] || { echo "the report of $n movies lists $listed" >&2; exit 1; }
  done
done
echo "mov2dpx: $mov2dpx, report: $form, rounds: $rounds, load: $(cut -d' ' -f1-3 /proc/loadavg)"
first=""
last=0
for n in $counts; do
  with=$(median < "$work/$n.report.rss")
  plain=$(median < "$work/$n.plain.rss")
  extra=$(( ${with%.*} - ${plain%.*} ))
  echo "$n movies: peak $((${with%.*} / 1000)) MB with the report, $((${plain%.*} / 1000)) MB without; the report's own: $extra KB"
  [ -z "$first" ] && first=$extra
  last=$extra
done
if [ "$last" -gt $((first + 4000)) ]; then
  echo "the report's memory grows with the movies: $first KB -> $last KB" >&2
  exit 1
fi
