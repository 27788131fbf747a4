#!/bin/bash
# Insurance sales at a till that restarts, where the host numbers the next
# sale as it numbered the one lost:
#
#   ybattack.sh KELOHOST LIBRARY
#
# 1. The till settles an open sale of person 10000001 and dies before the
#    save. After the restart the host opens the next sale under the same
#    number, the same goods, for person 10000002, who settles it. The
#    first person's card is then read for that open sale: the refusal
#    never tells the cashier to collect by the first person's waiting
#    settlement ("请按此结算收款并保存单据"), as the open sale is paid by
#    the second person's settlement and its save links that one: it names
#    that settlement as made by another card, and the waiting
#    settlement's way is its cancel by number.

set -u
KELOHOST=$1
LIBRARY=$2
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export KELO_YBCENTRE_DB=$d/centre.db
mkdir -p "$d/till"
cp "$LIBRARY" "$(dirname "$LIBRARY")/libYbCentre.so" "$d/till/"
lib=$(basename "$LIBRARY")
failed=0
run() {  # NAME: runs $d/NAME.kel on the till, output in $d/NAME.out
  "$KELOHOST" run "$d/till/$lib" - "$d/$1.kel" --db "$d/host.db" >"$d/$1.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL: $1 exited $rc"; cat "$d/$1.out"; failed=1
  fi
}
. "$(dirname "${BASH_SOURCE[0]}")/ybchecks.sh"

cat >"$d/die.kel" <<'K'
centre reset
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
plug ssBalaInfo
K
run die
first=$(grep -oE 'Balance_no=JS[0-9]{8}' "$d/die.out" | tail -1 | cut -d= -f2)
code=$(grep -oE 'LS-NEW-[0-9]+' "$d/die.out" | head -1)
[ -n "$first" ] && [ -n "$code" ] || { echo "FAIL: no settlement before the restart"; cat "$d/die.out"; exit 1; }

cat >"$d/next.kel" <<'K'
centre card 10000002
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalance
plug ssBalaInfo
centre card 10000001
plug GetSBCard
plug ssEvaluateBalance
K
run next
has next "Sale new $code"
has next "plug ssBalance: True"
second=$(grep -oE 'Balance_no=JS[0-9]{8}' "$d/next.out" | tail -1 | cut -d= -f2)
[ -n "$second" ] && [ "$second" != "$first" ] || { echo "FAIL: the second person settled nothing"; cat "$d/next.out"; exit 1; }
has next "plug ssEvaluateBalance: False"
lacks next "请按此结算收款并保存单据"
has next "已由参保人10000002的医保卡结算（医保结算号$second"
has next "输入$first查找并取消此结算"
exit $failed
