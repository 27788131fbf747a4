#!/usr/bin/env bash
# One entry for a fresh machine:
#   ./build.sh demo   build, then run the host stand-in's demo
#   ./build.sh test   build, then run every test through CTest
#   ./build.sh fuzz TARGET [MINUTES]   an AFL++ campaign of one fuzz entry
#                     point in its own build (cmake/FuzzCampaign.sh)
#   ./build.sh sim export N [--jobs J] [--from S]   the export's simulation
#                     over N random seeds, on every core or J (a failing
#                     seed prints its steps)
#   ./build.sh sim tills N   the tills simulation over N random seeds on
#                     every core (a progress line, runs/s, the coverage; a
#                     failed seed prints its steps)
# Options through the environment: KELO_SANITIZE=ON (AddressSanitizer+UBSan),
# KELO_BUILD_DIR (default build, or build-asan when sanitizing).
set -euo pipefail
cd "$(dirname "$0")"

[ "${1:-}" = fuzz ] && { shift; exec cmake/FuzzCampaign.sh "$@"; }
# A wrong command is told before anything is installed or built.
case "${1:-test}" in
  demo|test) ;;
  sim)
    [[ "${2:-}" =~ ^(export|tills)$ ]] && [[ "${3:-}" =~ ^[0-9]+$ ]] || {
      echo "usage: $0 sim export|tills N" >&2
      exit 2
    }
    ;;
  *)
    echo "usage: $0 demo [--db FILE]|test|fuzz TARGET [MINUTES]|sim export|tills N" >&2
    exit 2
    ;;
esac

need=(g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev
      libxml2-dev libsqlite3-dev libcairo2-dev libpango1.0-dev fonts-wqy-microhei
      libxlsxwriter-dev python3-openpyxl)
missing=()
for p in "${need[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  # Waits while another install holds the package manager's lock.
  cmake/AptInstall.sh "${missing[@]}"
fi

san=${KELO_SANITIZE:-OFF}
dir=${KELO_BUILD_DIR:-build}
[ "$san" = ON ] && dir=${KELO_BUILD_DIR:-build-asan}
jobs=$(nproc)

# Benchmarks measure the optimised build only.
bench=ON; [ "$san" = ON ] && bench=OFF
cmake -S . -B "$dir" -G Ninja -DKELO_SANITIZE="$san" -DKELO_BENCH="$bench" >/dev/null
if [ "${1:-}" = sim ]; then
  if [ "$2" = export ]; then
    cmake --build "$dir" -j "$jobs" --target DzExportSim
    exec "$dir/DzExportSim" --random "$3" --jobs "$jobs" "${@:4}"
  fi
  cmake --build "$dir" -j "$jobs" --target YbTillsSim
  exec "$dir/host/YbTillsSim" "$dir/host/kelohost" "$dir/projects/libKeloPlug.so" --random "$3" --jobs "$jobs" --coverage
fi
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
