#!/usr/bin/env bash
# Checks that the man page and the command's --help agree: for each subcommand, every option its
# --help shows (in its usage lines and its option lines) is defined in that subcommand's section of
# the man page source, and every option defined there is one --help shows. Also renders the page.
#   scripts/check-man-page.sh MOV2DPX [MAN_SOURCE]   (default: docs/man/mov2dpx.1.scd)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
command=$1
page=${2:-$root/docs/man/mov2dpx.1.scd}
work=$(mktemp -d "${TMPDIR:-/tmp}/mov2dpx-man-XXXXXX")
trap 'rm -rf "$work"' EXIT

scdoc <"$page" >"$work/mov2dpx.1" || { echo "check-man-page: scdoc cannot render $page" >&2; exit 1; }
man -l "$work/mov2dpx.1" >/dev/null 2>"$work/man.err" && [ ! -s "$work/man.err" ] ||
  { cat "$work/man.err" >&2; echo "check-man-page: man cannot show the rendered page" >&2; exit 1; }

# The -x and --long-name tokens of the text on standard input, once each.
options_in() { { grep -oE '(^|[^A-Za-z0-9-])--?[A-Za-z0-9][A-Za-z0-9-]*' || true; } | sed -E 's/^[^-]*//' | sort -u; }

# What --help shows for one subcommand: its usage line (and the lines continuing it, indented
# deeper than option lines) and its option lines (indented 2 to 8 spaces, starting with a dash).
help_options() {
  local sub=$1
  if [ "$sub" = convert ]; then "$command" --help; else "$command" "$sub" --help; fi | awk -v name="$sub" '
    { match($0, /^ */); indent = RLENGTH }
    tolower($0) ~ "^ *usage: mov2dpx " && (name == "convert" || index($0, "mov2dpx " name) > 0) { usage = 1; print; next }
    usage && indent >= 10 && substr($0, indent + 1, 1) != "-" { print; next }
    { usage = 0 }
    indent >= 2 && indent <= 8 && substr($0, indent + 1, 1) == "-" { split(substr($0, indent + 1), parts, /  +/); print parts[1] }' | options_in
}

# What the man page defines for one subcommand: its section's synopsis line and definition lines.
man_options() {
  awk -v name="$1" '
    /^## / { inside = ($2 == name); next }
    /^# / { inside = 0; next }
    inside && /^\*mov2dpx/ { print; next }
    inside && /^\*-/ { print }' "$page" | tr -d '*_' | options_in
}

status=0
for sub in convert info add-timecode to-movie verify $(grep -oE '^## [a-z-]+' "$page" | cut -c4- | grep -vxE 'convert|info|add-timecode|to-movie|verify' || true); do
  help_options "$sub" >"$work/help.txt"
  man_options "$sub" >"$work/man.txt"
  [ -s "$work/man.txt" ] || [ ! -s "$work/help.txt" ] ||
    { echo "check-man-page: $page has no section '## $sub' defining its options" >&2; status=1; continue; }
  while read -r option; do
    echo "check-man-page: '$sub --help' shows $option, but $page's '## $sub' section does not define it" >&2; status=1
  done < <(comm -23 "$work/help.txt" "$work/man.txt")
  while read -r option; do
    echo "check-man-page: $page's '## $sub' section defines $option, which '$sub --help' does not show" >&2; status=1
  done < <(comm -13 "$work/help.txt" "$work/man.txt")
done
[ $status -eq 0 ] && echo "check-man-page: the man page and --help agree on every subcommand's options"
exit $status
