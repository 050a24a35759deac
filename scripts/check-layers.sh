#!/usr/bin/env bash
# Checks that includes run one way, downward: every product source file lies in one of the layers
# below and includes only files of its own folder or of a lower layer; and that docs/architecture.md
# names every one of those folders. Layers, bottom (0) to top;
# folders of one rank do not include one another.
#   scripts/check-layers.sh [SOURCE_DIR]
set -euo pipefail
root=$(cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}" && pwd)
cd "$root"

# The most specific folder first: a path takes the rank of the first folder it lies in.
layers=(
  platform/quicktime/core:10 platform/quicktime/io:11 platform/quicktime/atoms:12
  platform/quicktime/model:13 platform/quicktime/storage:14 platform/quicktime/handlers:14
  platform/quicktime/api:15
  platform/foundation:0 platform/memory:0
  platform/digest:1
  timecode:5
  platform/workflow:20 platform/component:20
  imagedesc:30 videoout:30
  dpx:40 movie:40 codec:40
  audio:42
  pipeline:45
  translator:50 rewrap:50
  action:60 report:60
  cli:70
)

folder_of() {
  local path=$1 entry
  for entry in "${layers[@]}"; do
    case $path in "${entry%%:*}"/*) echo "$entry"; return ;; esac
  done
}

status=0
while IFS= read -r file; do
  from=$(folder_of "$file")
  if [ -z "$from" ]; then
    # A folder missing from the list would escape the check unseen.
    echo "check-layers: $file lies in no layer of this script; add its folder to the list" >&2
    status=1
    continue
  fi
  while IFS= read -r included; do
    included=${included#mov2dpx/}  # the installed headers' form of the same path
    to=$(folder_of "$included")
    [ -n "$to" ] || continue  # not one of ours (a system or library header)
    [ "${from%%:*}" = "${to%%:*}" ] && continue
    if [ "${to##*:}" -ge "${from##*:}" ]; then
      echo "check-layers: $file includes $included (${to%%:*} is not below ${from%%:*})" >&2
      status=1
    fi
  done < <(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file")
done < <(git ls-files --cached --others --exclude-standard -- '*.h' '*.cpp' | grep -vE '^(tests|bench|fuzz|examples)/')
# The map of the code names every folder of the layers, so that it cannot fall behind them unseen.
for entry in "${layers[@]}"; do
  folder=${entry%%:*}
  grep -qF "\`${folder}/\`" docs/architecture.md || grep -qF "\`${folder##*/}/\`" docs/architecture.md || {
    echo "check-layers: docs/architecture.md does not name the folder $folder/" >&2
    status=1
  }
done
[ $status -eq 0 ] && echo "check-layers: every include runs downward; docs/architecture.md names every folder"
exit $status
