#!/usr/bin/env bash
# Converts a folder of movies with a Slurm job array on a one-node cluster started for the purpose,
# end to end, as docs/cluster.md describes it, and checks every movie's DPX files:
#   scripts/slurm-demo.sh                  builds mov2dpx (Release, into build-release/) and runs
#   scripts/slurm-demo.sh BUILD_DIR        builds the mov2dpx target of BUILD_DIR and runs that
#   scripts/slurm-demo.sh path/to/mov2dpx  runs the given command as it is
# Exit status 0 only when every check holds. As root, or as a user who may use sudo (munged,
# slurmctld and slurmd are started as root).
#
# The cluster lives in a temporary folder and is its own: its own munge key and socket, its own
# slurm.conf (SLURM_CONF points every daemon and command at it), state, logs and pid files, and
# ports that nothing listens on; no system file is changed, and a Slurm or munge already running
# on the machine is left alone. The daemons it started are stopped by their pids when it ends, also
# after a failure or Ctrl-C; a watchdog stops them if this script is killed outright.
#
# What it shows: five fixture movies (10-bit RGB, with timecode, at 23.976, 24, 25, 29.97 drop-frame
# and 59.94 drop-frame frames a second), one of them still half copied when the job is submitted.
# The array (scripts/slurm-array-task.sh, one movie per task) reports that task's failure to the
# scheduler; once the movie is whole, only the failed task is submitted again. Then every movie
# must have one DPX file per frame, each the 2048-byte header and the frame's sample exactly as
# ffmpeg reads it, the movie's timecode on the first frame, and a checksum manifest that md5sum
# accepts (written by --checksum, and verified in the task by mov2dpx verify).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
say() { echo "slurm-demo: $*" >&2; }
fail() { say "FAILED: $*"; exit 1; }

# The cluster's daemons run as root: as another user, the script builds and then runs on through sudo.
if [ "$(id -u)" -ne 0 ] && ! { command -v sudo >/dev/null && sudo -n true 2>/dev/null; }; then
  say "run it as root, or as a user who may use sudo: it starts munged, slurmctld and slurmd"
  exit 2
fi

# The build tools, ffmpeg, munge and Slurm (slurmctld, slurmd, slurm-client).
bash "$root/scripts/setup-debian.sh" >&2

jobs=${MOV2DPX_JOBS:-$(nproc)}
case ${1:-} in
  "")
    build=${MOV2DPX_BUILD:-$root/build-release}
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DMOV2DPX_TESTS=OFF >/dev/null
    cmake --build "$build" -j "$jobs" --target mov2dpx >&2
    exe=$build/cli/mov2dpx ;;
  *)
    if [ -d "$1" ]; then
      cmake --build "$1" -j "$jobs" --target mov2dpx >&2
      exe=$1/cli/mov2dpx
    else
      exe=$1
    fi ;;
esac
[ -x "$exe" ] || fail "no mov2dpx command at $exe"
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")
[ "$(id -u)" -eq 0 ] || exec sudo -n -E bash "${BASH_SOURCE[0]}" "$exe"

# munged checks that everyone may pass through its socket's folders.
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-slurm-XXXXXX")
chmod 0755 "$work"
mkdir -p "$work/slurm/spool" "$work/slurm/state" "$work/movies" "$work/out" "$work/logs"
install -d -o munge -g munge -m 0755 "$work/munge"

export SLURM_CONF=$work/slurm/slurm.conf

# Whether the pid in a pid file is still the daemon named (not a zombie, not a reused pid).
running() {  # running PIDFILE NAME
  local pid state
  [ -s "$1" ] || return 1
  pid=$(cat "$1")
  [ "$(cat "/proc/$pid/comm" 2>/dev/null)" = "$2" ] || return 1
  state=$(sed 's/.*) //' "/proc/$pid/stat" 2>/dev/null | cut -d' ' -f1)
  [ -n "$state" ] && [ "$state" != Z ]
}
# Stops a daemon by the pid in its pid file: SIGTERM, then SIGKILL after 5 s.
stop_daemon() {  # stop_daemon PIDFILE NAME
  running "$1" "$2" || return 0
  kill "$(cat "$1")" 2>/dev/null || return 0
  for _ in $(seq 50); do
    running "$1" "$2" || return 0
    sleep 0.1
  done
  kill -KILL "$(cat "$1")" 2>/dev/null || true
}
# Tasks still running are canceled first, so that no job step outlives its slurmd.
stop_all() {
  if running "$work/slurm/slurmctld.pid" slurmctld && [ -n "$(squeue -h -o %i 2>/dev/null)" ]; then
    scancel --partition=demo 2>/dev/null || true
    for _ in $(seq 100); do
      [ -n "$(squeue -h -o %i 2>/dev/null)" ] || break
      sleep 0.1
    done
  fi
  stop_daemon "$work/slurm/slurmd.pid" slurmd
  stop_daemon "$work/slurm/slurmctld.pid" slurmctld
  stop_daemon "$work/munge/munged.pid" munged
  sweep
}
# What is still running with this run's SLURM_CONF in its environment was started by this script
# (a daemon whose pid file was not written yet, a job step, a task, sbatch): ended by its pid.
with_our_conf() {
  local p
  for p in /proc/[0-9]*; do
    p=${p#/proc/}
    if [ "$p" = "$$" ] || [ "$p" = "$BASHPID" ]; then continue; fi
    grep -qzx "SLURM_CONF=$SLURM_CONF" "/proc/$p/environ" 2>/dev/null && echo "$p"
  done
  return 0
}
sweep() {
  local pids
  pids=$(with_our_conf)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086
  kill $pids 2>/dev/null || true
  for _ in $(seq 30); do
    pids=$(with_our_conf)
    [ -n "$pids" ] || return 0
    sleep 0.1
  done
  # shellcheck disable=SC2086
  kill -KILL $pids 2>/dev/null || true
}
cleanup() {
  local status=$?
  trap - EXIT INT TERM HUP
  set +e
  if [ "$status" -ne 0 ]; then
    for log in "$work"/logs/*.out "$work/slurm/slurmctld.log" "$work/slurm/slurmd.log"; do
      [ -f "$log" ] && { say "--- $log"; tail -n 20 "$log" >&2; }
    done
  fi
  stop_all
  if [ -n "${KEEP_WORK:-}" ]; then say "kept $work"; else rm -rf "$work"; fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
trap 'exit 129' HUP

# A watchdog for the case where this script is killed outright (SIGKILL, or a test runner ending
# its process tree): a process of its own, no longer this script's child, with none of its output,
# that stops the daemons once this script is gone. After a normal end it finds nothing left to do.
demo_pid=$$
(
  (
    trap '' INT TERM HUP
    set +e
    while kill -0 "$demo_pid" 2>/dev/null; do sleep 1; done
    stop_all
    [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
  ) &
) </dev/null >/dev/null 2>&1

# --- The fixture movies: name, rate, frames, timecode of the first frame.
fixtures="a_2398 24000/1001 24 00:59:59:00
b_24 24 24 01:00:00:00
c_25 25 25 10:00:00:00
d_2997df 30000/1001 30 00:00:59;00
e_5994df 60000/1001 60 00:09:59;30"
late=d_2997df
say "making $(echo "$fixtures" | wc -l) fixture movies in $work/movies"
while read -r name rate frames tc; do
  ffmpeg -nostdin -hide_banner -v error -y -f lavfi -i "testsrc2=size=128x72:rate=$rate,noise=alls=20:allf=t" \
    -frames:v "$frames" -c:v r10k -timecode "$tc" "$work/$name.mov"
  if [ "$name" = "$late" ]; then
    head -c 20000 "$work/$name.mov" >"$work/movies/$name.mov"  # still being copied
  else
    mv "$work/$name.mov" "$work/movies/$name.mov"
  fi
done <<<"$fixtures"
find "$work/movies" -name '*.mov' | sort >"$work/movies.txt"
count=$(wc -l <"$work/movies.txt")
late_task=$(($(grep -n "/$late.mov\$" "$work/movies.txt" | cut -d: -f1) - 1))

# --- The cluster: munge with a key of its own, then slurmctld and slurmd on two free ports.
free_port() {  # a port nothing listens on, below the range the kernel hands out to connections
  local port
  for _ in $(seq 100); do
    port=$((20000 + RANDOM % 12000))
    (: </dev/tcp/127.0.0.1/$port) 2>/dev/null || { echo "$port"; return; }
  done
  fail "found no free port"
}
ctld_port=$(free_port)
slurmd_port=$(free_port)
[ "$ctld_port" != "$slurmd_port" ] || slurmd_port=$(free_port)
host=$(hostname -s)

runuser -u munge -- mungekey --create --keyfile="$work/munge/munge.key"
runuser -u munge -- /usr/sbin/munged --socket="$work/munge/socket" --key-file="$work/munge/munge.key" \
  --pid-file="$work/munge/munged.pid" --log-file="$work/munge/munged.log" --seed-file="$work/munge/seed" \
  </dev/null >/dev/null 2>&1 || { cat "$work/munge/munged.log" >&2; fail "munged did not start"; }
munge -n -S "$work/munge/socket" | unmunge -S "$work/munge/socket" >/dev/null || fail "munge does not work"

# slurmd -C prints this machine's node line (CPUs, sockets, cores, memory). Both daemons are
# reached at 127.0.0.1, whatever the host name resolves to.
cat >"$SLURM_CONF" <<EOF
ClusterName=mov2dpx-demo
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$slurmd_port
SlurmUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
MailProg=/bin/true
SlurmctldPidFile=$work/slurm/slurmctld.pid
SlurmdPidFile=$work/slurm/slurmd.pid
SlurmctldLogFile=$work/slurm/slurmctld.log
SlurmdLogFile=$work/slurm/slurmd.log
SlurmdSpoolDir=$work/slurm/spool
StateSaveLocation=$work/slurm/state
# No slurmdbd here: the scheduler's record of every finished task goes to a text file instead.
JobCompType=jobcomp/filetxt
JobCompLoc=$work/slurm/jobcomp.txt
# Finished jobs leave slurmctld's memory after 4 s; with that, sbatch --wait asks every 2 s
# instead of backing off to half a minute.
MinJobAge=4
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
$(slurmd -C | head -n 1) NodeAddr=127.0.0.1 State=UNKNOWN
PartitionName=demo Nodes=ALL Default=YES MaxTime=INFINITE State=UP
EOF
say "starting slurmctld (port $ctld_port) and slurmd (port $slurmd_port) with $SLURM_CONF"
slurmctld </dev/null >/dev/null 2>&1 || fail "slurmctld did not start"
slurmd </dev/null >/dev/null 2>&1 || fail "slurmd did not start"
for _ in $(seq 300); do
  [ "$(sinfo -h -o %T 2>/dev/null)" = idle ] && break
  sleep 0.1
done
[ "$(sinfo -h -o %T 2>/dev/null)" = idle ] || { sinfo >&2 || true; fail "the node did not become idle"; }

# --- The job array, one movie per task; sbatch --wait exits with the highest status of its tasks.
submit() {  # submit ARRAY: sets status to that of sbatch --wait
  say "sbatch --wait --array=$1 scripts/slurm-array-task.sh movies.txt out"
  status=0
  MOV2DPX=$exe sbatch --wait --array="$1" -o "$work/logs/%A_%a.out" \
    "$root/scripts/slurm-array-task.sh" "$work/movies.txt" "$work/out" >&2 </dev/null &
  wait $! || status=$?
}
failed_tasks() {  # tasks whose status file is missing or not 0, comma-separated
  for ((i = 0; i < count; i++)); do
    [ "$(cat "$work/out/.status/$i" 2>/dev/null)" = 0 ] || echo "$i"
  done | paste -sd, -
}
# The scheduler's own record of a task: its state and exit code.
recorded() {  # recorded JOB TASK
  grep -E "^JobId=[0-9]+ .* ArrayJobId=$1 ArrayTaskId=$2 " "$work/slurm/jobcomp.txt" |
    sed -E 's/.* JobState=([A-Z]+) .* ExitCode=([0-9:]+).*/\1 \2/'
}

submit "0-$((count - 1))"
[ "$status" -eq 1 ] || fail "the first array ended with status $status, expected 1 (one movie incomplete)"
[ "$(failed_tasks)" = "$late_task" ] || fail "failed tasks: '$(failed_tasks)', expected only $late_task ($late)"
job=$(sed -n 's/.* ArrayJobId=\([0-9]*\) .*/\1/p' "$work/slurm/jobcomp.txt" | head -n 1)
for ((i = 0; i < count; i++)); do
  want="COMPLETED 0:0"
  [ "$i" -ne "$late_task" ] || want="FAILED 1:0"
  [ "$(recorded "$job" "$i")" = "$want" ] || fail "the scheduler recorded task $i as '$(recorded "$job" "$i")', expected '$want'"
done
say "task $late_task ($late) failed as it should; the movie is whole now: rerunning only the failed tasks"
mv "$work/$late.mov" "$work/movies/$late.mov"
submit "$(failed_tasks)"
[ "$status" -eq 0 ] || fail "the rerun ended with status $status"
rerun=$(sed -n 's/.* ArrayJobId=\([0-9]*\) .*/\1/p' "$work/slurm/jobcomp.txt" | tail -n 1)
{ [ "$rerun" != "$job" ] && [ "$(recorded "$rerun" "$late_task")" = "COMPLETED 0:0" ]; } ||
  fail "the scheduler recorded the rerun of task $late_task as '$(recorded "$rerun" "$late_task")'"
[ -z "$(failed_tasks)" ] || fail "tasks still failed: $(failed_tasks)"

# --- Every movie's files, against ffmpeg's reading of the movie.
while read -r name rate frames tc; do
  movie=$work/movies/$name.mov
  dir=$work/out/$name
  mapfile -t files < <(find "$dir" -maxdepth 1 -name "${name}_*.dpx" | sort)
  info_frames=$("$exe" info "$movie" | sed -n 's/.*: vide, .*, \([0-9]*\) samples,.*/\1/p')
  ffmpeg -nostdin -v error -i "$movie" -map 0:v:0 -c copy -f framemd5 - | grep -v '^#' >"$work/$name.framemd5"
  [ "$info_frames" = "$frames" ] || fail "$name: mov2dpx info counts '$info_frames' frames, expected $frames"
  [ "$(wc -l <"$work/$name.framemd5")" -eq "$frames" ] || fail "$name: ffmpeg reads a different frame count"
  [ "${#files[@]}" -eq "$frames" ] || fail "$name: ${#files[@]} DPX files, expected $frames"
  i=0
  while IFS=', ' read -r _ _ _ _ size md5; do
    f=${files[$i]}
    [ "$(basename "$f")" = "$(printf '%s_%05d.dpx' "$name" "$i")" ] || fail "$f is not frame $i's name"
    [ "$(stat -c %s "$f")" -eq $((2048 + size)) ] || fail "$f has $(stat -c %s "$f") bytes, expected 2048 + $size"
    [ "$(tail -c +2049 "$f" | md5sum | cut -d' ' -f1)" = "$md5" ] || fail "$f does not hold frame $i's sample"
    i=$((i + 1))
  done <"$work/$name.framemd5"
  # The television header's time code at byte 1920, as ffmpeg's DPX reader takes it (drop-frame
  # flag, frame pairs above 30 frames a second).
  word=$(ffprobe -v error -show_entries frame_tags=timecode -of csv=p=0 "${files[0]}" | tr -d ',')
  [ "$word" = "$tc" ] || fail "${files[0]} carries time code $word, expected $tc"
  manifest=$dir/$name.md5
  [ -f "$manifest" ] || fail "$name: no manifest $manifest"
  [ "$(cut -d' ' -f3- "$manifest")" = "$(printf '%s\n' "${files[@]##*/}")" ] ||
    fail "$manifest does not list the frame files in frame order"
  (cd "$dir" && md5sum --quiet -c "$name.md5") >&2 || fail "md5sum -c rejects $manifest"
  say "$name: $frames frames ($rate fps, from $tc) whole and exact"
done <<<"$fixtures"
say "all $count movies converted by the job array and checked"
