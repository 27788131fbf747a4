#!/usr/bin/env bash
# A campaign tree (./build.sh fuzz) compiles every object with the coverage
# hook's calls, so everything it links must link the hook's driver too, or
# the link fails and no campaign can start. Configuring the tree is enough
# to tell: the afl++ runtime need not be installed.
set -uo pipefail
here=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake -S "$here" -B "$work" -G Ninja -DKELO_FUZZ_AFL=ON -DKELO_SANITIZE=ON -DKELO_BENCH=OFF \
  -DKELO_AFL_RUNTIME=/dev/null >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; exit 1; }
# What a campaign builds: the drivers and everything they need.
linked=$(grep -E '^build [^:]+: CXX_EXECUTABLE_LINKER' "$work/build.ninja")
drivers=$(sed -nE 's/^build ([^:]*Fuzz): CXX_EXECUTABLE_LINKER.*/\1/p' <<<"$linked")
[ -n "$drivers" ] || { echo "FAIL no fuzz driver in the campaign tree"; exit 1; }
needed=$( (echo "$drivers"; ninja -C "$work" -t inputs $drivers) | sort -u)
bad=$(while read -r line; do
  out=$(sed -E 's/^build ([^:]+):.*/\1/' <<<"$line")
  grep -qxF "$out" <<<"$needed" && ! grep -q 'AflDriver.cpp.o' <<<"$line" && echo "$out"
done <<<"$linked")
if [ -n "$bad" ]; then
  echo "FAIL linked without the coverage hook:"; echo "$bad"; exit 1
fi
echo "ok   $(wc -l <<<"$drivers") drivers and what they need link the coverage hook"
