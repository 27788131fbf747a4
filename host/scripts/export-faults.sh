#!/bin/bash
# The main job as a user meets it when amounts are exact, marks fail and
# result files are bad: the export form of the plug-in driven by the
# kelohost run scripts of this folder, over a fresh host database.
#
#   export-faults.sh KELOHOST LIBRARY
#
# 1. Prices of eight decimals (export-exact.kel): two lines merged and a
#    line with the tax option; every line of every file has Je = Sl x Dj to
#    the cent, and the invoicing client's stand-in issues them all.
# 2. A mark that fails after the host did its work (export-mark-fails.kel):
#    the file stays, the message names the line, the journal finishes the
#    mark when the form opens again (export-reopen.kel).
# 3. Result files that cannot be imported (export-results.kel): set aside
#    into Failed, each named, the good one imported; a Done that is a file
#    is named and stops the export; the host failing keeps the file for the
#    next 导出数据 (export-results-host-fails.kel).
# 4. The journal of invoices whose marks are not sent yet:
#    - a line in the journal, its bill exported whole after the mode
#      changed (export-journal-modes.kel): the bill is refused, naming the
#      file;
#    - the form opened on another database (export-mark-lost.kel, then
#      export-reopen.kel on a second database): the entry is named and
#      left, nothing is marked there; back on its own database it is
#      finished;
#    - a line deleted from the host while its mark waits: said once, the
#      entry set aside beside the journal, the form quiet after that.
# 5. A result file naming a bill the host holds and one it does not: the held
#    bill gets its invoice number, the file goes into Failed, and the message
#    says which bill was written and which not; a file whose name Failed holds
#    already is named as it is called there now (export-results.kel).
# 6. The journal against signals that change:
#    - the database copied with an invoice pending: the copy holds its bills
#      under the same numbers, so the user is asked once whether it is the
#      same database; "another one" marks nothing, is not asked again, and
#      its line stays refused there (export-reopen-another.kel,
#      export-offer-again.kel); the database moved under another name,
#      "the same one" finishes the invoice (export-reopen-same.kel);
#    - the host killed at a mark, then the export folder taken away (removed,
#      or a file in its place): nothing is marked, the folder is named; back,
#      the invoice is finished (export-kill-before-place.kel);
#    - the host killed amid the marks of 150 invoices: the next opening says
#      so in one box, counting and listing only the invoices whose marks
#      were left (export-kill-marks.kel);
#    - the database copied while its original stays where it was: no
#      question, the copy is named as such and marks nothing; the original
#      moved away after "否": the question comes again and "是" finishes it.
# 7. Two exports at once: a second copy of the plug-in offered what the
#    first exported refuses it by bill number, naming where it went
#    (export-twice.kel); a second host holding the journal's lock keeps an
#    export out before any file; a copy killed after claiming its bills
#    keeps its temporaries through the other copy's export into the same
#    folder, and places and marks them when it opens again
#    (export-kill-claim.kel).
# 8. A host that names no database (KELOHOST_ACCOUNT set empty): the export
#    is refused before any file, saying why; an entry waiting meanwhile is
#    neither finished nor dropped there (export-all-mark-fails.kel). Its
#    database copied and opened first: the copy is named and marks nothing;
#    the original then ends the entry with a line deleted (set aside), and
#    the copy still refuses the bill it promised to refuse.
set -u
KELOHOST=$1
LIB=$2
HERE=$(cd "$(dirname "$0")" && pwd)
# Beside the library, so that the hard link to it never becomes a copy.
DIR=$(mktemp -d "$(dirname "$LIB")/export-faults.XXXXXX")
trap 'rm -rf "$DIR"' EXIT
mkdir -p "$DIR/lib" "$DIR/out" "$DIR/back"
# Its own data folder (PlugData beside the library): a hard link, else a copy.
ln "$LIB" "$DIR/lib/" 2>/dev/null || cp "$LIB" "$DIR/lib/"
PLUG=$DIR/lib/$(basename "$LIB")
# A second copy of the plug-in, with a data folder (and journal) of its own.
mkdir -p "$DIR/lib2"
ln "$LIB" "$DIR/lib2/" 2>/dev/null || cp "$LIB" "$DIR/lib2/"
PLUG2=$DIR/lib2/$(basename "$LIB")
mkdir -p "$DIR/lib2/PlugData"
BAD=0

fail() {
  echo "FAIL: $*"
  BAD=1
}

# launch SCRIPT DB: the script with $OUT and $BACK filled in, over the
# database DB of the folder; its output kept. A script that answers a box
# and then calls the form runs with no entry, so that the answer waits for
# the box the form shows as it opens.
launch() {
  sed "s|\$OUT|$DIR/out|g; s|\$BACK|$DIR/back|g" "$HERE/$1" >"$DIR/$1"
  local entry=SSYBRetailPtypeDZ
  grep -q '^call ' "$DIR/$1" && entry=-
  "$KELOHOST" run "$PLUG" "$entry" "$DIR/$1" --db "$DIR/$2" >"$DIR/$1.out" 2>&1
}

# launch2 SCRIPT DB: as launch, with the second copy of the plug-in.
launch2() {
  sed "s|\$OUT|$DIR/out|g; s|\$BACK|$DIR/back|g" "$HERE/$1" >"$DIR/$1"
  "$KELOHOST" run "$PLUG2" SSYBRetailPtypeDZ "$DIR/$1" --db "$DIR/$2" >"$DIR/$1.out" 2>&1
}

# run SCRIPT [DB]: the script over the host database (or DB).
run() { launch "$1" "${2:-host.db}" || fail "$1 exited $?: $(tail -n 3 "$DIR/$1.out")"; }

# run_killed SCRIPT [DB]: as run, for a script whose host is killed on the way.
run_killed() {
  local rc
  rc=$(launch "$1" "${2:-host.db}" 2>/dev/null; echo $?)
  [ $rc -eq 137 ] || fail "$1 exited $rc, expected to be killed: $(tail -n 3 "$DIR/$1.out")"
}

sql() { "$KELOHOST" sql --db "$DIR/host.db" "$1" | tail -n +2 | tr '\t' ',' | paste -sd';'; }
expect_sql() {
  local got
  got=$(sql "$1")
  [ "$got" = "$2" ] || fail "$1: got \"$got\", expected \"$2\""
}

# shows SCRIPT TEXT: the script's run showed a box holding TEXT.
shows() { grep -qF -- "$2" "$DIR/$1.out" || fail "$1 showed no box with \"$2\": $(grep -a Box "$DIR/$1.out")"; }

invoices() { find "$DIR/out" -name '*.xml' | sort; }

# holds TEXT: some invoice file holds TEXT (ASCII).
holds() { find "$DIR/out" -name '*.xml' -exec cat {} + | grep -aqF -- "$1" || fail "no invoice file holds $1"; }

# Every Sph of every file: Je and Sl x Dj agree to the cent.
amounts_agree() {
  local f
  while IFS= read -r f; do
    grep -ao '<Dj>[^<]*</Dj><Sl>[^<]*</Sl><Je>[^<]*</Je>' "$f" | sed 's/<[^>]*>/ /g' |
      awk -v f="$f" '{ a = sprintf("%.2f", $1 * $2 + ($1 * $2 >= 0 ? 1e-9 : -1e-9));
                       b = sprintf("%.2f", $3 + ($3 >= 0 ? 1e-9 : -1e-9));
                       if (a != b) { print "FAIL: " f ": Sl " $2 " x Dj " $1 " = " a ", Je " $3; bad = 1 } }
                     END { exit bad }' || BAD=1
  done < <(invoices)
}

gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }

# ---- 1. exact prices -------------------------------------------------------------
run export-reopen.kel  # the host database with its demo bills
XS2="(select billid from BillIndex where BillCode = 'XS-2')"
sql "update BillDetail set Qty = 1000, Price = 1.23456789, Total = 1234.57, TaxPrice = 1.395061716, TaxTotal = 1395.06 where billid = $XS2 and ord = 1" >/dev/null
sql "update BillDetail set Qty = 3, Price = 1.23456789, Total = 3.70, TaxPrice = 1.395061716, TaxTotal = 4.19 where billid = $XS2 and ord = 2" >/dev/null
sql "update BillDetail set Qty = 7, Price = 0.12345678, Total = 0.86, TaxPrice = 0.1345678902, TaxTotal = 0.94, TaxRate = 0.09 where billid = $XS2 and ord = 3" >/dev/null
run export-exact.kel
[ "$(invoices | wc -l)" -eq 2 ] || fail "$(invoices | wc -l) invoice files after export-exact.kel, expected 2"
holds "<Dj>1.23456789</Dj><Sl>1003</Sl><Je>1238.27</Je>"
holds "<Dj>0.12345678</Dj><Sl>7</Sl><Je>0.8642</Je><Slv>0.09</Slv>"
amounts_agree
"$KELOHOST" invoicer "$DIR/out" "$DIR/back" >"$DIR/invoicer.out" 2>&1 ||
  fail "the invoicing client refused a file: $(cat "$DIR/invoicer.out")"

# ---- 2. a mark that fails after its work -------------------------------------------
run export-mark-fails.kel
shows export-mark-fails.kel "已经保存，但主程序把单据标记为已导出时出错"
shows export-mark-fails.kel "标记结果不明：XS-1第1行。"
[ "$(invoices | wc -l)" -eq 3 ] || fail "the invoice whose mark failed was not kept"
[ -f "$DIR/lib/PlugData/kpjournal" ] || fail "no journal keeps the invoice whose mark failed"
expect_sql "select InvoiceTag from BillDetail where billid = (select billid from BillIndex where BillCode = 'XS-1') and ord = 1" "1"
run export-reopen.kel
# The host had made the mark before its call failed: nothing was left, and
# nothing is said.
! grep -qF "现已补做标记" "$DIR/export-reopen.kel.out" || fail "the mark the host had made is said to be made now"
[ ! -f "$DIR/lib/PlugData/kpjournal" ] || fail "the journal was not finished when the form opened"

# ---- 3. result files that cannot be imported ------------------------------------------
printf '\xff\x80\x80' >"$DIR/back/a.TXT"  # 0xFF is neither GBK nor UTF-8 (0x80 alone is GBK's euro sign)
gbk "[澄星开票结果]单据号:XS-404,开具结果:成功" >"$DIR/back/b.TXT"
gbk "[澄星开票结果]单据号:XS,9,开具结果:成功" >"$DIR/back/c.TXT"
gbk "[澄星开票结果]单据号:XS-1,开具结果:成功 发票号码:99" >"$DIR/back/d.TXT"
run export-results.kel
shows export-results.kel "结果文件“a.TXT”既不是GBK文本，也不是UTF-8或UTF-16文本，无法导入，已移到回写文件夹的“Failed”文件夹中"
shows export-results.kel "结果文件“b.TXT”中的单据XS-404在主程序中不存在"
shows export-results.kel "结果文件“c.TXT”中的单据XS、9在主程序中不存在"
for f in a b c; do [ -f "$DIR/back/Failed/$f.TXT" ] || fail "$f.TXT was not set aside into Failed"; done
[ -f "$DIR/back/Done/d.TXT" ] || fail "d.TXT was not imported"
expect_sql "select instr(Summary, '发票号码:99') > 0 from BillIndex where BillCode = 'XS-1'" "1"

mv "$DIR/back/Done" "$DIR/back/Done.old"
echo "not a folder" >"$DIR/back/Done"
gbk "[澄星开票结果]单据号:XS-10,开具结果:成功 发票号码:100" >"$DIR/back/e.TXT"
run export-results.kel
shows export-results.kel "中的“Done”是一个文件，不是文件夹，结果文件无法移入。请把这个文件改名或移走。本次没有导出数据。"
[ -f "$DIR/back/e.TXT" ] || fail "e.TXT did not stay"

rm "$DIR/back/Done"
run export-results-host-fails.kel
shows export-results-host-fails.kel "结果文件“e.TXT”的开票结果未能写入单据XS-10"
shows export-results-host-fails.kel "下次导出时再导入。本次没有导出数据。"
[ -f "$DIR/back/Done/e.TXT" ] || fail "e.TXT was not imported by the next 导出数据"

# ---- 4. the journal -------------------------------------------------------------------
JOURNAL=$DIR/lib/PlugData/kpjournal
sqlon() { "$KELOHOST" sql --db "$DIR/$1" "$2" | tail -n +2 | tr '\t' ',' | paste -sd';'; }
tag() { sqlon "$1" "select InvoiceTag from BillDetail where billid = $2 and ord = $3"; }
# The line the journal waits for ("billid ord"): the first line mark of an
# entry not yet finished.
waiting() {
  awk '/^entry$/ { m = ""; d = 0 } /^done=1$/ { d = 1 } /^mark=L / { if (m == "") m = $2 " " $3 }
       /^end$/ { if (!d && m != "") { print m; exit } }' "$JOURNAL"
}
# Whether the journal holds an entry not yet finished (a finished entry is
# kept, done, while a copy the user named holds its bills unmarked).
unfinished() {
  [ -f "$JOURNAL" ] && [ "$(grep -c '^entry$' "$JOURNAL")" -gt "$(grep -c '^done=1$' "$JOURNAL")" ]
}

run export-journal-modes.kel
shows export-journal-modes.kel "已经保存，但主程序把单据标记为已导出时出错"
shows export-journal-modes.kel "现已补做标记，这些单据不会再次导出。"
shows export-journal-modes.kel "第4行的单据已在发票文件“$DIR/out/"
shows export-journal-modes.kel "中导出，不能再次导出！"
expect_sql "select Exported from BillIndex where BillCode = 'XT-1'" "0"
[ ! -f "$JOURNAL" ] || fail "the journal was not finished by the export"

run export-mark-lost.kel
[ -f "$JOURNAL" ] || fail "no journal keeps the invoice whose mark failed"
read -r BILL ORD <<<"$(waiting)"
run export-reopen.kel other.db
shows export-reopen.kel "是在账套“$DIR/host.db”中导出的，它的数据库文件仍在原处；现在的账套“$DIR/other.db”是另一个"
[ "$(tag other.db "$BILL" "$ORD")" = "0" ] || fail "the other database's line $BILL.$ORD was marked"
[ -f "$JOURNAL" ] || fail "the other database's opening dropped the journal"
run export-reopen.kel
shows export-reopen.kel "现已补做标记，这些单据不会再次导出。"
[ "$(tag host.db "$BILL" "$ORD")" = "1" ] || fail "line $BILL.$ORD was not marked in its own database"
! unfinished || fail "the journal was not finished on its own database"

run export-mark-lost.kel
read -r BILL ORD <<<"$(waiting)"
sql "delete from BillDetail where billid = $BILL and ord = $ORD" >/dev/null
run export-reopen.kel
shows export-reopen.kel "这些标记永远无法补做。这条导出记录已另存为“$JOURNAL.bad-"
! unfinished || fail "the entry that can never be finished stayed in the journal"
ls "$JOURNAL".bad-* >/dev/null 2>&1 || fail "the entry that can never be finished was not set aside"
run export-reopen.kel
! grep -qF "永远无法补做" "$DIR/export-reopen.kel.out" || fail "the entry that can never be finished was named again"

# ---- 5. a result naming a bill the host holds and one it does not ---------------------
gbk "[澄星开票结果]单据号:XS-2,NO-SUCH-2,开具结果:成功 发票号码:202" >"$DIR/back/f.TXT"
gbk "[澄星开票结果]单据号:XS-405,开具结果:成功" >"$DIR/back/b.TXT"
run export-results.kel
shows export-results.kel "结果文件“f.TXT”中的单据NO-SUCH-2在主程序中不存在"
shows export-results.kel "文件中的单据XS-2的开票结果已经写入；"
expect_sql "select instr(Summary, '发票号码:202') > 0 from BillIndex where BillCode = 'XS-2'" "1"
[ -f "$DIR/back/Failed/f.TXT" ] || fail "f.TXT was not set aside into Failed"
shows export-results.kel "结果文件“b.TXT”中的单据XS-405在主程序中不存在"
shows export-results.kel "因其中已有同名文件，改名为“b (2).TXT”"
[ -f "$DIR/back/Failed/b (2).TXT" ] || fail "the second b.TXT is not Failed/b (2).TXT"

# ---- 6. the journal against a copied or moved database, a folder away, a kill ----------
asks() { grep -c '^Question ' "$DIR/$1.out"; }

run export-mark-lost.kel
read -r BILL ORD <<<"$(waiting)"
cp "$DIR/host.db" "$DIR/copy.db"
# The original is still where the entry says: the copy is not asked about.
run export-reopen.kel copy.db
shows export-reopen.kel "是在账套“$DIR/host.db”中导出的，它的数据库文件仍在原处；现在的账套“$DIR/copy.db”是另一个"
[ "$(asks export-reopen.kel)" = 0 ] || fail "the copy was asked about while its original is still there"
[ "$(tag copy.db "$BILL" "$ORD")" = "0" ] || fail "the copy's line $BILL.$ORD was marked"
run export-reopen.kel copy.db
[ "$(asks export-reopen.kel)" = 0 ] || fail "the copy was asked about again"
run export-offer-again.kel copy.db
shows export-offer-again.kel "已在发票文件“$DIR/out/"
[ "$(tag copy.db "$BILL" "$ORD")" = "0" ] || fail "the copy's line $BILL.$ORD was exported again"
mv "$DIR/host.db" "$DIR/moved.db"
# Moved, and answered "否" (the default) by mistake: the old name is gone,
# so the question comes again.
run export-reopen-another.kel moved.db
[ "$(asks export-reopen-another.kel)" = 1 ] || fail "the moved database was not asked about"
[ "$(tag moved.db "$BILL" "$ORD")" = "0" ] || fail "line $BILL.$ORD was marked after the answer no"
run export-reopen-same.kel moved.db
[ "$(asks export-reopen-same.kel)" = 1 ] || fail "the moved database was not asked about again"
shows export-reopen-same.kel "现已补做标记，这些单据不会再次导出。"
[ "$(tag moved.db "$BILL" "$ORD")" = "1" ] || fail "line $BILL.$ORD was not marked in the moved database"
! unfinished || fail "the journal was not finished in the moved database"
# The copy still holds the line unmarked: it stays refused there.
run export-offer-again.kel copy.db
shows export-offer-again.kel "已在发票文件“$DIR/out/"
[ "$(asks export-offer-again.kel)" = 0 ] || fail "the copy was asked about the finished entry"
[ "$(tag copy.db "$BILL" "$ORD")" = "0" ] || fail "the copy's line $BILL.$ORD was exported after the entry was finished"
mv "$DIR/moved.db" "$DIR/host.db"

run_killed export-kill-before-place.kel
unfinished || fail "no journal entry after the kill at the mark"
read -r BILL ORD <<<"$(sed -n 's/^mark=L //p' "$JOURNAL" | tail -n 1)"
[ "$(tag host.db "$BILL" "$ORD")" = "0" ] || fail "line $BILL.$ORD was marked before the kill"
mv "$DIR/out" "$DIR/out.away"
run export-reopen.kel
shows export-reopen.kel "所在的文件夹“$DIR/out”现在无法访问（文件或文件夹不存在）"
[ "$(tag host.db "$BILL" "$ORD")" = "0" ] || fail "line $BILL.$ORD was marked while its folder was away"
echo "not a folder" >"$DIR/out"
run export-reopen.kel
shows export-reopen.kel "所在的文件夹“$DIR/out”现在无法访问（路径中有一段不是文件夹）"
[ "$(tag host.db "$BILL" "$ORD")" = "0" ] || fail "line $BILL.$ORD was marked while a file stood for its folder"
rm "$DIR/out"
mv "$DIR/out.away" "$DIR/out"
run export-reopen.kel
shows export-reopen.kel "现已补做标记，这些单据不会再次导出。"
[ "$(tag host.db "$BILL" "$ORD")" = "1" ] || fail "line $BILL.$ORD was not marked when its folder came back"
! unfinished || fail "the journal was not finished when the folder came back"

# 150 more bills like XS-2, one line each.
sql "with recursive n(i) as (select 1 union all select i + 1 from n where i < 150)
     insert into BillIndex (billid, Source, billtype, bille, BillCode, InvoiceNo, BillDate, btypeid, etypeid,
                            mtypeid, PosId, Summary, Comment, Exported)
     select 5000 + i, Source, billtype, bille, 'XK-' || i, InvoiceNo, BillDate, btypeid, etypeid, mtypeid, PosId,
            '', '', 0 from BillIndex, n where BillCode = 'XS-2'" >/dev/null
sql "insert into BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate, InvoiceTag)
     select b.billid, 1, d.ptypeid, d.jobnumber, d.Qty, d.Price, d.Total, d.TaxPrice, d.TaxTotal, d.TaxRate, 0
     from BillIndex b, BillDetail d where b.BillCode like 'XK-%' and d.billid = $XS2 and d.ord = 1" >/dev/null
run_killed export-kill-marks.kel
[ "$(sed -n 's/^mark=L //p' "$JOURNAL" | wc -l)" -ge 150 ] || fail "the journal does not hold the 150 invoices"
LEFT=$(sql "select count(*) from BillDetail d join BillIndex b on b.billid = d.billid
            where b.BillCode like 'XK-%' and d.InvoiceTag = 0")
[ "$LEFT" -gt 0 ] && [ "$LEFT" -lt 150 ] || fail "$LEFT of the 150 invoices unmarked after the kill"
run export-reopen.kel
[ "$(grep -c '现已补做标记' "$DIR/export-reopen.kel.out")" = 1 ] ||
  fail "$(grep -c '现已补做标记' "$DIR/export-reopen.kel.out") boxes for the invoices finished, expected one"
shows export-reopen.kel "完整清单已写入“$JOURNAL.list-"
# The box counts what was left, not every invoice the journal held.
shows export-reopen.kel "有${LEFT}张发票的文件已经保存"
LIST=$(ls "$JOURNAL".list-*.txt 2>/dev/null | head -n 1)
[ -n "$LIST" ] && [ "$(grep -c 'XK-' "$LIST")" -eq "$LEFT" ] || fail "the list does not name the $LEFT invoices left"
expect_sql "select count(*) from BillDetail d join BillIndex b on b.billid = d.billid
            where b.BillCode like 'XK-%' and d.InvoiceTag = 0" "0"
! unfinished || fail "the journal was not finished after the kill amid the marks"

# ---- 7. two exports at once ------------------------------------------------------------
once() {  # once BILL: exactly one invoice file holds the bill
  local n
  n=$(find "$DIR/out" -name '*.xml' -exec grep -l -- "<Djh>$1</Djh>" {} + | wc -l)
  [ "$n" = 1 ] || fail "$n invoice files hold $1"
}
FILES=$(invoices | wc -l)
cp "$DIR/lib/PlugData/kpinfo" "$DIR/lib2/PlugData/kpinfo"
launch2 export-twice.kel host.db || fail "export-twice.kel exited $?: $(tail -n 3 "$DIR/export-twice.kel.out")"
shows export-twice.kel "在这次导出期间已由另一次导出（计算机“"
shows export-twice.kel "文件保存失败！"
[ "$(invoices | wc -l)" = "$FILES" ] || fail "the second copy wrote what the first had exported"
for n in 1 75 150; do once "XK-$n"; done

# A second host holds the journal (flock stands for it) while this one
# exports: refused before any file.
sql "insert into BillIndex (billid, Source, billtype, bille, BillCode, InvoiceNo, BillDate, btypeid, etypeid,
                            mtypeid, PosId, Summary, Comment, Exported)
     select 6000 + n, Source, billtype, bille, 'YK-' || n, InvoiceNo, BillDate, btypeid, etypeid, mtypeid, PosId,
            '', '', 0 from BillIndex, (select 1 as n union select 2 union select 3) where BillCode = 'XS-2'" >/dev/null
sql "insert into BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate, InvoiceTag)
     select b.billid, 1, d.ptypeid, d.jobnumber, d.Qty, d.Price, d.Total, d.TaxPrice, d.TaxTotal, d.TaxRate, 0
     from BillIndex b, BillDetail d where b.BillCode like 'YK-%' and d.billid = $XS2 and d.ord = 1" >/dev/null
cp "$HERE/export-all.kel" "$DIR/export-all.kel"
flock "$JOURNAL.lock" "$KELOHOST" run "$PLUG" SSYBRetailPtypeDZ "$DIR/export-all.kel" --db "$DIR/host.db" \
  >"$DIR/export-all.kel.out" 2>&1 || fail "export-all.kel under a held lock exited $?"
shows export-all.kel "正在被另一次导出使用（无法得知是哪一个）"
[ "$(invoices | wc -l)" = "$FILES" ] || fail "an export wrote files while another held the journal"
expect_sql "select count(*) from BillDetail d join BillIndex b on b.billid = d.billid
            where b.BillCode like 'YK-%' and d.InvoiceTag <> 0" "0"

# Copy 1 killed after its claim, before its files took their names; copy 2
# exports into the same folder; copy 1 opens again.
run_killed export-kill-claim.kel
TEMPS=$(find "$DIR/out" -name '.kelo-*' | sort)
[ -n "$TEMPS" ] || fail "no temporary waits after the kill at the claim"
launch2 export-all.kel host.db || fail "export-all.kel (copy 2) exited $?: $(tail -n 3 "$DIR/export-all.kel.out")"
[ "$(find "$DIR/out" -name '.kelo-*' | sort)" = "$TEMPS" ] || fail "copy 2 removed copy 1's temporaries"
run export-reopen.kel
shows export-reopen.kel "现已补做标记，这些单据不会再次导出。"
for n in 1 2 3; do once "YK-$n"; done
expect_sql "select count(*) from BillDetail d join BillIndex b on b.billid = d.billid
            where b.BillCode like 'YK-%' and d.InvoiceTag = 0" "0"
[ -z "$(find "$DIR/out" -name '.kelo-*')" ] || fail "temporaries left: $(find "$DIR/out" -name '.kelo-*')"

# ---- 8. no database name; a copy's refusal after its entry ended ------------------------
# Everything before out of the way, then one bill of two lines.
sql "update BillDetail set InvoiceTag = 1" >/dev/null
sql "insert into BillIndex (billid, Source, billtype, bille, BillCode, InvoiceNo, BillDate, btypeid, etypeid,
                            mtypeid, PosId, Summary, Comment, Exported)
     select 7001, Source, billtype, bille, 'ZK-1', InvoiceNo, BillDate, btypeid, etypeid, mtypeid, PosId,
            '', '', 0 from BillIndex where BillCode = 'XS-2'" >/dev/null
sql "insert into BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate, InvoiceTag)
     select 7001, d.ord, d.ptypeid, d.jobnumber, d.Qty, d.Price, d.Total, d.TaxPrice, d.TaxTotal, d.TaxRate, 0
     from BillDetail d where d.billid = $XS2 and d.ord in (1, 2)" >/dev/null
FILES=$(invoices | wc -l)
KELOHOST_ACCOUNT= run export-all.kel
shows export-all.kel "无法得知现在的账套是哪一个（主程序给出的账套名称是空的）"
[ "$(invoices | wc -l)" = "$FILES" ] || fail "an export whose host named no database wrote files"
expect_sql "select count(*) from BillDetail where billid = 7001 and InvoiceTag <> 0" "0"

run export-all-mark-fails.kel
unfinished || fail "no journal entry after the failed mark of ZK-1"
FILES=$(invoices | wc -l)
KELOHOST_ACCOUNT= run export-reopen.kel
shows export-reopen.kel "主程序给出的账套名称是空的"
expect_sql "select count(*) from BillDetail where billid = 7001 and InvoiceTag <> 0" "0"
unfinished || fail "an opening that could not name its database ended the entry"

rm -f "$DIR/copy.db"
cp "$DIR/host.db" "$DIR/copy.db"
run export-reopen.kel copy.db
shows export-reopen.kel "它的数据库文件仍在原处；现在的账套“$DIR/copy.db”是另一个"
sql "delete from BillDetail where billid = 7001 and ord = 2" >/dev/null
run export-reopen.kel
shows export-reopen.kel "这些标记永远无法补做"
expect_sql "select InvoiceTag from BillDetail where billid = 7001" "1"
! unfinished || fail "the entry with a deleted line stayed unfinished"
run export-all.kel copy.db
shows export-all.kel "已在发票文件“$DIR/out/"
[ "$(invoices | wc -l)" = "$FILES" ] || fail "the copy exported ZK-1 again after its entry ended in the original"
[ "$(sqlon copy.db "select count(*) from BillDetail where billid = 7001 and InvoiceTag <> 0")" = 0 ] ||
  fail "the copy marked ZK-1"

if [ $BAD -eq 0 ]; then echo "export-faults: ok"; else echo "export-faults: FAILED (outputs in $DIR)"; trap - EXIT; fi
exit $BAD
