#!/bin/bash
# The export forms driven as a user drives them: each case of the table at
# the end runs one or more scripts of this folder through `kelohost run`
# on a fresh host database, then checks what came out: the boxes (inside
# the scripts), the invoice files (counted, searched and handed to the
# invoicing client's stand-in, which validates each against Kp.xsd), the
# host's marks and summaries (`kelohost sql`), and the settings file.
#
#   RunScripts.sh KELOHOST FULL_LIBRARY RETAIL_LIBRARY [CASE...]
#
# Some cases run kelohost over a data folder that fails as a read-only or a
# full disk would (the library KELO_FAILFS_LIBRARY names, preloaded).
#
# Every case gets a folder of its own with hard links to both libraries, so
# its settings file (PlugData beside the library) is its own. In a script,
# $OUT and $BACK stand for the case's import and write-back folders.
set -u
KELOHOST=$1
FULL=$2
RETAIL=$3
shift 3
# The file system that fails under a folder (host/tests/failfs), beside
# kelohost unless the test names it.
FAILFS=${KELO_FAILFS_LIBRARY:-$(dirname "$KELOHOST")/libKeloFailFs.so}
ONLY=("$@")
# Beside the libraries, so the cases' hard links to them never become copies.
ROOT=$(mktemp -d "$(dirname "$FULL")/script-cases.XXXXXX")
[ ${#ONLY[@]} -eq 0 ] && trap 'rm -rf "$ROOT"' EXIT
HERE=$(cd "$(dirname "$0")" && pwd)
failed=0
passed=0
CASE=""
DIR=""
BAD=0

fail() {
  echo "  FAIL $CASE: $*"
  BAD=1
}

# fresh NAME: a new case folder.
fresh() {
  CASE=$1
  DIR=$ROOT/$CASE
  BAD=0
  mkdir -p "$DIR/lib" "$DIR/out" "$DIR/back"
  # Hard links (a symbolic one would lead the data folder back to the
  # build tree), else copies.
  local lib
  for lib in "$FULL" "$RETAIL"; do
    ln "$lib" "$DIR/lib/" 2>/dev/null || cp "$lib" "$DIR/lib/"
  done
}

# failing readonly|full PATH: the runs that follow see PATH (a folder or a
# file) as on a read-only or a full disk, through the preloaded
# $KELO_FAILFS_LIBRARY; $WHY and $ADVICE in their scripts stand for the
# plug-in's reason and advice. failing off: nothing fails.
FAIL_MODE=""
FAIL_PATH=""
WHY=""
ADVICE=""
failing() {
  FAIL_MODE=$1
  FAIL_PATH=${2:-}
  case $1 in
    readonly) WHY="文件系统是只读的" ADVICE="请让管理员把该文件夹所在的磁盘改为可写后再试。" ;;
    full) WHY="磁盘空间不足" ADVICE="请清理磁盘空间后再试。" ;;
    *) FAIL_MODE="" WHY="" ADVICE="" ;;
  esac
}

# kelohost ARGS...: kelohost, failing as the last failing said.
kelohost() {
  if [ -z "$FAIL_MODE" ]; then
    "$KELOHOST" "$@"
    return
  fi
  # A sanitized kelohost wants its runtime first among the preloaded.
  local preload=$FAILFS asan
  asan=$(ldd "$KELOHOST" 2>/dev/null | awk '/libasan/ { print $3 }')
  [ -n "$asan" ] && preload="$asan $FAILFS"
  KELO_FAILFS_MODE=$FAIL_MODE KELO_FAILFS_PATH=$FAIL_PATH LD_PRELOAD=$preload "$KELOHOST" "$@"
}

# script SRC NAME: SRC with the folders and texts filled in, as NAME in
# the case folder.
script() {
  sed "s|\$OUT|$DIR/out|g; s|\$BACK|$DIR/back|g; s|\$DATA|$DIR/lib/PlugData|g; s|\$WHY|$WHY|g;
    s|\$ADVICE|$ADVICE|g" "$1" >"$DIR/$2"
}

# run full|retail SCRIPT [EXIT]: the script (of this folder, or one a case
# wrote into its folder's gen/) with the folders filled in.
run() {
  local lib=$DIR/lib/$(basename "$FULL") want=${3:-0} src=$HERE/$2
  [ "$1" = retail ] && lib=$DIR/lib/$(basename "$RETAIL")
  [ -f "$DIR/gen/$2" ] && src=$DIR/gen/$2
  script "$src" "$2"
  kelohost run "$lib" SSYBRetailPtypeDZ "$DIR/$2" --db "$DIR/host.db" >"$DIR/$2.out" 2>&1
  local rc=$?
  [ $rc -eq "$want" ] || fail "$2 exited $rc, not $want: $(tail -n 3 "$DIR/$2.out")"
}

# run_yb SCRIPT: the insurance script of this folder (no entry; the plug
# object's methods) over the case's centre.
run_yb() {
  local centre
  centre=$(dirname "$FULL")/libYbCentre.so
  [ -f "$DIR/lib/libYbCentre.so" ] || ln "$centre" "$DIR/lib/" 2>/dev/null || cp "$centre" "$DIR/lib/"
  script "$HERE/$1" "$1"
  KELO_YBCENTRE_DB=$DIR/centre.db kelohost run "$DIR/lib/$(basename "$FULL")" - "$DIR/$1" --db "$DIR/host.db" \
    >"$DIR/$1.out" 2>&1 || fail "$1 exited $?: $(tail -n 3 "$DIR/$1.out")"
}

# boxes SCRIPT N: the run of SCRIPT showed N boxes in all.
boxes() {
  local n
  n=$(grep -cE '^(MessageBox|ErrorBox) \[' "$DIR/$1.out")
  [ "$n" -eq "$2" ] || fail "$1 showed $n boxes, not $2: $(grep -E '^(MessageBox|ErrorBox) \[' "$DIR/$1.out")"
}

# sql QUERY EXPECTED: the rows (fields joined by ",", rows by ";").
sql() {
  local got
  got=$("$KELOHOST" sql --db "$DIR/host.db" "$1" | tail -n +2 | tr '\t' ',' | paste -sd';')
  [ "$got" = "$2" ] || fail "$1: got \"$got\", expected \"$2\""
}

# files N: N invoice files were written (below $OUT).
files() {
  local n
  n=$(find "$DIR/out" -name '*.xml' -not -path '*/已导入/*' | wc -l)
  [ "$n" -eq "$1" ] || fail "$n invoice files, expected $1"
}

# holds TEXT N: the invoice files hold TEXT (UTF-8 here, GBK there) N times.
holds() {
  local pat n
  pat=$(printf '%s' "$1" | iconv -f UTF-8 -t GBK)
  n=$(find "$DIR/out" -name '*.xml' -not -path '*/已导入/*' -exec cat {} + | grep -aoF -- "$pat" | wc -l)
  [ "$n" -eq "$2" ] || fail "\"$1\" found $n times in the files, expected $2"
}

# named GLOB: an invoice file's name matches GLOB.
named() {
  local hit
  hit=$(find "$DIR/out" -name "$1" | head -n 1)
  [ -n "$hit" ] || fail "no file named like $1: $(ls "$DIR/out")"
}

# issue: the client's stand-in validates and issues every file (exit 0).
issue() {
  "$KELOHOST" invoicer "$DIR/out" "$DIR/back" >"$DIR/invoicer.out" 2>&1 ||
    fail "the invoicer refused a file: $(tail -n 3 "$DIR/invoicer.out")"
}

settings() { iconv -f GBK -t UTF-8 "$DIR/lib/PlugData/kpinfo" 2>/dev/null | tr -d '\r'; }
# kpinfo LINE: the settings file holds LINE; kpinfo_lacks KEY: no KEY=.
kpinfo() { settings | grep -qxF -- "$1" || fail "kpinfo lacks \"$1\": $(settings | paste -sd' ')"; }
kpinfo_lacks() { ! settings | grep -q "^$1=" || fail "kpinfo holds $1: $(settings | paste -sd' ')"; }
# seed TEXT: the settings file before the first run (lines joined by CR LF,
# in GBK).
seed() {
  mkdir -p "$DIR/lib/PlugData"
  # Every line with its end, as the form writes it (a file cut inside a
  # line is set aside as damaged).
  printf '%s\n' "$1" | sed 's/$/\r/' | iconv -f UTF-8 -t GBK >"$DIR/lib/PlugData/kpinfo"
}

done_case() {
  if [ $BAD -eq 0 ]; then
    echo "  ok   $CASE"
  else
    echo "  FAILED $CASE (run this script with the case name to keep its folder: $DIR)"
  fi
}

wanted() {
  [ ${#ONLY[@]} -eq 0 ] && return 0
  local c
  for c in "${ONLY[@]}"; do [ "$c" = "$1" ] && return 0; done
  return 1
}

# ---- the table -----------------------------------------------------------------

# Full edition, no settings file: sales bills, no mode, manual folder and
# the summary as write-back target are what the form closes with.
case_defaults() {
  fresh defaults
  run full close.script
  kpinfo "rgsource=0"
  kpinfo "rgcreate=-1"
  kpinfo "rgmode=0"
  kpinfo "HuiXieMode=0"
  kpinfo_lacks HandPath
  files 0
  done_case
}

# Settings made by input come back on the next start and are written again
# unchanged.
case_settings_round_trip() {
  fresh settings-round-trip
  run full settings.script
  run full close.script
  for l in "AutoPath=$DIR/out" "spbbh=33.0" "rgmode=1" "rgsource=1" "rgcreate=1" "Chk_Hb=1" "Chk_HBPRec=1" \
    "HuiXieMode=1" "edttax=13"; do kpinfo "$l"; done
  done_case
}

# Detail mode: two lines of one bill, one file with two Sph, both marked;
# the seven-digit tax code padded to nineteen; "*" dropped and "/" blanked
# in the file name.
case_detail_two_lines() {
  fresh detail-two-lines
  run full detail-two-lines.script
  files 1
  holds "<Sph>" 2
  holds "<Spbm>1070301000000000000</Spbm>" 2
  named "华康大药房连锁 一店XS-2- *.xml"
  sql "select billid, ord, InvoiceTag from BillDetail where billid = 1 order by ord" "1,1,1;1,2,1;1,3,0"
  issue
  done_case
}

# Every line ticked through the tick column's title: a failed query of
# the lines first (its error box printed like the host's, nothing
# written), then the export of every line but the one without a tax code.
case_detail_tick_all() {
  fresh detail-tick-all
  run full detail-tick-all-requery-fails.script
  grep -q "^ErrorBox \[.*\] Planned failure of z_queryBill before its work\.\$" "$DIR/detail-tick-all-requery-fails.script.out" ||
    fail "the failed query's error box was not printed: $(cat "$DIR/detail-tick-all-requery-fails.script.out")"
  files 0
  sql "select count(*) from BillDetail where InvoiceTag <> 0" "0"
  run full detail-tick-all.script
  files 7
  holds "<Sph>" 10
  sql "select count(*), count(distinct billid) from BillDetail where InvoiceTag = 1" "10,7"
  sql "select b.BillCode, d.ord, d.InvoiceTag from BillDetail d join BillIndex b on b.billid = d.billid where b.BillCode = 'XS-1' order by d.ord" \
    "XS-1,1,1;XS-1,2,0"
  issue
  done_case
}

# 商品及价格相同进行合并: the two lines become one Sph with the summed
# quantity and amount; both are marked.
case_detail_merge_same() {
  fresh detail-merge-same
  run full detail-merge-same.script
  files 1
  holds "<Sph>" 1
  holds "<Sl>5</Sl>" 1
  holds "<Je>50</Je>" 1
  sql "select ord, InvoiceTag from BillDetail where billid = 1 order by ord" "1,1;2,1;3,0"
  issue
  done_case
}

# Lines of two bills of one buyer: two files; with 按单位合并 one file whose
# Djh names both bills.
case_detail_by_buyer() {
  fresh detail-by-buyer
  run full detail-two-bills.script
  files 2
  issue
  fresh detail-by-buyer-merged
  CASE=detail-by-buyer
  run full detail-two-bills-hb.script
  files 1
  holds "<Djh>XS-2,XS-1</Djh>" 1
  issue
  done_case
}

# The tax option at 13 %: Dj from the tax-inclusive price, Je = Sl x Dj
# with four decimals.
case_detail_tax_option() {
  fresh detail-tax-option
  run full detail-tax.script
  files 1
  holds "<Dj>10</Dj>" 1
  holds "<Je>20.0000</Je>" 1
  holds "<Slv>0.13</Slv>" 1
  issue
  done_case
}

# Whole bills: a bill with a line lacking its tax code is refused, the
# other is still exported and marked; every row refused ends in
# "文件保存失败！" and nothing is marked.
case_whole_bill_refusal() {
  fresh whole-bill-refusal
  run full whole-bill-refusal.script
  files 1
  sql "select BillCode, Exported from BillIndex where billid in (1, 2) order by billid" "XS-2,1;XS-1,0"
  issue
  fresh whole-bill-all-refused
  CASE=whole-bill-refusal
  run full whole-bill-all-refused.script
  files 0
  sql "select count(*) from BillIndex where billid = 2 and Exported = 0" "1"
  sql "select count(*) from BillDetail where billid in (1, 2) and InvoiceTag <> 0" "0"
  done_case
}

# Nothing ticked: no message, no file, but the results waiting in the
# write-back folder are imported first: exported, issued, written back.
case_write_back() {
  fresh write-back
  run full detail-two-lines.script
  issue
  run full save-nothing.script
  sql "select instr(Summary, '开具结果:成功') > 0 from BillIndex where billid = 1" "1"
  [ "$(find "$DIR/back/Done" -name '*.TXT' | wc -l)" -eq 1 ] || fail "the result file is not in Done"
  files 0
  done_case
}

# Invoice records, whole bills: FP-1 exported and marked as a bill.
case_invoice_records() {
  fresh invoice-records
  run full invoice-records.script
  files 1
  holds "<Djh>FP-1</Djh>" 1
  sql "select Exported from BillIndex where BillCode = 'FP-1'" "1"
  issue
  done_case
}

# A malformed script is refused before anything runs; a failing step
# names its line.
case_refusals() {
  fresh refusals
  run full malformed.script 6
  run full wrong-box.script 1
  grep -q "line 4" "$DIR/wrong-box.script.out" || fail "the failing step's line is not named"
  done_case
}

# Retail edition: a member card's bills, "会员姓名" shown, one file per bill.
case_retail_member() {
  fresh retail-member
  run retail retail-member.script
  files 2
  holds "<Djh>LS-1</Djh>" 1
  holds "<Djh>LS-2</Djh>" 1
  sql "select BillCode, Exported from BillIndex where billtype = 151 order by billid" "LS-1,1;LS-2,1;LS-3,0;LS-4,0;LS-5,1"
  issue
  run retail save-nothing.script
  sql "select count(*) from BillIndex where billtype = 151 and Summary <> ''" "2"
  done_case
}

# Retail edition, 合并开票: one file per buyer.
case_retail_by_buyer() {
  fresh retail-by-buyer
  run retail retail-by-buyer.script
  files 2
  holds "<Djh>LS-1,LS-2</Djh>" 1
  holds "<Djh>LS-3,LS-4</Djh>" 1
  issue
  done_case
}

# Settings between the editions: the full edition's lines mode does not
# reach the retail form, which writes "rgcreate=0" and drops "rgsource";
# the full edition then opens on whole bills with the other keys kept.
case_editions_kpinfo() {
  fresh editions-kpinfo
  seed "$(printf 'spbbh=33.0\nrgmode=1\nrgsource=1\nrgcreate=1\nChk_Hb=1\nHuiXieMode=1')"
  run retail retail-ticks-lines.script
  kpinfo "rgcreate=0"
  kpinfo_lacks rgsource
  for l in "spbbh=33.0" "rgmode=1" "Chk_Hb=1" "HuiXieMode=1"; do kpinfo "$l"; done
  run full close.script
  kpinfo "rgsource=0"
  kpinfo "rgcreate=0"
  kpinfo "spbbh=33.0"
  done_case
}

# A chain's month in small: 1,000 bills of 10 lines on the month's first
# day (before every demo bill), queried in detail mode; the first 100
# lines (10 bills of one buyer) ticked one by one and exported, a file a
# bill.
case_month_10k() {
  fresh month-10k
  run full close.script
  "$KELOHOST" sql --db "$DIR/host.db" "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 999)
    INSERT INTO BillIndex (billid, Source, billtype, bille, BillCode, BillDate, btypeid, etypeid, PosId, Summary,
    Comment, Exported) SELECT 100000 + i, 0, 11, 0, 'XS-M' || i, date('now', 'localtime', 'start of month'),
    '90001', '90001', 1, '', '', 0 FROM n" >/dev/null || fail "the bills were not added"
  "$KELOHOST" sql --db "$DIR/host.db" "WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < 10)
    INSERT INTO BillDetail (billid, ord, ptypeid, jobnumber, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate,
    InvoiceTag) SELECT billid, j, CASE j % 2 WHEN 0 THEN '00001' ELSE '00002' END, 'B' || j, j, 10.5, 10.5 * j,
    11.865, round(11.865 * j, 2), 0.13, 0 FROM BillIndex, o WHERE billid >= 100000" >/dev/null ||
    fail "the lines were not added"
  mkdir -p "$DIR/gen"
  {
    echo "click 选择明细导出【销售明细或发票按行开票数据】"
    echo "click btnquery"
    for i in $(seq 1 100); do echo "cell DetailGrid $i gx"; done
    printf '%s\n' "click edtcode" "type 33.0" "answer folder \$OUT" "click btnauto" "click RadAuto" \
      "answer folder \$BACK" "click Button2" "click btnSave" "expect box 文件保存成功！" "click Button1" "wait closed"
  } >"$DIR/gen/month-10k.script"
  run full month-10k.script
  files 10
  holds "<Sph>" 100
  sql "select count(*), count(distinct billid) from BillDetail where InvoiceTag = 1" "100,10"
  sql "select count(*) from BillDetail where billid >= 100010 and InvoiceTag <> 0" "0"
  issue
  done_case
}

# The tax-code editor opened from the export form, driven by double clicks
# on its codes: the new code is saved, the cancelled one kept.
case_tax_code_editor() {
  fresh tax-code-editor
  run full tax-code.script
  sql "select Type, TaxCode from TypeCompareTax order by Type" \
    "医用耗材,1090511000000000000;片剂,1070303000000000000;胶囊剂,1070301;颗粒剂,1070302000000000000"
  files 0
  done_case
}

# Two hosts on one database at a time, while a third program holds its
# write lock for a set time (3 s, well inside the hosts' 10 s wait, on a
# machine of any speed): each waits for the other's writes instead of
# failing with "database is locked", and what each wrote stays (the
# marks of an export, the tax codes of the editor, the grid layouts
# saved as the forms close).
case_two_hosts() {
  fresh two-hosts
  run full close.script
  local layouts
  layouts=$("$KELOHOST" sql --db "$DIR/host.db" "select count(*) from GridLocalLayout" | tail -n 1)
  "$KELOHOST" sql --db "$DIR/host.db" --hold 3 "CREATE TABLE Hold AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL
    SELECT i + 1 FROM n WHERE i < 1000) SELECT i, 'x' || i AS t FROM n" >"$DIR/hold.out" 2>&1 &
  local hold=$!
  # The hosts start once the lock is held (or the holder has failed).
  until grep -qx held "$DIR/hold.out"; do
    kill -0 $hold 2>/dev/null || break
    sleep 0.1
  done
  run full detail-two-lines.script &
  local first=$!
  run full tax-code.script
  wait $first || BAD=1
  wait $hold || fail "the writer beside the hosts failed: $(tail -n 3 "$DIR/hold.out")"
  grep -h "locked" "$DIR"/*.out && fail "a host met a locked database"
  files 1
  sql "select billid, ord, InvoiceTag from BillDetail where billid = 1 order by ord" "1,1,1;1,2,1;1,3,0"
  sql "select TaxCode from TypeCompareTax where Type = '医用耗材'" "1090511000000000000"
  sql "select count(*) >= $layouts from GridLocalLayout" "1"
  sql "select count(*) from Hold" "1001"
  done_case
}

# nothing_made: the export folder holds nothing (no dated folder left by a
# refused export).
nothing_made() {
  [ -z "$(find "$DIR/out" -mindepth 1 | head -n 1)" ] || fail "the export left: $(find "$DIR/out" -mindepth 1)"
}

# data_holds NAME...: the data folder holds exactly these names (no
# temporary, no file set aside).
data_holds() {
  local got want
  got=$(ls -A "$DIR/lib/PlugData" | sort | paste -sd' ')
  want=$(printf '%s\n' "$@" | sort | paste -sd' ')
  [ "$got" = "$want" ] || fail "the data folder holds \"$got\", not \"$want\""
}

# A data folder that is read-only, then one that is full, with logging on
# (the default): the form opens after one box about the log, an export is
# refused before any file (no dated folder, no mark), the close says why
# the settings were not saved, and the settings file stays as it was.
case_plugdata_fails() {
  fresh plugdata-fails
  seed "$(printf 'spbbh=32.0\nrgsource=0\nrgcreate=0\nChk_Hb=0')"
  cp "$DIR/lib/PlugData/kpinfo" "$DIR/kpinfo.before"
  local mode
  for mode in readonly full; do
    failing "$mode" "$DIR/lib/PlugData"
    run full plugdata-fails.script
    boxes plugdata-fails.script 3
    nothing_made
    sql "select count(*) from BillDetail where InvoiceTag <> 0" "0"
    cmp -s "$DIR/kpinfo.before" "$DIR/lib/PlugData/kpinfo" || fail "$mode: the settings file changed"
    # A full disk still opens the log (empty): nothing else is left.
    if [ $mode = readonly ]; then data_holds kpinfo; else data_holds kpinfo peltPross.log; fi
    rm -f "$DIR/lib/PlugData/peltPross.log"
  done
  # The same folder writable again: the export and the settings go through.
  failing off
  run full detail-two-lines.script
  files 1
  kpinfo "Chk_Hb=0"
  kpinfo "rgcreate=1"
  done_case
}

# An insurance sale while the log file cannot be written (read-only, then
# full): told once, the sale is settled all the same.
case_yb_log_fails() {
  fresh yb-log-fails
  local mode
  for mode in readonly full; do
    failing "$mode" "$DIR/lib/PlugData/peltPross.log"
    rm -f "$DIR/host.db"
    run_yb yb-log-fails.kel
    boxes yb-log-fails.kel 1
    grep -qx 'plug ssBalance: True' "$DIR/yb-log-fails.kel.out" ||
      fail "$mode: the sale was not settled: $(tail -n 5 "$DIR/yb-log-fails.kel.out")"
    grep -qP '(^|: )JS\d+\tJY\d+\t10000001\tsettled\t47\.50\t' "$DIR/yb-log-fails.kel.out" ||
      fail "$mode: the centre holds no settlement of the sale: $(tail -n 5 "$DIR/yb-log-fails.kel.out")"
  done
  done_case
}

# damaged HOW: the seeded settings file damaged so (garbage, nul, cut100).
damaged() {
  local f=$DIR/lib/PlugData/kpinfo
  case $1 in
    garbage) printf '%b' "$(printf '\\%03o' $(seq 1 255))" >"$f" ;;
    # As a crash leaves a file whose length reached the disk before its
    # bytes: the tail after the first three lines zeros.
    nul) { head -c 47 "$DIR/kpinfo.whole"; head -c $(($(stat -c %s "$DIR/kpinfo.whole") - 47)) /dev/zero; } >"$f" ;;
    cut100) head -c 100 "$DIR/kpinfo.whole" >"$f" ;;
  esac
  cp "$f" "$DIR/kpinfo.damaged"
}

# A settings file damaged (garbage, NUL bytes where a crash left them, cut
# at 100 bytes inside a setting's name): one box says the file held what is
# no setting (it names a setting only when the file held it and it could
# not be read), the damaged bytes are kept as kpinfo.bad-<time>, what read
# whole is kept, and the file the form writes then opens without a word.
case_kpinfo_damaged() {
  fresh kpinfo-damaged
  local how kept bad
  local unnamed="文件中有不是任何设置的内容，已略过。"
  seed "$(printf 'HandPath=/srv/发票 导出\nspbbh=33.0\nrgmode=1\nrgsource=1\nrgcreate=1\nedttax=13\nChk_Hb=1\nChk_HBPRec=1\nHuiXieMode=1')"
  cp "$DIR/lib/PlugData/kpinfo" "$DIR/kpinfo.whole"
  for how in garbage nul cut100; do
    case $how in
      garbage) kept="" ;;
      nul) kept="HandPath=/srv/发票 导出;spbbh=33.0;rgmode=1" ;;
      # Cut inside the name of Chk_HBPRec.
      cut100) kept="HandPath=/srv/发票 导出;spbbh=33.0;rgmode=1;rgsource=1;rgcreate=1;edttax=13;Chk_Hb=1" ;;
    esac
    rm -f "$DIR"/lib/PlugData/kpinfo.bad-*
    damaged $how
    run full close.script
    boxes close.script 1
    bad=$(cd "$DIR/lib/PlugData" && ls kpinfo.bad-* 2>/dev/null)
    [ "$(printf '%s\n' $bad | grep -c .)" -eq 1 ] || fail "$how: set aside as \"$bad\""
    cmp -s "$DIR/kpinfo.damaged" "$DIR/lib/PlugData/$bad" || fail "$how: the damaged bytes were not kept"
    grep -qxF "MessageBox [提示] 设置文件“$DIR/lib/PlugData/kpinfo”已损坏或不完整，原文件已另存为“$bad”。${unnamed}请检查并重新设置。" \
      "$DIR/close.script.out" || fail "$how: the box was: $(grep Box "$DIR/close.script.out")"
    local line
    IFS=';' read -ra kept_lines <<<"$kept"
    for line in "${kept_lines[@]}"; do kpinfo "$line"; done
  done
  # The file the form wrote is no damage: no box, nothing set aside.
  run full close.script
  boxes close.script 0
  [ "$(ls "$DIR/lib/PlugData" | grep -c '^kpinfo.bad-')" -eq 1 ] || fail "a whole file was set aside"
  done_case
}

# The cases are independent: up to four run at once, each printing its
# lines when it ends.
CASES=(defaults settings-round-trip detail-two-lines detail-tick-all detail-merge-same detail-by-buyer detail-tax-option whole-bill-refusal write-back invoice-records refusals retail-member retail-by-buyer editions-kpinfo tax-code-editor month-10k two-hosts plugdata-fails yb-log-fails kpinfo-damaged)
running=0
for c in "${CASES[@]}"; do
  wanted "$c" || continue
  ("case_${c//-/_}" >"$ROOT/$c.log" 2>&1) &
  running=$((running + 1))
  if [ $running -ge 4 ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
for c in "${CASES[@]}"; do
  wanted "$c" || continue
  cat "$ROOT/$c.log"
  if grep -q "^  ok   $c\$" "$ROOT/$c.log"; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
done
echo "kelohost run scripts: $passed passed, $failed failed"
[ $failed -eq 0 ]
