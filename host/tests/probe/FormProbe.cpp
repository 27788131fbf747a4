// A test-only plug-in: the plug-in shell with a framework copy of its own,
// whose menu entry SSYBRetailPtypeDZ shows a small form in place of the
// export form, for the scripts of kelohost run. Every control tells what
// happened to it through the host's message boxes, so a script checks it
// with expect box.
//
// TScriptProbe "脚本探针": the edit Edit1 (Enter shows its text), the
// buttons btnShow (its text), btnAsk (a question, then the answer),
// btnFolder (the folder browser; the folder goes into Edit1), btnFile (an
// open dialog), btnClose "关闭" (closes; also Escape), the check box
// chkTick and the standard grid Grid of 30 rows (fields Code, Name, Qty;
// a cell click names its row and field, a title click its field, a double
// click on the grid or the edit says so), btnNow "时钟" (the wall clock as
// the plug-in reads it), btnFail "出错" (raises: the platform's error box).
// F-keys and Ctrl+letters are named by the form.
#include <cstdio>
#include <exception>

#include "bizcontrols/Units.h"
#include "foundation/Units.h"
#include "griddata/Units.h"
#include "grids/Units.h"
#include "grids/uvqStdGrids.h"
#include "platform/Units.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Dialogs.h"
#include "platform/ui/ShellApi.h"
#include "platform/ui/StdCtrls.h"
#include "plugin/PlugHooks.h"
#include "plugin/Units.h"
#include "plugin/VmSSCOMM.h"

namespace {

class TScriptProbe : public TForm {
 public:
  explicit TScriptProbe(TComponent* owner) : TForm(owner) {}

  void Build() {
    SetCaption("脚本探针");
    SetClientWidth(480);
    SetClientHeight(330);
    SetKeyPreview(true);
    OnKeyDown = TKeyEvent(this, &TScriptProbe::FormKeyDown);
    Edit1 = Place<TEdit>("Edit1", 8, 8, 150, 21);
    Edit1->SetText("");
    Edit1->OnKeyPress = TKeyPressEvent(this, &TScriptProbe::Edit1KeyPress);
    Edit1->OnDblClick = TNotifyEvent(this, &TScriptProbe::Edit1DblClick);
    AddButton("btnShow", "显示", 166, &TScriptProbe::btnShowClick);
    AddButton("btnAsk", "询问", 246, &TScriptProbe::btnAskClick);
    AddButton("btnFolder", "目录...", 326, &TScriptProbe::btnFolderClick);
    AddButton("btnFile", "文件...", 406, &TScriptProbe::btnFileClick);
    auto* close = Place<TButton>("btnClose", 406, 36, 66, 25);
    close->SetCaption("关闭");
    close->SetCancel(true);
    close->SetModalResult(mrOk);
    auto* now = Place<TButton>("btnNow", 326, 36, 66, 25);
    now->SetCaption("时钟");
    now->OnClick = TNotifyEvent(this, &TScriptProbe::btnNowClick);
    auto* fail = Place<TButton>("btnFail", 246, 36, 66, 25);
    fail->SetCaption("出错");
    fail->OnClick = TNotifyEvent(this, &TScriptProbe::btnFailClick);
    chkTick = Place<TCheckBox>("chkTick", 8, 40, 100, 17);
    chkTick->SetCaption("勾选");
    chkTick->OnClick = TNotifyEvent(this, &TScriptProbe::chkTickClick);
    Grid = Place<TvqCustomStdGrid>("Grid", 8, 70, 464, 252);
    Grid->Columns()->Clear();
    auto* code = Grid->Columns()->Add("编码", "Code", TFieldType::ftString, 80, true);
    auto* name = Grid->Columns()->Add("名称", "Name", TFieldType::ftString, 140, true);
    auto* qty = Grid->Columns()->Add("数量", "Qty", TFieldType::ftInteger, 70, true);
    for (Integer r = 0; r < 30; ++r) {
      Grid->SetCellValue(code, r, "P" + IntToStr(r + 1));
      Grid->SetCellValue(name, r, "商品" + IntToStr(r + 1));
      Grid->SetCellValue(qty, r, (r + 1) * 10);
    }
    Grid->OnCellClick = TgaDBGridClickEvent(this, &TScriptProbe::GridCellClick);
    Grid->OnDblClick = TNotifyEvent(this, &TScriptProbe::GridDblClick);
    Grid->OnTitleClick = TgaDBGridClickEvent(this, &TScriptProbe::GridTitleClick);
  }

 private:
  template <class T>
  T* Place(const char* name, Integer x, Integer y, Integer w, Integer h) {
    T* c = Create<T>(this);
    c->SetName(name);
    c->SetParent(this);
    c->SetBounds(x, y, w, h);
    return c;
  }
  void AddButton(const char* name, const char* caption, Integer x, void (TScriptProbe::*click)(TObject*)) {
    auto* b = Place<TButton>(name, x, 8, 76, 25);
    b->SetCaption(caption);
    b->OnClick = TNotifyEvent(this, click);
  }
  static void Say(const String& text) { ShowMsg(text, "提示"); }

  void btnShowClick(TObject*) { Say("编辑框：" + Edit1->Text()); }
  void btnAskClick(TObject*) { Say(YesOrNo("继续吗？", "提示") ? "回答：是" : "回答：否"); }
  void btnFolderClick(TObject*) {
    TBrowseInfo info;
    info.hwndOwner = Handle();
    info.ulFlags = BIF_RETURNONLYFSDIRS;
    String path;
    if (!SHBrowseForFolder(info, path)) return Say("目录：取消");
    Edit1->SetText(path);
    Say("目录：" + path);
  }
  void btnFileClick(TObject*) {
    TOwned<TOpenDialog> dlg(Create<TOpenDialog>(this));
    Say(dlg->Execute() ? "文件：" + dlg->FileName() : String("文件：取消"));
  }
  void chkTickClick(TObject*) { Say(chkTick->Checked() ? "勾选：是" : "勾选：否"); }
  void Edit1KeyPress(TObject*, char& key) {
    if (key != '\r') return;
    key = 0;
    Say("回车：" + Edit1->Text());
  }
  void FormKeyDown(TObject*, Word& key, TShiftState shift) {
    if (key >= VK_F1 && key < VK_F1 + 12) Say("按键：F" + IntToStr(key - VK_F1 + 1));
    else if (shift.Contains(TShiftStateItem::ssCtrl) && key >= 'A' && key <= 'Z') Say(String("按键：Ctrl+") + char(key));
  }
  void GridCellClick(TgaColumn* column) {
    LastField = column->FieldName();
    Say("单元格：" + IntToStr(Grid->FocusedRowIndex() + 1) + " " + column->FieldName());
  }
  void GridTitleClick(TgaColumn* column) { Say("标题：" + column->FieldName()); }
  void btnFailClick(TObject*) { throw Exception("探针出错"); }
  void GridDblClick(TObject*) { Say("双击：" + IntToStr(Grid->FocusedRowIndex() + 1) + " " + LastField); }
  void Edit1DblClick(TObject*) { Say("双击：编辑框"); }
  void btnNowClick(TObject*) { Say("时钟：" + FormatDateTime("yyyy-mm-dd hh:nn:ss", Now())); }

  TEdit* Edit1 = nullptr;
  TCheckBox* chkTick = nullptr;
  TvqCustomStdGrid* Grid = nullptr;
  String LastField;
};

void ShowScriptProbe() {
  TOwned<TScriptProbe> form(CreateNewForm<TScriptProbe>(nullptr));
  form->Build();
  form->ShowModal();
}

__attribute__((constructor)) void FormProbeLoad() {
  try {
    PlatformInitialize();
    FoundationInitialize();
    GriddataInitialize();
    GridsInitialize();
    BizcontrolsInitialize();
    PluginInitialize();
    RegisterMetaClass<TScriptProbe, TForm>("TScriptProbe");
    ShowPtypeDZ = &ShowScriptProbe;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeloFormProbe: initialisation failed: %s\n", e.what());
  }
}

__attribute__((destructor)) void FormProbeUnload() {
  try {
    ShowPtypeDZ = nullptr;
    PluginFinalize();
    BizcontrolsFinalize();
    GridsFinalize();
    GriddataFinalize();
    FoundationFinalize();
    PlatformFinalize();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "KeloFormProbe: finalisation failed: %s\n", e.what());
  }
}

}  // namespace
