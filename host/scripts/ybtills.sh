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
# Each of the following starts a world of its own (host database, centre,
# two tills):
# 7. Till 1 settles an open sale and is closed; till 2 cancels that
#    settlement by its number, as its refusal says. Back at till 1 the
#    person is told of the cancel once and settled again.
# 8. Till 1 saves its settled sale while the host refuses the link once:
#    it says so, naming the bill. Where the host's row names the sale's
#    number, till 2's cancel by the settlement's number reverses the sale
#    with it (a return bill). A row stored by an earlier version names no
#    sale: till 2, whose journal knows nothing of the settlement, cannot
#    tell its sale from the bill's amounts alone, and its cancel is
#    refused, sending the cashier to read the card at till 1. There the
#    card's read links the sale; then till 2's cancel reverses the sale
#    with it.
# 9. Till 1 settles a sale and dies before the save. After the restart the
#    same goods come again under the same number: the refusal says to
#    cancel the settlement and settle again, and doing so ends in one
#    settlement linked to the saved sale.
# 10. Till 1's pre-settlement answer names no person: refused. Till 2
#    settles the person once.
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
hostdb=$d/host.db
run() {  # TILL NAME: runs $d/NAME.kel on that till, output in $d/NAME.out
  "$KELOHOST" run "$d/$1/$lib" - "$d/$2.kel" --db "$hostdb" >"$d/$2.out" 2>&1
  local rc=$?
  if [ $rc -ne 0 ]; then
    echo "FAIL: $2 exited $rc"; cat "$d/$2.out"; failed=1
  fi
}
. "$(dirname "${BASH_SOURCE[0]}")/ybchecks.sh"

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
has answers "超过单据金额47.50元"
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
has back "零售单$dropcode保存时没有按此结算收款（付款中没有医保支付"
has back "输入$dropped查找并取消此结算"
[ "$(grep -cF "医保结算号$dropped（" "$d/back.out")" = 1 ] || { echo "FAIL: told more than once"; failed=1; }
has back "plug ssEvaluateBalance: False"
charged=$(grep -F "centre balance 10000001:" "$d/drop.out" | tail -1)
has back "$charged"
"$KELOHOST" sql --db "$d/host.db" "select SS_ID from RetailBillIndex where BillCode = '$dropcode'" >"$d/cashlink.out"
has cashlink "0"
lacks cashlink "1"

world() {  # NAME: a fresh host database and centre, tills NAME-1 and NAME-2
  export KELO_YBCENTRE_DB=$d/$1-centre.db
  hostdb=$d/$1-host.db
  for till in "$1-1" "$1-2"; do
    mkdir -p "$d/$till"
    cp "$LIBRARY" "$(dirname "$LIBRARY")/libYbCentre.so" "$d/$till/"
  done
}
cancel_by_number() {  # NAME SETTLEMENT [LINES]: $d/NAME.kel cancels that settlement through the look-up, then LINES
  printf 'sale LS-2017-06-28-0001\naccount yes\nplug CanelBalance\nclick rbCode\ntype %s\nclick BitBtn1\n' "$2" >"$d/$1.kel"
  [ -z "${3:-}" ] || printf '%s\n' "$3" >>"$d/$1.kel"
}
settled() {  # NAME: the first settlement number handed to the till
  grep -oE 'Balance_no=JS[0-9]{8}' "$d/$1.out" | head -1 | cut -d= -f2
}
cat >"$d/settle-open.kel" <<'K'
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
K

# 7. A settlement cancelled at another till.
world cancelled
{ cat "$d/settle-open.kel"; echo "plug ClearCardInfo"; } >"$d/c-settle.kel"
run cancelled-1 c-settle
has c-settle "plug ssBalance: True"
cs=$(settled c-settle)
cat >"$d/c-cancel.kel" <<K
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ClearCardInfo
sale LS-2017-06-28-0001
account yes
plug CanelBalance
click rbCode
type $cs
click BitBtn1
expect box 取消结算操作成功!
K
run cancelled-2 c-cancel
has c-cancel "plug ssEvaluateBalance: False"
has c-cancel "输入$cs查找并取消此结算"
has c-cancel "plug CanelBalance: True"
cat >"$d/c-back.kel" <<'K'
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
sale save
plug ClearCardInfo
centre balance 10000001
K
run cancelled-1 c-back
has c-back "医保结算号$cs（参保人10000001，"
has c-back "已被取消结算"
has c-back "plug ssEvaluateBalance: True"
has c-back "plug ssBalance: True"
lacks c-back "已有一笔医保结算在等待"
has c-back "centre balance 10000001: 477.68"

# 8. A saved sale whose link failed, cancelled at another till: the row
# names its sale, then a row of an earlier version.
{ cat "$d/settle-open.kel"; printf 'plug ClearCardInfo\nhost fail ExecuteSQL before 1\nsale save\n'; } >"$d/l-save.kel"
world named
run named-1 l-save
ns=$(settled l-save)
ncode=$(grep -oE 'Sale LS-NEW-[0-9]+ saved' "$d/l-save.out" | head -1 | cut -d' ' -f2)
[ -n "$ns" ] && [ -n "$ncode" ] || { echo "FAIL: no settlement or saved sale"; cat "$d/l-save.out"; exit 1; }
"$KELOHOST" sql --db "$hostdb" "select SaleCode from YB_RetailSSPayInfo where SettleID = '$ns'" >"$d/n-row.out"
has n-row "$ncode"
cancel_by_number n-cancel "$ns" "expect box 取消结算操作成功!
centre balance 10000001"
run named-2 n-cancel
has n-cancel "plug CanelBalance: True"
has n-cancel "centre balance 10000001: 500.00"
"$KELOHOST" sql --db "$hostdb" "select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.billtype = 152 and r.BillCode = '$ncode-TH' and y.SettleID = '$ns'" >"$d/n-return.out"
has n-return "1"
world linkfail
run linkfail-1 l-save
ls=$(settled l-save)
lcode=$(grep -oE 'Sale LS-NEW-[0-9]+ saved' "$d/l-save.out" | head -1 | cut -d' ' -f2)
[ -n "$ls" ] && [ -n "$lcode" ] || { echo "FAIL: no settlement or saved sale"; cat "$d/l-save.out"; exit 1; }
has l-save "零售单$lcode已保存，但没有关联到它的医保结算（医保结算号$ls"
has l-save "请读取参保人10000001的医保卡"
"$KELOHOST" sql --db "$hostdb" "update YB_RetailSSPayInfo set SaleCode = '', SaleTill = ''" >/dev/null
cancel_by_number l-refused "$ls"
run linkfail-2 l-refused
has l-refused "plug CanelBalance: False"
has l-refused "零售单$lcode没有关联医保结算"
has l-refused "请在做此结算的收款台读取该参保人的医保卡"
printf 'centre card 10000001\nsale new\nplug GetSBCard\nplug ClearCardInfo\n' >"$d/l-read.kel"
run linkfail-1 l-read
"$KELOHOST" sql --db "$hostdb" "select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.billtype = 151 and r.BillCode = '$lcode' and y.SettleID = '$ls'" >"$d/l-linked.out"
has l-linked "1"
cancel_by_number l-cancel "$ls" "expect box 取消结算操作成功!
centre balance 10000001"
run linkfail-2 l-cancel
has l-cancel "plug CanelBalance: True"
has l-cancel "centre balance 10000001: 500.00"
"$KELOHOST" sql --db "$hostdb" "select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where r.billtype = 152 and y.SettleID = '$ls'" >"$d/l-return.out"
has l-return "1"

# 9. A restart between the settlement and the save.
world restart
cp "$d/settle-open.kel" "$d/r-die.kel"
run restart-1 r-die
rs=$(settled r-die)
[ -n "$rs" ] || { echo "FAIL: no settlement before the restart"; cat "$d/r-die.out"; exit 1; }
cat >"$d/r-again.kel" <<K
centre card 10000001
sale new
plug GetSBCard
plug ssEvaluateBalance
account yes
plug CanelBalance
click rbCode
type $rs
click BitBtn1
expect box 取消结算操作成功!
plug ssEvaluateBalance
plug ssBalaInfo
plug ssBalance
sale save
plug ClearCardInfo
centre balance 10000001
K
run restart-1 r-again
rcode=$(grep -oE 'Sale LS-NEW-[0-9]+ saved' "$d/r-again.out" | head -1 | cut -d' ' -f2)
has r-again "零售单$rcode已有医保结算（医保结算号$rs"
has r-again "这笔结算的金额没有交给本次收款"
has r-again "输入$rs查找并取消此结算"
lacks r-again "请按此结算收款并保存单据"
has r-again "plug CanelBalance: True"
has r-again "plug ssBalance: True"
has r-again "centre balance 10000001: 477.68"
"$KELOHOST" sql --db "$hostdb" "select count(*) from RetailBillIndex r join YB_RetailSSPayInfo y on y.ID = r.SS_ID where y.deleted = 0 and r.BillCode = '$rcode' and (select sum(Total) from RetailPayInfo p where p.Billid = r.billid and p.Arec = 9) = y.ykb001 + y.ykb904" >"$d/r-link.out"
has r-link "1"

# 10. An answer that names no person.
world person
{ echo "centre answer 48 drop aac001"; cat "$d/settle-open.kel"; echo "plug ClearCardInfo"; } >"$d/p-none.kel"
run person-1 p-none
has p-none "plug ssEvaluateBalance: False"
has p-none "没有参保人编号（aac001）"
{ cat "$d/settle-open.kel"; printf 'plug ClearCardInfo\ncentre balance 10000001\n'; } >"$d/p-other.kel"
run person-2 p-other
has p-other "plug ssBalance: True"
has p-other "centre balance 10000001: 477.68"
exit $failed
