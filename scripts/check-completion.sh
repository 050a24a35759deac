#!/usr/bin/env bash
# Checks the bash completion (packaging/bash-completion/mov2dpx) the way bash uses it: for each line
# being typed, the words bash would offer. Runs the built command, whose --help the completion reads.
#   scripts/check-completion.sh MOV2DPX [COMPLETION_FILE]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
completion=${2:-$root/packaging/bash-completion/mov2dpx}
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/here/cards" "$work/here/delivery"
touch "$work/here/clip.mov" "$work/here/cut.mov"
ln -s "$command" "$work/bin/mov2dpx"
cd "$work/here"

# The words offered for a line whose last word is being typed (an empty last word: after a space).
offered() {
  PATH="$work/bin:$PATH" bash --norc --noprofile -c '
    [ -f /usr/share/bash-completion/bash_completion ] && . /usr/share/bash-completion/bash_completion
    . "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _mov2dpx mov2dpx "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@"
}

status=0
# expect LINE... -- WORDS: every WORD is offered; !WORD: WORD is not.
expect() {
  local line=() words
  while [ "$1" != -- ]; do line+=("$1"); shift; done
  shift
  words=$(offered "${line[@]}")
  for want in "$@"; do
    case $want in
      !*) ! grep -qxF -- "${want#!}" <<<"$words" || { echo "check-completion: '${line[*]}' offers ${want#!}: $words" >&2; status=1; } ;;
      *) grep -qxF -- "$want" <<<"$words" || { echo "check-completion: '${line[*]}' does not offer $want (offers: $(tr '\n' ' ' <<<"$words"))" >&2; status=1; } ;;
    esac
  done
}

expect mov2dpx '' -- convert info add-timecode to-movie verify clip.mov cards
expect mov2dpx ve -- verify '!info'
expect mov2dpx --che -- --checksum
expect mov2dpx --checksum '' -- md5 sha256 xxh128 '!clip.mov'
expect mov2dpx clip.mov --start-number '' -- timecode
expect mov2dpx -o '' -- cards delivery '!clip.mov'
expect mov2dpx verify --sh -- --shown-frames
expect mov2dpx verify --d -- --digits --decode --decode-depth '!--dry-run'
expect mov2dpx verify clip.mov '' -- cards clip.mov '!verify'
expect mov2dpx info --j -- --json
expect mov2dpx to-movie cards -- cards
expect mov2dpx to-movie cards --co -- --codec
expect mov2dpx to-movie cards --codec '' -- R10k r210 auto
expect mov2dpx add-timecode clip.mov --in -- --in-place
expect mov2dpx c -- convert clip.mov cut.mov cards
[ $status -eq 0 ] && echo "check-completion: every line offers what it should"
exit $status
