#!/usr/bin/env bash
# A fuzz campaign of one entry point under AFL++ with AddressSanitizer and
# UBSan, as one command (through ./build.sh fuzz TARGET [MINUTES] [DICT]):
#   builds the drivers in build-afl (coverage through GCC's trace-pc, AFL++'s
#   runtime, persistent mode), seeds AFL with the entry point's corpus
#   (<folder>/fuzz/corpus/<target name without "Fuzz", lower case>), runs for
#   the given minutes (default 10) and prints executions, executions per
#   second, crashes and hangs. A dictionary of tokens is DICT when given,
#   else <folder>/fuzz/dict/<name>.dict when there is one.
#   Each campaign has a folder of its own, build-afl/campaigns/TARGET, with
#   its own copy of the driver (run from there, so a later build does not
#   change it under a running campaign), AFL's output and log: campaigns of
#   different entry points run at once; the builds they start take turns.
#   Replay a finding with build-afl/campaigns/TARGET/TARGET FILE. Exit 1
#   when anything was found.
# Environment: KELO_JOBS (build jobs, default 3), KELO_AFL_TIMEOUT (ms per
# input, default 2000).
set -euo pipefail
cd "$(dirname "$0")/.."

target=${1:-}
minutes=${2:-10}
dict=${3:-}
src=$(ls ./*/fuzz/"$target".cpp ./*/*/fuzz/"$target".cpp 2>/dev/null | head -1 || true)
if [ -z "$target" ] || [ -z "$src" ]; then
  echo "usage: ./build.sh fuzz TARGET [MINUTES] [DICTIONARY]; targets:" >&2
  ls ./*/fuzz/*Fuzz.cpp ./*/*/fuzz/*Fuzz.cpp 2>/dev/null | xargs -n1 basename | sed 's/\.cpp$//; s/^/  /' >&2
  exit 2
fi
name=${target%Fuzz}
corpus=$(dirname "$src")/corpus/${name,,}
[ -d "$corpus" ] || { echo "no seed corpus $corpus" >&2; exit 2; }
[ -z "$dict" ] && [ -f "$(dirname "$src")/dict/${name,,}.dict" ] && dict=$(dirname "$src")/dict/${name,,}.dict
[ -z "$dict" ] || [ -f "$dict" ] || { echo "no dictionary $dict" >&2; exit 2; }

command -v afl-fuzz >/dev/null || cmake/AptInstall.sh afl++

dir=build-afl
mkdir -p "$dir/campaigns"
out=$dir/campaigns/$target
# One campaign per entry point at a time: its folder is locked while it runs.
exec 8>"$dir/campaigns/.$target.lock"
flock -n 8 || { echo "a campaign of $target is running already" >&2; exit 2; }
(
  # Builds take turns: two campaigns never build the same tree at once.
  flock 9
  cmake -S . -B "$dir" -G Ninja -DKELO_FUZZ_AFL=ON -DKELO_SANITIZE=ON -DKELO_BENCH=OFF >/dev/null
  cmake --build "$dir" --target "$target" -j "${KELO_JOBS:-3}"
  rm -rf "$out"
  mkdir -p "$out"
  cp "$dir/$target" "$out/$target"
) 9>"$dir/.build.lock"

# The drivers read leaks per process only at exit, which persistent mode
# postpones: leaks are the sanitizer tests' business, not the campaign's.
# Every allocation records its stack. Left without LSAN_OPTIONS, afl-fuzz
# sets its own with fast_unwind_on_malloc=0, which ASan also reads: the slow
# unwinder then walks unwind tables at every malloc and costs the grid
# drivers nine tenths of their speed. Frame pointers (the sanitizer build
# keeps them) are enough.
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0:allocator_may_return_null=0:malloc_limit_mb=2048:hard_rss_limit_mb=3072:fast_unwind_on_malloc=1:malloc_context_size=8
export LSAN_OPTIONS=detect_leaks=0:symbolize=0:fast_unwind_on_malloc=1:malloc_context_size=8
export UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1:print_stacktrace=1:symbolize=0
export AFL_SKIP_CPUFREQ=1 AFL_NO_AFFINITY=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1
dictArgs=()
[ -n "$dict" ] && dictArgs=(-x "$dict")
afl-fuzz -i "$corpus" -o "$out" "${dictArgs[@]}" -m none -t "${KELO_AFL_TIMEOUT:-2000}" -V $((minutes * 60)) \
  -- "$out/$target" >"$out/afl.log" 2>&1 || { tail -20 "$out/afl.log" >&2; exit 1; }

stats=$out/default/fuzzer_stats
get() { sed -n "s/^$1 *: *//p" "$stats"; }
execs=$(get execs_done)
secs=$(( $(get last_update) - $(get start_time) ))
crashes=$(get saved_crashes); crashes=${crashes:-$(get unique_crashes)}
hangs=$(get saved_hangs); hangs=${hangs:-$(get unique_hangs)}
echo "$target: $execs execs in ${secs}s ($(( execs / (secs > 0 ? secs : 1) )) execs/s), corpus $(get corpus_count), $crashes crashes, $hangs hangs"
if [ "${crashes:-0}" != 0 ] || [ "${hangs:-0}" != 0 ]; then
  ls "$out"/default/crashes "$out"/default/hangs 2>/dev/null | grep -v README >&2 || true
  exit 1
fi
