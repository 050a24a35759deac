# Shared by the side-by-side benchmark scripts: the test movie, a timer, medians.
# Timings on this machine swing widely, so every comparison runs its commands interleaved, with the
# same pause before each, and compares medians.

# make_r10k_movie DIR WIDTH HEIGHT FRAMES: a 10-bit RGB (r10k) movie with a timecode track, made by
# ffmpeg (kept if already there); prints its path.
make_r10k_movie() {
  local out=$1/r10k_${2}x${3}_${4}.mov
  if [ ! -s "$out" ]; then
    ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "testsrc2=size=${2}x${3}:rate=24" -frames:v "$4" \
      -c:v r10k -timecode 01:00:00:00 "$out.tmp.mov"
    mv "$out.tmp.mov" "$out"
  fi
  echo "$out"
}

# make_1080p_movie DIR FRAMES: the same at 1920x1080.
make_1080p_movie() { make_r10k_movie "$1" 1920 1080 "$2"; }

# time_ns CMD...: runs CMD (output discarded) and prints its wall time in nanoseconds.
time_ns() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

# median: of the numbers on standard input, one a line (an even count takes the mean of the middle two).
median() { sort -g | awk '{a[NR] = $1} END {printf "%.12g\n", NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }

# The helpers below use the calling script's globals: work (its scratch folder), out (the output
# folder, emptied before each command), pause (seconds before each command) and mov2dpx.

# sample_list MOVIE LIST: "offset size" of every video sample, for the limit loop.
sample_list() {
  ffprobe -v error -select_streams v:0 -show_entries packet=size,pos -of csv=p=0 "$1" | awk -F, '{print $2, $1}' > "$2"
}

# checked_run MOVIE FRAMES [OPTION...]: one conversion whose file count is checked; it also warms the
# page cache.
checked_run() {
  local movie=$1 frames=$2
  shift 2
  rm -rf "$out"; mkdir "$out"
  "$mov2dpx" -q "$@" -o "$out" "$movie" > "$work/paths"
  local n
  n=$(wc -l < "$work/paths")
  [ "$n" -eq "$frames" ] || { echo "mov2dpx wrote $n files of $movie, not $frames" >&2; exit 1; }
  rm -rf "$out"
  cat "$movie" > /dev/null
}

# timed NAME CMD...: runs CMD (standard output discarded) and appends "wall_ns maxrss_kb user_s sys_s
# voluntary_context_switches" to NAME.times.
timed() {
  local name=$1 t0 t1
  shift
  t0=${EPOCHREALTIME/./}
  /usr/bin/time -f "%M %U %S %w" -o "$work/$name.rusage" "$@" > /dev/null
  t1=${EPOCHREALTIME/./}
  echo "$(((t1 - t0) * 1000)) $(tail -n 1 "$work/$name.rusage")" >> "$work/$name.times"
}

# interleaved ROUNDS NAME...: ROUNDS rounds of run_NAME for every NAME, round i starting with the
# i-th name; the output folder is emptied and the same pause taken before every command.
interleaved() {
  local rounds=$1 i n
  shift
  local names=("$@")
  for n in "${names[@]}"; do : > "$work/$n.times"; done
  for ((i = 0; i < rounds; i++)); do
    local order=("${names[@]:i % ${#names[@]}}" "${names[@]:0:i % ${#names[@]}}")
    for n in "${order[@]}"; do
      rm -rf "$out"; mkdir "$out"; sync
      sleep "$pause"
      "run_$n"
    done
  done
  rm -rf "$out"
}

col_median() { awk -v c="$2" '{print $c}' "$1" | median; }
# ratio_median A B [COLUMN=1]: the median over rounds of A's figure / B's figure in the same round.
ratio_median() {
  paste -d' ' "$work/$1.times" "$work/$2.times" |
    awk -v c="${3:-1}" '{n = NF / 2; print $c / $(c + n)}' | median | xargs printf '%.2f'
}
rounds_ms() { awk '{printf "%.0f ", $1 / 1e6}' "$work/$1.times"; }
ratio_rounds() {
  paste -d' ' "$work/$1.times" "$work/$2.times" | awk '{n = NF / 2; printf "%.2f ", $1 / $(1 + n)}'
}
# table NAME...: median wall ms, CPU ms and peak MB of each.
table() {
  local n f w=12
  for n in "$@"; do ((${#n} < w)) || w=$((${#n} + 1)); done
  printf "  %-${w}s %12s %12s %12s\n" command "wall ms" "cpu ms" "peak MB"
  for n in "$@"; do
    f=$work/$n.times
    awk '{print $1 / 1e6, ($3 + $4) * 1000, $2 / 1024}' "$f" > "$f.cols"
    printf "  %-${w}s %12.1f %12.0f %12.1f\n" "$n" "$(col_median "$f.cols" 1)" "$(col_median "$f.cols" 2)" \
      "$(col_median "$f.cols" 3)"
  done
}

# with_reaper SECONDS CMD...: runs CMD while a reaper removes the finished DPX files in the output
# folder every SECONDS (temporary names are left alone), so that a long conversion needs no disk for
# its output; the calling script's EXIT trap kills "$reaper" if it is still running.
with_reaper() {
  local every=$1
  shift
  (while :; do find "$out" -maxdepth 1 -name '*.dpx' -delete 2>/dev/null || true; sleep "$every"; done) &
  reaper=$!
  "$@"
  kill "$reaper"; wait "$reaper" 2>/dev/null || true
  reaper=
}
