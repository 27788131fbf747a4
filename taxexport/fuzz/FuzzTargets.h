// The invoice export's readers of stored and received bytes under fuzzing,
// shared by the fuzz drivers and the tests that replay the seeds and
// mutate them:
//   FuzzKpinfo        the settings file "kpinfo" read as the export form
//                     opens
//   FuzzResultFile    a result file of the invoicing client, imported by
//                     the write-back before an export
//   FuzzTaxCodeRows   the host's dosage-form tax-code rows, listed and
//                     saved again by the tax-code editor
// They run against the host stand-in's database (in memory, made once with
// its demo data: a campaign runs thousands of inputs through it), accept
// only what the readers document for bad input (a setting that is no whole
// number counts as absent; a result file that does not decode stays with
// EDzWriteBackError), and check that nothing is lost and what was read is
// written back the same. Anything else escapes, and a crash or sanitizer
// report ends the run.
//
// The product catalogue and the host's interfaces are the plug-in's only
// while an input runs, so the tests of the same binary keep their own.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/HostDatabase.h"
#include "grids/uvqDbGrids.h"
#include "host/HostIntf.h"
#include "platform/os/DurableFiles.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ModalDriver.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/VmSSCOMM.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "taxexport/uPtypeDz.h"
#include "taxexport/uPtypeDzWriteBack.h"
#include "taxexport/uTypeDzTaxCode.h"

namespace taxexportfuzz {

inline void Process() { Application->ProcessMessages(); }

// The host's side of the write-back: every update it was asked for.
struct TFuzzDzHost : IDzExportHost {
  struct TUpdate {
    String Bills;
    Integer InfoType;
    String Info;
  };
  std::vector<TUpdate> Updates;
  void UpdateInvoceTag(Integer, Integer) override {}
  void UpdateFlag(Integer) override {}
  void UpdateBillIndexInfo(const String& billcode, Integer infoType, const String& info) override {
    Updates.push_back({billcode, infoType, info});
  }
  bool BillKnown(const String&) override { return true; }
  String DatabaseName() override { return String(); }
  std::vector<TDzMark> HeldUnder(const String&, bool) override { return {}; }
};

// What the controls the settings file sets hold: the edits' texts, the
// check boxes and radio buttons, the tax-code combo box and both radio
// groups. A kept form is put back to the state it opened in between inputs.
struct TDzFormSettings {
  std::vector<String> Texts;
  std::vector<bool> Checks;
  Integer Hsbz = -1, Source = -1, Create = -1;
  // What the creation mode's click sets and a mode of -1 leaves as it was.
  std::vector<bool> Shown;
};

struct TFuzzWorld {
  THostDatabase Db;
  std::ostringstream Out;
  THostScreen Screen{Out};
  ComPtr<THostMainIntf> Main;
  ComPtr<THostExistForm> Exist;
  TOwned<TBGFuncs> Catalogue;
  String Folder;  // the write-back folder (GBK)
  TFuzzDzHost DzHost;
  // The export form the settings inputs read into, shown once and kept:
  // opening it costs what a hundred inputs cost. Fresh: its settings as it
  // opened without a settings file.
  TOwned<TPtypeDz> Form;
  TDzFormSettings Fresh;
};

inline TFuzzWorld*& WorldSlot() {
  static TFuzzWorld* w = nullptr;
  return w;
}

// The plug-in's globals (host interfaces, catalogue), default answers to
// boxes and an empty host screen while an input runs; its files are
// scratch, written whole but not synced (a sync costs more than an input).
class TFuzzScope {
 public:
  explicit TFuzzScope(TFuzzWorld& w)
      : FOldCatalogue(BGFuncs), FOldMain(VmMainintf), FOldExist(VmExistForm), FAnswers({}) {
    BGFuncs = w.Catalogue.get();
    VmMainintf = ComPtr<IVmMainintf>(w.Main.Get());
    VmExistForm = ComPtr<IExistForm>(w.Exist.Get());
    ClearRecordedMessageBoxes();
    w.Out.str("");
  }
  ~TFuzzScope() {
    Process();
    ClearRecordedMessageBoxes();
    VmMainintf = FOldMain;
    VmExistForm = FOldExist;
    BGFuncs = FOldCatalogue;
  }
  TFuzzScope(const TFuzzScope&) = delete;
  TFuzzScope& operator=(const TFuzzScope&) = delete;

 private:
  TrkBasicGFunctions* FOldCatalogue;
  ComPtr<IVmMainintf> FOldMain;
  ComPtr<IExistForm> FOldExist;
  TMessageBoxAnswers FAnswers;
  TFileSyncsOff FScratch;
};

// A text the host keeps as it is: GBK that converts both ways, without
// control characters.
inline bool HostText(const String& AText) {
  for (unsigned char c : AText)
    if (c < 0x20 || c == 0x7F) return false;
  return UTF8ToGBK(GBKToUTF8(AText)) == AText;
}

inline std::filesystem::path Native(const String& AGbkPath) { return std::filesystem::path(GBKToUTF8(AGbkPath)); }

inline void FreeWorld() {
  TFuzzWorld*& w = WorldSlot();
  if (!w) return;
  {
    TFuzzScope scope(*w);
    w->Form.reset();
    Process();
    DeleteFile(TPtypeDz::ConfigFileName());
    w->Exist->ReleasePluginObjects();
    w->Main->SetBasicDataLocal(nullptr);
  }
  std::error_code ec;
  std::filesystem::remove_all(Native(w->Folder), ec);
  w->Exist = nullptr;
  w->Main = nullptr;
  w->Catalogue.reset();
  delete w;
  w = nullptr;
}

inline TFuzzWorld& World() {
  TFuzzWorld*& slot = WorldSlot();
  if (slot) return *slot;
  slot = new TFuzzWorld;
  TFuzzWorld& w = *slot;
  w.Db.Open(":memory:");
  RegisterHostProcs(w.Db);
  w.Main = ComPtr<THostMainIntf>(Create<THostMainIntf>(w.Db, w.Screen));
  w.Exist = ComPtr<THostExistForm>(Create<THostExistForm>(w.Db, w.Screen, String("00001")));
  w.Main->SetBasicDataLocal(w.Exist->BasicDataLocal());
  w.Catalogue.reset(Create<TBGFuncs>());
  w.Folder = GetTempDir() + "kelo-fuzz-dz-" + IntToStr(Integer(getpid()));
  return w;
}

// The export form's settings as its controls hold them, one text.
inline String Settings(TPtypeDz* f) {
  String s;
  for (TEdit* e : {f->edtOut, f->edtauto, f->Edit1, f->edtcode}) s += e->Text() + "|";
  for (TVmGLabelBtnEdit* e : {f->btn1, f->btn2, f->Edt_Tax}) s += e->Text() + "|";
  for (TCheckBox* c : {f->Chk_HB, f->Chk_Tax, f->Chk_HBPRec}) s += c->Checked() ? "1" : "0";
  for (TRadioButton* r : {f->RadHand, f->RadAuto, f->RadioButton1, f->RadioButton2}) s += r->Checked() ? "1" : "0";
  s += "|" + IntToStr(f->cbbhsbz->ItemIndex()) + "|" + IntToStr(f->Rg_Source->ItemIndex()) + "|" +
       IntToStr(f->Rg_Create->ItemIndex());
  return s;
}

// Drops what the canvases under AControl recorded: the recording backend
// keeps every drawing, and a campaign paints the same form for hours.
inline void ClearCanvasRecords(TControl* AControl) {
  if (auto* c = dynamic_cast<TCustomControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* c = dynamic_cast<TGraphicControl*>(AControl)) c->Canvas()->ClearRecords();
  if (auto* w = dynamic_cast<TWinControl*>(AControl))
    for (Integer i = 0; i < w->ControlCount(); ++i) ClearCanvasRecords(w->Controls(i));
}

inline std::vector<TCheckBox*> SettingChecks(TPtypeDz* f) { return {f->Chk_HB, f->Chk_Tax, f->Chk_HBPRec}; }
inline std::vector<TRadioButton*> SettingRadios(TPtypeDz* f) {
  return {f->RadHand, f->RadAuto, f->RadioButton1, f->RadioButton2};
}

inline TDzFormSettings CaptureSettings(TPtypeDz* f) {
  TDzFormSettings s;
  for (TEdit* e : {f->edtOut, f->edtauto, f->Edit1, f->edtcode}) s.Texts.push_back(e->Text());
  for (TVmGLabelBtnEdit* e : {f->btn1, f->btn2, f->Edt_Tax}) s.Texts.push_back(e->Text());
  for (TCheckBox* c : SettingChecks(f)) s.Checks.push_back(c->Checked());
  for (TRadioButton* r : SettingRadios(f)) s.Checks.push_back(r->Checked());
  s.Hsbz = f->cbbhsbz->ItemIndex();
  s.Source = f->Rg_Source->ItemIndex();
  s.Create = f->Rg_Create->ItemIndex();
  s.Shown = {f->MainGrid->Visible(), f->DetailGrid->Visible(), f->edtTax->Enabled(), f->edtComments->Enabled()};
  return s;
}

// Puts the settings' controls back as AFresh holds them; only what differs
// is set, so an input that changed nothing costs no query.
inline void RestoreSettings(TPtypeDz* f, const TDzFormSettings& AFresh) {
  if (f->Rg_Source->ItemIndex() != AFresh.Source) f->Rg_Source->SetItemIndex(AFresh.Source);
  if (f->Rg_Create->ItemIndex() != AFresh.Create) f->Rg_Create->SetItemIndex(AFresh.Create);
  if (f->cbbhsbz->ItemIndex() != AFresh.Hsbz) f->cbbhsbz->SetItemIndex(AFresh.Hsbz);
  size_t t = 0;
  for (TEdit* e : {f->edtOut, f->edtauto, f->Edit1, f->edtcode})
    if (e->Text() != AFresh.Texts[t++]) e->SetText(AFresh.Texts[t - 1]);
  for (TVmGLabelBtnEdit* e : {f->btn1, f->btn2, f->Edt_Tax})
    if (e->Text() != AFresh.Texts[t++]) e->SetText(AFresh.Texts[t - 1]);
  const std::vector<TCheckBox*> checks = SettingChecks(f);
  const std::vector<TRadioButton*> radios = SettingRadios(f);
  for (size_t i = 0; i < checks.size(); ++i)
    if (checks[i]->Checked() != AFresh.Checks[i]) checks[i]->SetChecked(AFresh.Checks[i]);
  // Unchecked first: a radio button checked afterwards unchecks the others
  // of its group itself.
  for (size_t i = 0; i < radios.size(); ++i)
    if (!AFresh.Checks[checks.size() + i] && radios[i]->Checked()) radios[i]->SetChecked(false);
  for (size_t i = 0; i < radios.size(); ++i)
    if (AFresh.Checks[checks.size() + i] && !radios[i]->Checked()) radios[i]->SetChecked(true);
  if (f->MainGrid->Visible() != AFresh.Shown[0]) f->MainGrid->SetVisible(AFresh.Shown[0]);
  if (f->DetailGrid->Visible() != AFresh.Shown[1]) f->DetailGrid->SetVisible(AFresh.Shown[1]);
  if (f->edtTax->Enabled() != AFresh.Shown[2]) f->edtTax->SetEnabled(AFresh.Shown[2]);
  if (f->edtComments->Enabled() != AFresh.Shown[3]) f->edtComments->SetEnabled(AFresh.Shown[3]);
}

// The kept export form, made and shown on first use without a settings
// file (so that it opens in its defaults).
inline TPtypeDz* KeptExportForm(TFuzzWorld& w) {
  if (w.Form) return w.Form.get();
  DeleteFile(TPtypeDz::ConfigFileName());
  w.Form.reset(Create<TPtypeDz>(nullptr));
  w.Form->Show();
  Process();
  // Both grids shown once: a grid makes its window and settles its column
  // widths the first time it shows, which would count as the work of
  // whichever input first shows it.
  for (TVmRkBandGrid* g : {w.Form->MainGrid, w.Form->DetailGrid}) {
    const bool visible = g->Visible();
    g->SetVisible(true);
    Process();
    g->SetVisible(visible);
    Process();
  }
  w.Fresh = CaptureSettings(w.Form.get());
  return w.Form.get();
}

// Puts the kept form's settings back as it opened and lets what that
// changes run and paint, its drawings dropped.
inline void PutBackFreshSettings(TFuzzWorld& w) {
  TPtypeDz* f = KeptExportForm(w);
  RestoreSettings(f, w.Fresh);
  Process();
  ClearCanvasRecords(f);
  UsesBitmap()->PaintCanvas()->ClearRecords();
  ReleaseBitmap();
}

// The settings file as it stands read into the kept form as opening it
// reads them (its controls first put back as they opened), what it shows
// checked, and the file written as closing writes it; its settings.
inline String ReadSettingsIntoForm(TFuzzWorld& w, bool AMayBeDamaged = false) {
  TPtypeDz* f = KeptExportForm(w);
  PutBackFreshSettings(w);
  f->GetConfigInfo();
  f->FormShow(f);
  Process();
  // A file that does not read whole is set aside and said so, once.
  const std::vector<TRecordedBox> boxes = RecordedMessageBoxes();
  if (AMayBeDamaged && boxes.size() == 1 && boxes[0].Text.find("已损坏或不完整") != String::npos)
    ClearRecordedMessageBoxes();
  if (!RecordedMessageBoxes().empty() || w.Out.str().find("Error") != std::string::npos) __builtin_trap();
  if (f->Rg_Source->ItemIndex() < 0 || f->Rg_Source->ItemIndex() >= f->Rg_Source->Items()->Count()) __builtin_trap();
  if (f->Rg_Create->ItemIndex() < -1 || f->Rg_Create->ItemIndex() >= f->Rg_Create->Items()->Count()) __builtin_trap();
  if (f->cbbhsbz->ItemIndex() < -1 || f->cbbhsbz->ItemIndex() >= f->cbbhsbz->Items()->Count()) __builtin_trap();
  if (f->MainGrid->Visible() == f->DetailGrid->Visible()) __builtin_trap();
  // What the settings changed was painted as the messages ran; the rest of
  // the form is as the last input left it.
  const String shown = Settings(f);
  f->SetConfigInfo();
  ClearCanvasRecords(f);
  UsesBitmap()->PaintCanvas()->ClearRecords();
  ReleaseBitmap();
  return shown;
}

}  // namespace taxexportfuzz

// The settings file as the export form opens: a value that is no whole
// number counts as absent, nothing shows an error, and the settings the
// form writes when it closes open to the same settings again.
inline void FuzzKpinfo(const uint8_t* data, size_t size) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  ForceDirectories(DataPath());
  KeptExportForm(w);
  const String file = TPtypeDz::ConfigFileName();
  {
    std::ofstream out(Native(file), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  const String first = ReadSettingsIntoForm(w, true);
  // A damaged file's bytes are kept beside it, whole.
  for (const String& aside : ListFiles(DataPath(), "kpinfo.bad-*")) {
    const String full = DataPath() + "/" + aside;
    if (ReadFileText(full) != std::string_view(reinterpret_cast<const char*>(data), size)) __builtin_trap();
    DeleteFile(full);
  }
  const String again = ReadSettingsIntoForm(w);
  if (first != again) __builtin_trap();
  DeleteFile(file);
  // The next input starts from the form as it opened, whatever this one
  // changed: what an input runs then depends on that input alone.
  PutBackFreshSettings(w);
}

// One result file in the write-back folder (infoType from its length's
// parity). A file that decodes is imported: its bills get the result in
// one update (when it names bills and a result) and it moves into "Done";
// one that does not decode is refused with EDzWriteBackError. Its bytes
// are never lost.
inline void FuzzResultFile(const uint8_t* data, size_t size) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  const std::filesystem::path folder = Native(w.Folder);
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
  std::filesystem::create_directories(folder);
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    std::ofstream out(folder / "R.TXT", std::ios::binary);
    out << bytes;
  }
  String content;
  const bool decodes = DzDecodeResult(bytes, content);
  const TDzResultContent cut = DzCutResult(content);
  if (!cut.Head.empty() && (content.compare(0, cut.Head.size(), cut.Head) != 0 || cut.Head.back() != ']'))
    __builtin_trap();
  if (cut.Result.size() > content.size() ||
      content.compare(content.size() - cut.Result.size(), cut.Result.size(), cut.Result) != 0)
    __builtin_trap();
  w.DzHost.Updates.clear();
  const Integer infoType = Integer(size % 2);
  bool refused = false;
  try {
    TDzWriteBackResult r = ::DzWriteBack(w.Folder, infoType, w.DzHost);
    if (decodes && r.Files != 1) __builtin_trap();
  } catch (const EDzWriteBackError&) {
    refused = true;
  }
  if (decodes && refused) __builtin_trap();
  // The bytes are somewhere under the folder: imported into Done, or left
  // (or put aside) when refused.
  bool kept = false;
  for (auto& e : std::filesystem::recursive_directory_iterator(folder)) {
    if (!e.is_regular_file()) continue;
    std::ifstream in(e.path(), std::ios::binary);
    const std::string held((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (held == bytes) kept = true;
  }
  if (!kept) __builtin_trap();
  if (decodes && !std::filesystem::exists(folder / "Done" / "R.TXT")) __builtin_trap();
  const bool update = decodes && !cut.Bills.empty() && !cut.Result.empty();
  if (w.DzHost.Updates.size() != (update ? 1u : 0u)) __builtin_trap();
  if (update && (w.DzHost.Updates[0].Bills != cut.Bills || w.DzHost.Updates[0].InfoType != infoType)) __builtin_trap();
  std::filesystem::remove_all(folder, ec);
}

// The host's tax-code rows, one a line ("type<TAB>code"; lines whose texts
// the host would not keep as they are, see HostText, are left out), listed by the editor and saved
// unchanged: every stored row keeps its code, and the only rows the save
// adds are the products' dosage forms without one.
inline void FuzzTaxCodeRows(const uint8_t* data, size_t size) {
  using namespace taxexportfuzz;
  TFuzzWorld& w = World();
  TFuzzScope scope(w);
  w.Db.Execute("delete from TypeCompareTax");
  const String text(reinterpret_cast<const char*>(data), size);
  size_t rows = 0;
  for (size_t at = 0; at <= text.size() && rows < 64; ++rows) {
    size_t end = text.find('\n', at);
    if (end == String::npos) end = text.size();
    const String line = text.substr(at, end - at);
    at = end + 1;
    const size_t tab = line.find('\t');
    const String type = line.substr(0, tab);
    const String code = tab == String::npos ? String() : line.substr(tab + 1);
    if (!HostText(type) || !HostText(code)) continue;
    w.Db.Execute("insert or replace into TypeCompareTax (Type, TaxCode) values (?1, ?2)", {Variant(type), Variant(code)});
  }
  auto table = [&] {
    std::map<String, String> out;
    for (auto& rec : w.Db.Query("select Type, TaxCode from TypeCompareTax").Records)
      out[VarToStr(rec[0])] = VarToStr(rec[1]);
    return out;
  };
  const std::map<String, String> before = table();
  TOwned<TTypeDzTaxCode> form(Create<TTypeDzTaxCode>(nullptr));
  form->Show();
  Process();
  form->Repaint();
  form->TypeSetClick(form->TypeSet);
  Process();
  if (form->ModalResult() != mrOk || !RecordedMessageBoxes().empty()) __builtin_trap();
  form.reset();
  const std::map<String, String> after = table();
  for (const auto& [type, code] : before) {
    if (type.empty()) continue;
    auto it = after.find(type);
    if (it == after.end() || it->second != code) __builtin_trap();
  }
  for (const auto& [type, code] : after)
    if (!before.count(type) && !code.empty()) __builtin_trap();
}
