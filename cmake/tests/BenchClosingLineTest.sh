#!/usr/bin/env bash
# Every benchmark judges what it prints through TBenchTargets
# (platform/bench/BenchTargets.h) and ends with its closing line, so that
# the line cannot disagree with a figure above it. Read from the sources,
# nothing is run or timed: each benchmark source must
#   - declare a TBenchTargets and call its Finish();
#   - print no verdict of its own: no string literal saying "missed",
#     "met", "target", "at most"/"at least", "above" or "NOT ..." beside a
#     figure, and no list of missed targets printed by hand (PrintTargetsLine).
# The checker is first run over small fixtures (one sound benchmark and one
# of each fault), then over the tree.
#
#   BenchClosingLineTest.sh [ROOT]    (default: the source tree above cmake/)
set -uo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}

# scan FILE...: prints "FILE: what is wrong" for each fault; fails if any.
scan() {
  local bad=0 f literals verdicts
  for f in "$@"; do
    if ! grep -q 'TBenchTargets' "$f" || ! grep -q 'Finish()' "$f"; then
      echo "$f: no closing line (TBenchTargets and its Finish())"
      bad=1
    fi
    if grep -n 'PrintTargetsLine' "$f" >/dev/null; then
      echo "$f: prints its own list of missed targets (PrintTargetsLine)"
      bad=1
    fi
    # The string literals of code lines (comments and includes left out).
    literals=$(grep -v -E '^[[:space:]]*(//|#include)' "$f" | grep -o -E '"([^"\\]|\\.)*"')
    verdicts=$( (grep -i -E 'missed|\bmet\b|target|at (most|least)|\(above' <<<"$literals"
                 grep -E '\bNOT [A-Z]|DISAGREE|DIFFER' <<<"$literals") | sort -u)
    if [ -n "$verdicts" ]; then
      echo "$f: judges a figure in its own text:"
      sed 's/^/    /' <<<"$verdicts"
      bad=1
    fi
  done
  return $bad
}

failures=0
check() {  # check NAME EXPECTED(pass|fail) FILE...
  local name=$1 expected=$2 out rc
  shift 2
  out=$(scan "$@")
  rc=$?
  if { [ "$expected" = pass ] && [ $rc -eq 0 ]; } || { [ "$expected" = fail ] && [ $rc -ne 0 ]; }; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    [ -n "$out" ] && echo "$out" | sed 's/^/    /'
    failures=$((failures + 1))
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat >"$work/Sound.cpp" <<'EOF'
// Target: at most 1.5 times the reference (comments may name targets).
#include "platform/bench/BenchTargets.h"
int main() {
  TBenchTargets targets;
  std::printf("ours %.1f ms, reference %.1f ms, ratio %.2f\n", 1.0, 1.0, 1.0);
  targets.AtMost("ours / reference", 1.0, 1.5);
  return targets.Finish();
}
EOF
cat >"$work/NoClosingLine.cpp" <<'EOF'
int main() {
  std::printf("ours %.1f ms, reference %.1f ms, ratio %.2f\n", 1.0, 1.0, 1.0);
  return 0;
}
EOF
cat >"$work/InlineVerdict.cpp" <<'EOF'
int main() {
  TBenchTargets targets;
  std::printf("ratio %.2f%s\n", 2.5, 2.5 > 2 ? "  (above 2x)" : "");
  return targets.Finish();
}
EOF
cat >"$work/TargetInText.cpp" <<'EOF'
int main() {
  TBenchTargets targets;
  std::printf("ratio %.2f (target <= %.2f)\n", 2.5, 2.0);
  return targets.Finish();
}
EOF
cat >"$work/MissedInText.cpp" <<'EOF'
int main() {
  TBenchTargets targets;
  std::printf("reads per line %.2f (missed)\n", 2.5);
  return targets.Finish();
}
EOF
cat >"$work/OwnList.cpp" <<'EOF'
std::vector<std::string> Missed;
int main() {
  TBenchTargets targets;
  PrintTargetsLine(Missed);
  return targets.Finish();
}
EOF

check "a benchmark that judges through its targets passes" pass "$work/Sound.cpp"
check "a benchmark with no closing line is found" fail "$work/NoClosingLine.cpp"
check "a verdict printed beside a figure is found" fail "$work/InlineVerdict.cpp"
check "a target printed in a line's own text is found" fail "$work/TargetInText.cpp"
check "\"(missed)\" printed in a line's own text is found" fail "$work/MissedInText.cpp"
check "a hand-kept list of missed targets is found" fail "$work/OwnList.cpp"

shopt -s nullglob
benches=("$root"/*/bench/*.cpp "$root"/*/*/bench/*.cpp)
if [ ${#benches[@]} -lt 10 ]; then
  echo "FAIL the benchmark sources under $root (found ${#benches[@]})"
  failures=$((failures + 1))
else
  check "every benchmark of the tree (${#benches[@]}) ends with its closing line" pass "${benches[@]}"
fi

[ $failures -eq 0 ]
