#!/usr/bin/env bash
# cmake/AptInstall.sh against a stand-in apt-get: a lock held by another
# install is waited for, every other failure ends at once, and a lock held
# past the limit fails with apt-get's message.
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
check() {  # check NAME CONDITION...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; else echo "FAIL $name"; failures=$((failures + 1)); fi
}

# The stand-in logs its arguments; FAKE_LOCKED_UPDATE and FAKE_LOCKED_INSTALL
# say how many times each step finds the lock held, FAKE_MISSING that install
# fails for another reason.
cat >"$work/apt-get" <<'FAKE'
#!/usr/bin/env bash
shift  # -qq
echo "$*" >>"$FAKE_LOG"
n=$(grep -c "^$1" "$FAKE_LOG")
case $1 in
  update) limit=${FAKE_LOCKED_UPDATE:-0}
          msg="E: Could not get lock /var/lib/apt/lists/lock. It is held by process 7 (apt-get)" ;;
  install) limit=${FAKE_LOCKED_INSTALL:-0}
           msg="E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 7 (apt-get)"
           [ -n "${FAKE_MISSING:-}" ] && { echo "E: Unable to locate package nosuch" >&2; exit 100; } ;;
esac
if [ "$n" -le "$limit" ]; then echo "$msg" >&2; exit 100; fi
exit 0
FAKE
chmod +x "$work/apt-get"
run() {  # run LOGNAME ENV... : runs the installer, keeps its status and stderr
  local log=$work/$1; shift
  : >"$log"
  env FAKE_LOG="$log" KELO_APT_GET="$work/apt-get" KELO_APT_POLL=0 "$@" \
    "$here/AptInstall.sh" pkg-a pkg-b 2>"$log.err"
  echo $? >"$log.rc"
}

run plain
check "installs when nothing holds the lock" \
  test "$(cat "$work/plain.rc") $(tr '\n' '|' <"$work/plain")" = "0 update|install -y pkg-a pkg-b|"

run waits FAKE_LOCKED_UPDATE=3 FAKE_LOCKED_INSTALL=2
check "waits while another install holds the locks" test "$(cat "$work/waits.rc")" = 0
check "tries each step again until the lock is free" \
  test "$(grep -c ^update "$work/waits") $(grep -c ^install "$work/waits")" = "4 3"
check "says once per step that it waits" test "$(grep -c 'waiting for the package manager' "$work/waits.err")" = 2

run other FAKE_MISSING=1
check "another failure ends at once" \
  test "$(cat "$work/other.rc") $(grep -c ^install "$work/other")" = "1 1"
check "with apt-get's message" grep -q "Unable to locate package nosuch" "$work/other.err"

run limit FAKE_LOCKED_UPDATE=1000 KELO_APT_WAIT=0
check "a lock held past the limit fails" test "$(cat "$work/limit.rc")" = 1
check "naming the lock" grep -q "Could not get lock /var/lib/apt/lists/lock" "$work/limit.err"

exit $((failures > 0))
