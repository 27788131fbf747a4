// The business grid's readers of stored strings under fuzzing, shared by
// the fuzz drivers and the tests that replay the seeds and mutate them:
//   FuzzBandLayout    the three strings the host keeps for a grid module
//                     (the user's local layout, the design, the captions)
//                     read while the shown line grid initialises
//   FuzzAssistColumn  an assist column's "$" configuration on a shown grid,
//                     then its values filled row by row
// Each works on shown forms over the host's services as the grid's tests
// fake them (made once: a campaign runs thousands of inputs through the
// same grids), accepts only what the readers document for bad input (a
// stored string that does not read leaves the developer's layout; an
// assist configuration that does not read leaves no column; a procedure
// that fails says so in a box), and checks that the grid is left usable:
// it lays out, paints, moves its focus, shows the rows of its dataset, and
// what it writes back reads again. Anything else escapes, and a crash or
// sanitizer report ends the run. Inputs are cut into their parts at NUL
// bytes (a missing part is empty).
//
// The product catalogue is installed only while an input runs, so the
// tests of the same binary keep their own.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "bizcontrols/rkAssitDataHelper.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGridAssistDataHandler.h"
#include "bizgrid/rkgridsclass.h"
#include "bizgrid/tests/GridHostFakes.h"
#include "bizgrid/tests/LineGrid.h"
#include "platform/db/Params.h"
#include "platform/rtl/DateUtils.h"
#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"

namespace bizgridfuzz {

constexpr Integer kFuzzModule = 9001;
constexpr Integer kFuzzRows = 6;

inline void Process() { Application->ProcessMessages(); }

// Drops what the canvases under AControl recorded: the recording backend
// keeps every drawing, and a campaign paints the same forms for hours.
inline void ClearCanvasRecords(TControl* AControl) {
  if (auto* c = dynamic_cast<TCustomControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* c = dynamic_cast<TGraphicControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    for (Integer i = 0; i < w->ControlCount(); ++i) ClearCanvasRecords(w->Controls(i));
}

// The same for the bitmap all data grids paint their cells through.
inline void ClearGridPaintRecords() {
  UsesBitmap()->PaintCanvas()->ClearRecords();
  ReleaseBitmap();
}

// The input cut at its first ACount - 1 NUL bytes into ACount parts.
inline std::vector<String> Parts(const uint8_t* data, size_t size, size_t ACount) {
  std::vector<String> parts;
  const char* p = reinterpret_cast<const char*>(data);
  const char* end = p + size;
  while (size > 0 && parts.size() + 1 < ACount) {
    const char* nul = static_cast<const char*>(std::memchr(p, 0, size_t(end - p)));
    if (!nul) break;
    parts.emplace_back(p, nul);
    p = nul + 1;
  }
  if (size > 0) parts.emplace_back(p, end);
  parts.resize(ACount);
  return parts;
}

inline std::string JoinParts(const std::vector<String>& AParts) {
  std::string out;
  for (size_t i = 0; i < AParts.size(); ++i) {
    if (i) out += '\0';
    out += AParts[i];
  }
  return out;
}

// The assist data's kinds and the host procedure they run: it answers one
// output for every call and records that names and values came in pairs.
struct TFuzzAssistHost {
  bool Unpaired = false;
  Integer Calls = 0;
  void Exec(const String&, const std::vector<String>& ANames, const std::vector<Variant>& AValues, TParams* AOutput) {
    ++Calls;
    if (ANames.size() != AValues.size()) Unpaired = true;
    AOutput->CreateParam(TFieldType::ftFloat, "@qty", TParamType::ptOutput)->SetValue(Variant(42.5));
  }
};

struct TFuzzWorld {
  TOwned<TBGFuncs> Catalogue;
  TOwned<TBasicRecordAll_C> Table;
  TOwned<TFakeBasicDataLocal> Cache;
  TFakeLayoutStore Store;
  // The line grid of the export form, module kFuzzModule.
  TOwned<TForm> Form;
  TRkBandGrid* Grid = nullptr;
  TOwned<TClientDataSet> Lines;
  // A product grid with a store column and two assist columns.
  TOwned<TForm> AssistForm;
  TRkBandGrid* AssistGrid = nullptr;
  TOwned<TClientDataSet> AssistRows;
  TOwned<TrkAssitDataHelper> Helper;
  TOwned<TStringList> SysParams;
  TGLabelBtnEdit* StoreEdit = nullptr;
  TFuzzAssistHost Host;
};

inline TFuzzWorld*& WorldSlot() {
  static TFuzzWorld* w = nullptr;
  return w;
}

// The catalogue, a fixed clock and default answers to boxes while an input
// runs.
class TFuzzScope {
 public:
  explicit TFuzzScope(TFuzzWorld& w) : FOld(BGFuncs), FAnswers({}) {
    BGFuncs = w.Catalogue.get();
    Sys().SetNow(EncodeDate(2024, 6, 10) + 0.5);
    ClearRecordedMessageBoxes();
  }
  ~TFuzzScope() {
    ClearRecordedMessageBoxes();
    Sys().SetNow(0);
    BGFuncs = FOld;
  }
  TFuzzScope(const TFuzzScope&) = delete;
  TFuzzScope& operator=(const TFuzzScope&) = delete;

 private:
  TrkBasicGFunctions* FOld;
  TMessageBoxAnswers FAnswers;
};

inline void FreeWorld() {
  TFuzzWorld*& w = WorldSlot();
  if (!w) return;
  {
    TFuzzScope scope(*w);
    w->Form.reset();
    w->AssistForm.reset();
    w->Lines.reset();
    w->AssistRows.reset();
    w->Helper.reset();
    Process();
  }
  delete w;
  w = nullptr;
}

inline TRkBandGrid* NewGrid(TFuzzWorld& w, TOwned<TForm>& AForm, Integer ATop) {
  AForm.reset(CreateNewForm<TForm>(Application));
  AForm->SetBounds(0, ATop, 1800, 400);
  TRkBandGrid* g = Create<TRkBandGrid>(AForm.get());
  g->SetParent(AForm.get());
  g->SetBorderStyle(TBorderStyle::bsNone);
  g->SetBounds(0, 0, 1780, 300);
  g->SetBasicRecordAll_C(w.Table.get());
  g->SetGridFieldConfigClass(w.Store.Service());
  g->SetBasicDataLocal(w.Cache.get());
  g->Setbasictype(TBasicType::btPtype);
  return g;
}

// Declares the assist grid: the product and store typeids, a name and two
// assist columns.
inline void DeclareAssistGrid(TRkBandGrid* g) {
  using enum TFieldsList;
  g->ClearAllField();
  g->AddField(flPTypeid, "", "", 0, true);
  g->AddField(flKtypeid, "KTypeId", "KTypeId", 60, true, "仓库");
  g->AddField(flNMemo, "Spmc", "Spmc", 60, true, "商品名称");
  // Named as a user's assist column is: caption, field and title alike
  // (the grid asks the handler by the title).
  g->AddField(flAssist, "ybA", "ybA", 60, true, "ybA");
  g->AddField(flAssist, "ybB", "ybB", 60, true, "ybB");
  g->InitGridData();
}

inline TFuzzWorld& World() {
  TFuzzWorld*& slot = WorldSlot();
  if (slot) return *slot;
  slot = new TFuzzWorld;
  TFuzzWorld& w = *slot;
  w.Catalogue.reset(Create<TBGFuncs>());
  TFuzzScope scope(w);
  w.Table = MakeFieldTable(StandardFields());
  w.Cache = MakeOwned<TFakeBasicDataLocal>(nullptr);
  w.Store.Service()->SetBasicRecordAll_C(w.Table.get());

  w.Grid = NewGrid(w, w.Form, 0);
  w.Grid->SetOptions(w.Grid->Options() + TgaDBGridOptions{TgaDBGridOption::dgColumnResize});
  w.Grid->SetMoudleno(kFuzzModule);
  DeclareLineGrid(w.Grid);
  w.Grid->InitGridData();
  w.Lines = MakeLineData(kFuzzRows);
  w.Grid->SetDataSet(w.Lines.get());
  w.Form->Show();

  w.Helper.reset(Create<TrkAssitDataHelper>(nullptr));
  // The kinds as the host defines them: each parameter's master-data kind,
  // date type (2 a day count, 3 today) and whether it is the output.
  struct TFuzzParam {
    const char* Name;
    const char* Caption;
    Integer Kind, DateType;
    bool Output;
  };
  auto kind = [&](Integer AID, const char* AName, const char* AProc, const char* AKinds,
                  std::vector<TFuzzParam> AParams) {
    std::vector<TOwned<TBusinessParamDefine>> defs;
    std::vector<const TBusinessParamDefine*> refs;
    for (const TFuzzParam& p : AParams) {
      defs.push_back(TOwned<TBusinessParamDefine>(Create<TBusinessParamDefine>(nullptr)));
      defs.back()->ParamName = p.Name;
      defs.back()->ParamCaption = p.Caption;
      defs.back()->BasicType = p.Kind;
      defs.back()->DateType = p.DateType;
      defs.back()->IsOutputPara = p.Output ? 1 : 0;
      refs.push_back(defs.back().get());
    }
    w.Helper->AddKind(AID, AName, AProc, AKinds, refs);
  };
  kind(1, "门店库存", "p_stock", "2,5",
       {{"@ptypeid", "商品", 2, 0, false}, {"@ktypeid", "仓库", 5, 0, false}, {"@qty", "", 0, 0, true}});
  kind(2, "近期销量", "p_sales", "2",
       {{"@ptypeid", "商品", 2, 0, false}, {"@days", "天数", 0, 2, false}, {"@today", "今天", 0, 3, false},
        {"@qty", "", 0, 0, true}});
  kind(5, "总数", "p_total", "2", {{"@out", "", 0, 0, true}});
  w.Helper->ExecQuery = TExecProcedure(&w.Host, &TFuzzAssistHost::Exec);
  w.SysParams = MakeOwned<TStringList>();
  w.SysParams->Add("@etypeid=00001");
  w.AssistGrid = NewGrid(w, w.AssistForm, 400);
  w.AssistGrid->SetAssistDataHelper(w.Helper.get());
  w.AssistGrid->SetSysParamList(w.SysParams.get());
  w.StoreEdit = Create<TGLabelBtnEdit>(w.AssistForm.get());
  w.StoreEdit->SetName("ed_K1");
  w.StoreEdit->SetParent(w.AssistForm.get());
  w.StoreEdit->SetBounds(0, 320, 120, 21);
  w.StoreEdit->SetBasicType(TBasicType::btKtype);
  DeclareAssistGrid(w.AssistGrid);
  w.AssistRows = MakeOwned<TClientDataSet>(nullptr);
  for (const char* f : {"PTypeId", "KTypeId", "Spmc", "ybA", "ybB"})
    w.AssistRows->FieldDefs().Add(f, TFieldType::ftString, 20);
  w.AssistRows->CreateDataSet();
  for (Integer i = 0; i < kFuzzRows; ++i)
    w.AssistRows->AppendRecord({Variant(i == 2 ? String() : "000010000" + IntToStr(i)), Variant("00002"),
                                Variant("商品" + IntToStr(i)), Variant("x"), Variant("y")});
  w.AssistRows->First();
  w.AssistGrid->SetDataSet(w.AssistRows.get());
  w.AssistForm->Show();
  Process();
  return w;
}

// Clears the grid's columns and the summary items they leave behind: a
// cleared column's items stay in their collections bound to nothing, and a
// grid declared again adds its own, so an input after another would sum
// every footer the earlier inputs declared.
inline void ForgetColumns(TRkBandGrid* g) {
  g->ClearAllField();
  TvqDataSummary* summary = g->DataController()->Summary();
  summary->FooterSummaryItems()->Clear();
  summary->DefaultGroupSummaryItems()->Clear();
}

// The grid shows its dataset: a data row per record, every cell's text
// reads, it paints, the focus moves to the last row and back and to the
// last shown column, and its column model and columns agree.
inline void CheckGridUsable(TRkBandGrid* g, TDataSet* ADataSet) {
  Process();
  g->Repaint();
  const Integer rows = g->GetDataRowCount();
  if (rows != ADataSet->RecordCount()) __builtin_trap();
  for (Integer c = 0; c < g->Columns()->Count(); ++c)
    for (Integer r = 0; r < rows; ++r) (void)g->GetCellText(g->Columns()->GetColumn(c), r);
  if (rows > 0) {
    g->SetSelectedRowIndex(rows - 1);
    g->SetSelectedRowIndex(0);
  }
  for (Integer c = g->Columns()->Count() - 1; c >= 0; --c)
    if (g->Columns()->GetColumn(c)->GetVisible()) {
      g->SetSelectedColIndex(c);
      break;
    }
  TColumnConfig* model = g->ColumnConfig();
  for (Integer i = 0; i < model->ItemCount(); ++i) {
    TvqCustomStdColumn* column = model->Item(i)->StdColumn;
    if (!column) continue;
    bool found = false;
    for (Integer c = 0; c < g->Columns()->Count() && !found; ++c) found = g->Columns()->GetColumn(c) == column;
    if (!found) __builtin_trap();
  }
  Process();
  ClearCanvasRecords(g->Owner() ? dynamic_cast<TControl*>(g->Owner()) : g);
  ClearGridPaintRecords();
}

}  // namespace bizgridfuzz

// The three stored strings of the line grid's module (local layout,
// design, captions) read while the shown grid initialises again. What
// reads is applied, what does not leaves the developer's layout; either
// way the grid is usable, and the layout and captions it writes back read
// whole.
inline void FuzzBandLayout(const uint8_t* data, size_t size) {
  using namespace bizgridfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  const std::vector<String> parts = Parts(data, size, 3);
  w.Store.Stored.clear();
  w.Store.Stored[{kFuzzModule, String()}] = {String(), parts[1], parts[2]};
  w.Store.LocalLayouts.clear();
  w.Store.LocalLayouts[kFuzzModule] = parts[0];
  w.Store.Requests.clear();
  w.Store.LocalRequests.clear();
  TRkBandGrid* g = w.Grid;
  g->SetDataSet(nullptr);
  ForgetColumns(g);
  DeclareLineGrid(g);
  g->ColumnConfig()->SetDBConf(false);
  g->InitGridData();
  g->SetDataSet(w.Lines.get());
  CheckGridUsable(g, w.Lines.get());
  TColumnConfig* model = g->ColumnConfig();
  const String layout = model->CreateBenModuleConfigStr();
  if (!model->CheckTextConfig(layout).empty()) __builtin_trap();
  if (SplitChain(model->CreateCaptionConfigStr()).size() % 6 != 0) __builtin_trap();
  (void)model->CreateDesignConfigStr();
}

// An assist column's configuration on the assist grid ("ybA"; the first
// byte picks the row whose value is asked first). A configuration that
// does not read leaves no definition and the column plain; one that reads
// fills values from the host's procedure (names and values in pairs), and
// the store edit changing empties the column. The grid stays usable.
inline void FuzzAssistColumn(const uint8_t* data, size_t size) {
  using namespace bizgridfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  if (size < 1) return;
  const String config(reinterpret_cast<const char*>(data + 1), size - 1);
  TRkBandGrid* g = w.AssistGrid;
  g->initAsist();
  TGridAssistHandler* handler = g->AssistHandler();
  if (!handler) __builtin_trap();
  handler->AddOneColumn("ybA", config);
  auto* column = static_cast<TvqCustomStdColumn*>(g->FindColumnByFieldName("ybA"));
  if (!column) __builtin_trap();
  g->SetAssistCol(column);
  w.Host.Unpaired = false;
  const Integer rows = g->GetDataRowCount();
  for (Integer k = 0; k < rows; ++k) {
    const Integer r = (Integer(data[0]) + k) % rows;
    g->SetSelectedRowIndex(r);
    g->SetSelectedColumn(column);
    g->AssistColumnClick(column);
    Process();
  }
  if (w.Host.Unpaired) __builtin_trap();
  (void)handler->GetValue("ybA");
  g->Perform(MATCH_CHANGED_MSG, intptr_t(w.StoreEdit->Handle()), 0);
  CheckGridUsable(g, w.AssistRows.get());
  handler->RemoveOneColumn("ybA");
  // The values the input left go with it.
  for (Integer r = 0; r < rows; ++r) g->SetCellValue(column, r, Variant("x"));
  Process();
}
