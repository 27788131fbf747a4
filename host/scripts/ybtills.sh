#!/bin/bash
# Medical-insurance sales of two tills over one host database and one
# centre, with a restart, answers lost, cut or changed on their way:
#
#   ybtills.sh KELOHOST LIBRARY
#
# Each till is its own copy of the plug-in (its own PlugData, so its own
# settlement journal); each "kelohost run" is one start of a till.
# 1. Till 1 settles an unsaved sale of person 10000001; the confirm's
#    answer and the question after it are lost. The next card read finds it
#    settled: it waits for its sale. A new draft of the same person is
#    refused, naming the sale to finish and save.
# 2. Till 2 opens a sale for person 10000002 under the same number (a new
#    process numbers as till 1 did), settles it, saves it: it is linked to
#    its own settlement and nobody else's.
# 3. Till 1 restarts: the waiting settlement has no sale now; it is told
#    once, with its settlement number, and no more at the next read; the
#    reversal's look-up finds it by that number and cancels it.
# 4. Pre-settlement answers cut short or changed are refused and dropped
#    at the centre; a card answer cut short ends the read; a lost reply to
#    a cancellation request says nothing changed.
# 5. A settlement kept open at till 1 refuses the same person at till 2.
# 6. Till 1 settles a sale of person 10000001 that is then dropped; till 2,
#    started afresh, opens a sale under the same number and saves it paid in
#    cash without the card. At the person's next read till 1 does not link
#    the settlement to that sale: it says once that it has no sale and how
#    to cancel it, and the person is not settled again.
set -u
KELOHOST=$1
LIBRARY=$2
d=$(mktemp -d)
trap 'rm -rf "$d"' EXIT
export KELO_YBCENTRE_DB=$d/centre.db
for till in till1 till2; do
  mkdir -p "$d/$till"
  cp "$LIBRARY" "$d/$till/"
  cp "$(dirname "$LIBRARY")/libYbCentre.so" "$d/$till/"
done
lib=$(basename "$LIBRARY")
failed=0
run() {  # TILL NAME: runs $d/NAME.kel on that till, output in $d/NAME.out
  "$KELOHOST" run "$d/$1/$lib" - "$d/$2.kel" --db "$d/host.db" >"$d/$2.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL: $2 exited $rc"; cat "$d/$2.out"; failed=1
  fi
}
has() {  # NAME TEXT
  if ! grep -qF -- "$2" "$d/$1.out"; then
    echo "FAIL: $1 lacks: $2"; cat "$d/$1.out"; failed=1
  fi
}
lacks() {  # NAME TEXT
  if grep -qF -- "$2" "$d/$1.out"; then
    echo "FAIL: $1 holds: $2"; cat "$d/$1.out"; failed=1
  fi
}

cat >"$d/lost.kel" <<'K'
centre reset
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
centre fail confirm after 2
centre fail Q48 before 1
plug ssBalance
centre fail clear
centre settlements
plug ClearCardInfo
sale new
plug GetSBCard
plug ssEvaluateBalance
centre pending
K
run till1 lost
has lost "plug ssBalance: False"
has lost "结算结果未知"
settle=$(grep -oE 'JS[0-9]{8}' "$d/lost.out" | grep -v JS9000000 | head -1)
code=$(grep -oE 'LS-NEW-[0-9]+' "$d/lost.out" | head -1)
[ -n "$settle" ] && [ -n "$code" ] || { echo "FAIL: no settlement or sale number"; cat "$d/lost.out"; exit 1; }
has lost "医保结算号$settle的结算结果已核实：医保中心已结算"
has lost "参保人10000001已有一笔医保结算在等待零售单$code保存（医保结算号$settle"
has lost "请完成并保存零售单$code"
grep -qx "centre pending: " "$d/lost.out" || { echo "FAIL: a pre-settlement is pending"; failed=1; }

cat >"$d/other.kel" <<'K'
centre card 10000002
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
sale save
plug ClearCardInfo
K
run till2 other
has other "plug ssBalance: True"
has other "Sale $code saved"
has other "AfterSave True"
lacks other "$settle"
other=$(grep -oE 'Balance_no=JS[0-9]{8}' "$d/other.out" | head -1 | cut -d= -f2)
[ -n "$other" ] || { echo "FAIL: till 2 settled nothing"; cat "$d/other.out"; exit 1; }
"$KELOHOST" sql --db "$d/host.db" "select y.SettleID, y.aac001_out from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.BillCode = '$code'" >"$d/link.out"
has link "$other	10000002"
lacks link "$settle"

cat >"$d/restart.kel" <<K
centre card 10000002
plug GetSBCard
plug ClearCardInfo
plug GetSBCard
plug ClearCardInfo
sale LS-2017-06-28-0001
account yes
plug CanelBalance
click rbCode
type $settle
click BitBtn1
expect box 取消结算操作成功!
centre balance 10000001
K
run till1 restart
has restart "医保结算号$settle（参保人10000001，"
has restart "没有对应的零售单：零售单$code已是另一笔销售（已关联另一医保结算）"
has restart "输入$settle查找并取消此结算"
[ "$(grep -cF "医保结算号$settle（" "$d/restart.out")" = 1 ] || { echo "FAIL: told more than once"; failed=1; }
has restart "plug CanelBalance: True"
has restart "centre balance 10000001: 500.00"
"$KELOHOST" sql --db "$d/host.db" "select SettleID, deleted from YB_RetailSSPayInfo where SettleID in ('$settle', '$other') order by SettleID" >"$d/after.out"
has after "$settle	1"
has after "$other	0"

# 5. Till 1 settles an unsaved sale of person 10000002 and keeps it open;
#    the person walks to till 2, whose journal knows nothing of it: the
#    host's record of a settlement no bill links refuses a second one.
cat >"$d/keep.kel" <<'K'
centre card 10000002
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
plug ClearCardInfo
K
run till1 keep
has keep "plug ssBalance: True"
kept=$(grep -oE 'Balance_no=JS[0-9]{8}' "$d/keep.out" | head -1 | cut -d= -f2)
cat >"$d/walk.kel" <<'K'
centre card 10000002
sale new
plug GetSBCard
plug ssEvaluateBalance
centre pending
plug ClearCardInfo
K
run till2 walk
has walk "plug ssEvaluateBalance: False"
has walk "参保人10000002有一笔医保结算没有关联零售单（医保结算号$kept"
has walk "输入$kept查找并取消此结算"
grep -qx "centre pending: " "$d/walk.out" || { echo "FAIL: a pre-settlement is pending at till 2"; failed=1; }

cat >"$d/answers.kel" <<'K'
centre card 10000001
sale LS-2017-06-28-0001
plug GetSBCard
centre answer 48 set ykb904 -14.80
plug ssEvaluateBalance
centre pending
plug ssBalaInfo
plug ssBalance
centre answer 48 cut 200
plug ssEvaluateBalance
centre answer 48 set ykb001 1e400
plug ssEvaluateBalance
centre answer 48 set ykb904 99999
plug ssEvaluateBalance
centre balance 10000001
plug ClearCardInfo
centre answer 03 cut 100
plug GetSBCard
centre fail 42 after 1
account yes
plug CanelBalance
type LS-2017-06-28-0901
click BitBtn1
centre settlements
K
run till2 answers
has answers "个人账户支付（ykb904）“-14.80”不是有效的金额"
has answers "预结算应答不完整或无法解析"
has answers "统筹基金支付（ykb001）“1e400”不是有效的金额"
has answers "与单据金额47.50元不符"
[ "$(grep -cF "plug ssEvaluateBalance: False" "$d/answers.out")" = 4 ] || { echo "FAIL: an answer was taken"; cat "$d/answers.out"; failed=1; }
has answers "Balance_Cash=0"
has answers "plug ssBalance: False"
has answers "centre balance 10000001: 500"
has answers "刷卡操作被终止"
has answers "plug GetSBCard: False"
has answers "取消结算没有进行，医保结算和单据都没有改变，可以重新执行取消结算"
has answers "JS90000001	JY90000001	10000001	settled"
cat >"$d/drop.kel" <<'K'
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
sale new
plug ssEvaluateBalance
plug ClearCardInfo
centre balance 10000001
K
run till1 drop
has drop "plug ssBalance: True"
dropped=$(grep -oE 'Balance_no=JS[0-9]{8}' "$d/drop.out" | head -1 | cut -d= -f2)
dropcode=$(grep -oE "请完成并保存零售单LS-NEW-[0-9]+" "$d/drop.out" | head -1 | grep -oE 'LS-NEW-[0-9]+')
[ -n "$dropped" ] && [ -n "$dropcode" ] || { echo "FAIL: no dropped settlement or sale number"; cat "$d/drop.out"; exit 1; }
cat >"$d/cash.kel" <<'K'
sale new
sale save
K
run till2 cash
has cash "Sale $dropcode saved"
cat >"$d/back.kel" <<'K'
centre card 10000001
plug GetSBCard
plug ClearCardInfo
plug GetSBCard
sale new
plug ssEvaluateBalance
centre balance 10000001
K
run till1 back
has back "医保结算号$dropped（参保人10000001，"
has back "零售单$dropcode已是另一笔销售（付款中没有医保支付"
has back "输入$dropped查找并取消此结算"
[ "$(grep -cF "医保结算号$dropped（" "$d/back.out")" = 1 ] || { echo "FAIL: told more than once"; failed=1; }
has back "plug ssEvaluateBalance: False"
charged=$(grep -F "centre balance 10000001:" "$d/drop.out" | tail -1)
has back "$charged"
"$KELOHOST" sql --db "$d/host.db" "select SS_ID from RetailBillIndex where BillCode = '$dropcode'" >"$d/cashlink.out"
has cashlink "0"
lacks cashlink "1"
exit $failed
