#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a fresh Debian machine.
# Runs apt-get as root (directly, or through sudo when it is there); never asks a question.
set -euo pipefail
packages=(build-essential cmake ninja-build pkg-config
          libgtest-dev libgmock-dev libbenchmark-dev
          libavcodec-dev libavutil-dev libswscale-dev nlohmann-json3-dev
          libssl-dev libxxhash-dev xxhash libpng-dev
          ffmpeg openimageio-tools attr time strace
          scdoc man-db bash-completion lintian  # the man page, the completion, the Debian package
          chromium  # the report page rendered headless by its test
          munge slurmctld slurmd slurm-client)  # the one-node cluster of scripts/slurm-demo.sh
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# apt-get gives up at once while another apt or dpkg holds a lock: wait for it (up to 10 minutes).
apt() {
  local log status
  log=$(mktemp)
  for _ in $(seq 120); do
    status=0
    "${as_root[@]}" apt-get -q "$@" 2>"$log" || status=$?
    grep -q 'Could not get lock' "$log" && [ "$status" -ne 0 ] && { sleep 5; continue; }
    cat "$log" >&2
    rm -f "$log"
    return "$status"
  done
  cat "$log" >&2
  rm -f "$log"
  return 1
}
apt update
apt install -y --no-install-recommends "${missing[@]}"
