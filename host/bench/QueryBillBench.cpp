// The export form's line query (z_queryBill, detail mode) at 10,000 and
// 100,000 sale lines (bills of 10 lines) from the host stand-in's own
// tables, as the plug-in receives it: the host streams the rows into the
// data packet handed across, the plug-in's client dataset reads it in one
// pass. Beside it, as the reference, the same procedure's rows from SQLite
// into one flat buffer (the statement into memory, texts converted to GBK
// as the host must). Printed: the times and their ratio (target at most
// 3x, what the whole form may take), the time per line at 100,000 against
// 10,000 (at most 1.3), and the bytes a line: the packet's and what the
// dataset holds (at most 1 KB together), each line of the query read into
// a record. The last line is "targets met", or "targets missed:" and their
// names.
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "host/HostDatabase.h"
#include "host/bench/BenchSupport.h"
#include "platform/db/ClientDataSet.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

using namespace kelobench;

namespace {

constexpr int kRounds = 3;

// Every ratio this run states is judged here; main ends with the closing line.
TBenchTargets Targets;

// Bills of ten lines over 50 products with names, forms and units.
void AddBills(THostDatabase& db, int bills) {
  String type = VarToStr(db.Query("select billtype from SaleBillType limit 1").Records.at(0).at(0));
  db.InTransaction([&] {
    db.Execute("delete from BillDetail; delete from BillIndex");
    db.Execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 50) "
        "INSERT OR IGNORE INTO ptype (typeid, rec, parid, usercode, FullName, Name, Standard, Unit, Type) "
        "SELECT printf('B%04d', i), 1000 + i, '00000', printf('SP%04d', i), '复方甘草片' || i, '甘草片', "
        "'0.1g*100片', '盒', '片剂' FROM n");
    db.Execute("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i + 1 < " + IntToStr(bills) +
               ") INSERT INTO BillIndex (billid, Source, billtype, BillCode, BillDate, btypeid, PosId, Comment) "
               "SELECT 500000 + i, 0, " + type + ", 'XS-' || (500000 + i), '2026-12-01', '00001', 1, '备注' || i FROM n");
    db.Execute("WITH RECURSIVE o(j) AS (SELECT 1 UNION ALL SELECT j + 1 FROM o WHERE j < 10) "
               "INSERT INTO BillDetail (billid, ord, ptypeid, Qty, Price, Total, TaxPrice, TaxTotal, TaxRate, jobnumber) "
               "SELECT billid, j, printf('B%04d', 1 + (billid + j) % 50), j, 1.5 * j, 1.5 * j * j, 1.695 * j, "
               "1.695 * j * j, 0.13, 'PH' || j FROM BillIndex, o");
  });
}

// Every value into one flat buffer: numbers as their bytes, texts as
// their GBK bytes.
class TFlatRows : public TRowFill {
 public:
  std::vector<char> Bytes;
  size_t Rows = 0;
  void Begin(const std::vector<TPacketField>&) override {}
  void Null() override { Bytes.push_back(0); }
  void Int(Int64 v) override { Put(&v, sizeof v); }
  void Float(double v) override { Put(&v, sizeof v); }
  void Text(std::string_view t) override { Put(t.data(), t.size()); }
  void Value(const Variant&) override { Bytes.push_back(1); }
  void EndRow() override { ++Rows; }

 private:
  void Put(const void* p, size_t n) {
    auto c = static_cast<const char*>(p);
    Bytes.insert(Bytes.end(), c, c + n);
  }
};

TProcCall LineCall() {
  TProcCall call;
  call.ParamNames = {"@IsBill", "@isall"};
  call.ParamValues = {Variant(int32_t(0)), Variant(int32_t(1))};
  return call;
}

struct TTimes {
  double Ours = 0, Ref = 0, PacketBytes = 0, HeldBytes = 0;
  bool EveryLine = true;
};

TTimes Measure(THostDatabase& db, int lines) {
  AddBills(db, lines / 10);
  TTimes t;
  size_t rows = 0;
  t.Ref = Best(kRounds, [&] {
    TFlatRows flat;
    flat.Bytes.reserve(size_t(lines) * 160);
    TProcCall call = LineCall();
    call.Rows = &flat;
    db.RunProc("z_queryBill", call);
    rows = flat.Rows;
  });
  auto load = [&](TClientDataSet* ds) {
    TDataPacketWriter packet;
    TProcCall call = LineCall();
    call.Rows = &packet;
    db.RunProc("z_queryBill", call);
    Variant data = packet.Finish();
    t.PacketBytes = double(data.Bytes().size()) / lines;
    ds->SetData(data);
  };
  t.Ours = Best(kRounds, [&] {
    TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
    load(ds.get());
    t.EveryLine = t.EveryLine && ds->RecordCount() == lines;
  });
  {
    const size_t before = mallinfo2().uordblks;
    TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
    load(ds.get());
    t.HeldBytes = double(mallinfo2().uordblks - before) / lines;
  }
  std::printf("%7d lines (%zu rows): query into the dataset %8.1f ms, the statement into memory %8.1f ms, "
              "ratio %.2f; packet %.0f bytes a line, dataset %.0f bytes a line\n",
              lines, rows, t.Ours, t.Ref, t.Ours / t.Ref, t.PacketBytes, t.HeldBytes);
  return t;
}

}  // namespace

int main() {
  HostProgramInitialize();
  GrowHeapOnce(512);
  String file = GetTempDir() + "/QueryBillBench_" + IntToStr(Integer(::getpid())) + ".db";
  DeleteFile(file);
  {
    THostDatabase db;
    db.Open(GBKToUTF8(file));
    RegisterHostProcs(db);
    const TTimes small = Measure(db, 10000);
    const TTimes large = Measure(db, 100000);
    Targets.Holds("every line becomes a record", small.EveryLine && large.EveryLine);
    Targets.AtMost("query/statement 10,000", small.Ours / small.Ref, 3.0);
    Targets.AtMost("query/statement 100,000", large.Ours / large.Ref, 3.0);
    Targets.AtMost("per line 100,000/10,000", (large.Ours / 100000) / (small.Ours / 10000), 1.3);
    Targets.AtMost("KB a line (packet + dataset)", (large.PacketBytes + large.HeldBytes) / 1024, 1.0);
  }
  DeleteFile(file);
  HostProgramFinalize();
  return Targets.Finish();
}
