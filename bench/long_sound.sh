#!/usr/bin/env bash
# The sound's speed and memory: a movie of small pictures (64x48 r10k at 1 frame a second, so that
# the pictures cost little) with a long 8-channel 24-bit 48 kHz track, converted by the built
# mov2dpx with --audio wav, side by side with
#   frames: the same conversion with --audio none (what the sound adds is the difference),
#   ffmpeg: `ffmpeg -i movie -map 0:a -c:a pcm_s24le out.wav` (the sound alone, the usual peer),
#   cat:    `cat movie > /dev/null` (reading the movie once),
# and the peak memory of --audio wav at half and at the whole length: it must not grow with the
# track's length (the sound is read and written in pieces of 64 Ki frames).
# Page cache warm (one checked run first), commands interleaved, the same pause before each. The
# checked run also reads the WAV back with ffprobe: every frame there, and past 4 GiB an RF64 file
# (EBU Tech 3306) whose length ffprobe takes from its ds64 chunk.
#   bench/long_sound.sh BUILD_DIR [MINUTES=10] [ROUNDS=5] [PAUSE_SECONDS=3]
# Needs about 3.5 x 70 MB a minute free in TMPDIR (the movie, the half-length one and one WAV
# file); the issue's 3-hour track is MINUTES=180 (some 45 GB). Use a release build for figures
# worth quoting. MOVIES=DIR keeps the movies there and uses them again (they take a while to
# make); MAKE_ONLY=1 with it only makes them, so that a quiet run need not wait for ffmpeg.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
. "$here/bench_common.sh"
build=${1:?usage: long_sound.sh BUILD_DIR [MINUTES] [ROUNDS] [PAUSE_SECONDS]}
minutes=${2:-10}
rounds=${3:-5}
pause=${4:-3}
mov2dpx=$build/cli/mov2dpx
[ -x "$mov2dpx" ] || { echo "build the mov2dpx target first ($mov2dpx)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install time)" >&2; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-sound-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
out=$work/out
echo "load average at start: $(cut -d' ' -f1-3 /proc/loadavg); pause ${pause}s before every command"

movies=${MOVIES:-$work}
mkdir -p "$movies"

# make_sound_movie SECONDS: the movie, its 8 channels each a tone of its own.
make_sound_movie() {
  local seconds=$1 path=$movies/sound_$1.mov
  if [ ! -s "$path" ]; then
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=64x48:rate=1:duration=$seconds" \
      -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=$seconds" \
      -map 0:v -map 1:a -c:v r10k -c:a pcm_s24le \
      -af "pan=7.1|c0=c0|c1=0.9*c0|c2=0.8*c0|c3=0.7*c0|c4=0.6*c0|c5=0.5*c0|c6=0.4*c0|c7=0.3*c0" \
      -timecode 01:00:00:00 "$path.tmp.mov"
    mv "$path.tmp.mov" "$path"
  fi
  echo "$path"
}

seconds=$((minutes * 60))
movie=$(make_sound_movie "$seconds")
half=$(make_sound_movie $((seconds / 2)))
if [ "${MAKE_ONLY:-0}" = 1 ]; then
  echo "movies made: $movie $half"
  exit 0
fi
echo
echo "1. ${minutes} minutes of 8-channel 24-bit sound ($(stat -c %s "$movie") bytes of movie), $rounds rounds"
mkdir -p "$out"
"$mov2dpx" -q --audio wav -o "$out" "$movie" > /dev/null
wav=$out/sound_${seconds}_A1.wav
[ -f "$wav" ] || { echo "no WAV file written" >&2; exit 1; }
# Read back: the frames ffprobe counts (from the data size, ds64's in an RF64 file) and the kind.
wav_bytes=$(stat -c %s "$wav")
kind=$(head -c 4 "$wav")
frames_read=$(ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 "$wav")
expected=$((seconds * 48000))
want_kind=RIFF
[ "$wav_bytes" -le 4294967295 ] || want_kind=RF64
echo "  WAV: $wav_bytes bytes, $kind, ffprobe reads $frames_read frames (of $expected)"
[ "$kind" = "$want_kind" ] || { echo "a WAV of $wav_bytes bytes is $kind, not $want_kind" >&2; exit 1; }
[ "$frames_read" = "$expected" ] || { echo "ffprobe reads $frames_read frames, not $expected" >&2; exit 1; }
run_sound()  { timed sound "$mov2dpx" -q --audio wav -o "$out" "$movie"; }
run_frames() { timed frames "$mov2dpx" -q --audio none -o "$out" "$movie"; }
run_ffmpeg() { timed ffmpeg ffmpeg -nostdin -v error -i "$movie" -map 0:a -c:a pcm_s24le "$out/a.wav"; }
run_cat()    { timed cat cat "$movie"; }
interleaved "$rounds" sound frames ffmpeg cat
table sound frames ffmpeg cat
echo "  sound / ffmpeg: median $(ratio_median sound ffmpeg)x;  sound / cat: median $(ratio_median sound cat)x"

echo
echo "2. peak memory of --audio wav at $((seconds / 2)) and $seconds seconds of sound"
run_half()  { timed half "$mov2dpx" -q --audio wav -o "$out" "$half"; }
run_whole() { timed whole "$mov2dpx" -q --audio wav -o "$out" "$movie"; }
interleaved "$rounds" half whole
table half whole
