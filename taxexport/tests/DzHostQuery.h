// The export form's view of the host stand-in: the bill query as the form
// runs it, and a grid over a query's rows. Shared by the host tests and
// the export's simulation, which drive the export as the form does.
#pragma once

#include <utility>

#include "host/HostDatabase.h"
#include "platform/rtl/Variant.h"
#include "taxexport/uPtypeDzExport.h"

namespace dztest {

// A grid over a query's rows; the tick column is "gx".
class TPacketGrid : public TDzGridReader {
 public:
  TDataPacket P;
  Integer RowCount() override { return Integer(P.Records.size()); }
  bool HasField(const String& f) override { return Col(f) >= 0; }
  String Str(Integer row, const String& f) override { return VarToStrDef(Cell(row, f), ""); }
  Integer Int(Integer row, const String& f) override {
    const Variant& v = Cell(row, f);
    return v.IsNull() || v.IsEmpty() ? 0 : v.AsInteger();
  }
  double Num(Integer row, const String& f) override {
    const Variant& v = Cell(row, f);
    return v.IsNull() || v.IsEmpty() ? 0 : v.AsDouble();
  }
  String Shown(Integer row, const String& f) override { return Str(row, f); }
  void Tick(Integer row, bool on) { P.Records.at(size_t(row)).at(size_t(Col("gx"))) = Variant(on ? 1 : 0); }
  void TickAll() {
    for (Integer r = 0; r < RowCount(); ++r) Tick(r, true);
  }

 private:
  Integer Col(const String& f) const {
    for (size_t i = 0; i < P.Fields.size(); ++i)
      if (SameText(P.Fields[i].Name, f)) return Integer(i);
    return -1;
  }
  const Variant& Cell(Integer row, const String& f) {
    static const Variant none;
    Integer c = Col(f);
    return c < 0 ? none : P.Records.at(size_t(row)).at(size_t(c));
  }
};

// The form's query over every date: bills (isBill 1) or lines (0); with
// isAll 1 the exported ones too.
inline TDataPacket DzQueryBills(THostDatabase& db, int isBill, int isAll = 0) {
  TProcCall call;
  const std::pair<const char*, Variant> args[] = {
      {"@BeginDate", Variant("2000-01-01")}, {"@EndDate", Variant("2999-12-31")}, {"@billcode", Variant("")},
      {"@brec", Variant(0)}, {"@erec", Variant(0)}, {"@isall", Variant(isAll)}, {"@IsBill", Variant(isBill)},
      {"@IsFP", Variant(0)}, {"@Chk_TB", Variant(1)}, {"@Tax", Variant(0.0)}, {"@Comments", Variant("")},
      {"@PosId", Variant(1)}, {"@TypeIndex", Variant(0)}, {"@pzPosId", Variant(0)}};
  for (const auto& [n, v] : args) {
    call.ParamNames.push_back(n);
    call.ParamValues.push_back(v);
  }
  db.RunProc("z_queryBill", call);
  return call.Result;
}

}  // namespace dztest
