# Shared by the side-by-side benchmark scripts: the test movie, a timer, medians.
# Timings on this machine swing widely, so every comparison runs its commands interleaved, with the
# same pause before each, and compares medians.

# make_1080p_movie DIR FRAMES: a 1080p 10-bit RGB (r10k) movie with a timecode track, made by ffmpeg.
make_1080p_movie() {
  local dir=$1 frames=$2 out=$1/r10k_1080p_${2}.mov
  if [ ! -s "$out" ]; then
    ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "testsrc2=size=1920x1080:rate=24" -frames:v "$frames" \
      -c:v r10k -timecode 01:00:00:00 "$out.tmp.mov"
    mv "$out.tmp.mov" "$out"
  fi
  echo "$out"
}

# time_ns CMD...: runs CMD (output discarded) and prints its wall time in nanoseconds.
time_ns() {
  local t0 t1
  t0=$(date +%s%N)
  "$@" >/dev/null
  t1=$(date +%s%N)
  echo $((t1 - t0))
}

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
