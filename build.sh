#!/usr/bin/env bash
# One entry for a fresh machine:
#   ./build.sh demo   build, then run the host stand-in's demo
#   ./build.sh test   build, then run every test through CTest
# Options through the environment: KELO_SANITIZE=ON (AddressSanitizer+UBSan),
# KELO_BUILD_DIR (default build, or build-asan when sanitizing).
set -euo pipefail
cd "$(dirname "$0")"

# A wrong command is told before anything is installed or built.
case "${1:-test}" in
  demo|test) ;;
  *)
    echo "usage: $0 demo [--db FILE]|test" >&2
    exit 2
    ;;
esac

need=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libxml2-dev libsqlite3-dev libcairo2-dev libpango1.0-dev fonts-wqy-microhei)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi

san=${KELO_SANITIZE:-OFF}
dir=${KELO_BUILD_DIR:-build}
[ "$san" = ON ] && dir=${KELO_BUILD_DIR:-build-asan}
jobs=$(nproc)

# Benchmarks measure the optimised build only.
bench=ON; [ "$san" = ON ] && bench=OFF
cmake -S . -B "$dir" -G Ninja -DKELO_SANITIZE="$san" -DKELO_BENCH="$bench" >/dev/null
cmake --build "$dir" -j "$jobs"

case "${1:-test}" in
  demo)
    shift
    exec "$dir/host/kelohost" demo "$@"
    ;;
  test)
    ctest --test-dir "$dir" --output-on-failure -j "$jobs"
    ;;
esac
