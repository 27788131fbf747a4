#!/usr/bin/env bash
# Installs Debian packages for ./build.sh (cmake/AptInstall.sh PACKAGE...):
# updates the package lists, then installs, as root or through sudo.
# Another install holding the package manager's locks (an unattended
# upgrade, a second build starting beside this one) is waited for instead of
# failing: each step is tried again every KELO_APT_POLL seconds (default 5)
# while apt-get says a lock is held, for at most KELO_APT_WAIT seconds
# (default 1800). Any other failure ends at once with apt-get's message.
# KELO_APT_GET names the apt-get to run instead (the tests give a stand-in,
# run without sudo).
set -euo pipefail

[ $# -gt 0 ] || exit 0
apt=${KELO_APT_GET:-apt-get}
poll=${KELO_APT_POLL:-5}
limit=${KELO_APT_WAIT:-1800}
sudo=()
[ "$(id -u)" -ne 0 ] && [ -z "${KELO_APT_GET:-}" ] && sudo=(sudo)
err=$(mktemp)
trap 'rm -f "$err"' EXIT

step() {
  local start=$SECONDS told=0
  while :; do
    if "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive "$apt" -qq "$@" 2>"$err"; then
      return 0
    fi
    if ! grep -qiE 'could not get lock|unable to lock|unable to acquire the dpkg frontend lock' "$err" ||
       (( SECONDS - start >= limit )); then
      cat "$err" >&2
      return 1
    fi
    if [ $told = 0 ]; then
      echo "waiting for the package manager: another install holds its lock" >&2
      told=1
    fi
    sleep "$poll"
  done
}

step update
step install -y "$@"
