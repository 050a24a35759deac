#!/usr/bin/env bash
#SBATCH --job-name=mov2dpx
#SBATCH --cpus-per-task=1
#SBATCH --output=mov2dpx-%A_%a.out
# One movie per Slurm array task. Task N converts the movie on line N+1 of LIST into
# OUT/SUBPATH/STEM/, SUBPATH being the movie's folder below ROOT (so /cards/A001/clip.mov and
# /cards/A002/clip.mov go to OUT/A001/clip/ and OUT/A002/clip/ and never meet), with a checksum
# manifest STEM.ALGO beside the DPX files and --no-clobber (a file another movie wrote is never
# replaced), verifies the files against the movie, and records its exit status in OUT/.status/N
# (written last, so a task that was killed leaves none). ROOT defaults to the deepest folder common
# to every movie of LIST, so that movies of one folder go to OUT/STEM/. It exits with mov2dpx's
# status, which is what the scheduler records:
#   ls /data/movies/*.mov > movies.txt
#   sbatch --array=0-$(( $(wc -l < movies.txt) - 1 )) slurm-array-task.sh movies.txt /data/dpx [ROOT]
# Environment: MOV2DPX, the command (default: mov2dpx on PATH); MOV2DPX_CHECKSUM, md5, sha256 or
# xxh128 (default md5). docs/cluster.md explains the exit statuses and how to rerun failed tasks.
set -uo pipefail
usage="usage: sbatch --array=0-N slurm-array-task.sh LIST OUT [ROOT]"
list=${1:?$usage}
out=${2:?$usage}
root=${3:-}
task=${SLURM_ARRAY_TASK_ID:?run it as a Slurm array task: $usage}
mov2dpx=${MOV2DPX:-mov2dpx}
algo=${MOV2DPX_CHECKSUM:-md5}

movie=$(sed -n "$((task + 1))p" "$list")
if [ -z "$movie" ]; then
  echo "task $task: $list has no line $((task + 1))" >&2
  exit 2
fi
# A movie's folder as an absolute path, without "." and ".." and repeated slashes (the movie need not
# be there yet: no link is resolved).
folder_of() {
  local path=$1
  case $path in /*) ;; *) path=$PWD/$path ;; esac
  realpath -m -s -- "$(dirname -- "$path")"
}
if [ -z "$root" ]; then
  # The deepest folder common to every movie of the list: the same for every task of the array.
  root=$(while IFS= read -r line || [ -n "$line" ]; do
    [ -n "$line" ] && folder_of "$line"
  done <"$list" | awk '
    { n = split($0, part, "/"); if (NR == 1) { k = n; for (i = 1; i <= n; i++) common[i] = part[i]; next } }
    { if (n < k) k = n; for (i = 1; i <= k; i++) if (part[i] != common[i]) { k = i - 1; break } }
    END { s = ""; for (i = 2; i <= k; i++) s = s "/" common[i]; print (s == "" ? "/" : s) }')
fi
root=$(realpath -m -s -- "$root")
here=$(folder_of "$movie")
case $here/ in
  "${root%/}"/*) sub=${here#"${root%/}"} ;;
  *) echo "task $task: $movie is not below $root" >&2; exit 2 ;;
esac
stem=$(basename "${movie%.*}")
dir=$out${sub}/$stem
mkdir -p "$dir" "$out/.status" || exit 1
rm -f "$out/.status/$task"

# Slurm sends SIGTERM to every process of the task on scancel, a time limit or preemption: this
# shell waits for mov2dpx to finish the frames in hand and pass on its own status (143).
trap : TERM

# The manifest is written in the conversion's own pass; verify then reads the movie and every file
# again, so that a task counts as done only once its files have been read back whole.
status=0
"$mov2dpx" --no-clobber --checksum "$algo" -o "$dir" "$movie" >/dev/null </dev/null || status=$?
if [ "$status" -eq 0 ]; then
  "$mov2dpx" verify "$movie" "$dir" </dev/null || status=$?
fi
echo "$status" >"$out/.status/$task.tmp" && mv -f "$out/.status/$task.tmp" "$out/.status/$task"
echo "task $task: $movie -> $dir: exit status $status" >&2
exit "$status"
