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
