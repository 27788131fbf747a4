// "dsfdesign", "customcolumn" and "assistcol": the custom field editor on
// the kind since deleted, the add-custom-field dialog filled in, and the
// assist column editor of a new column, each over the editors' demo grid.
#include "host/EditorsDemo.h"

#include "bizcontrols/rkAssitDataColEditor.h"
#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/rkGInputDialog.h"
#include "bizgrid/rkDSFDesign.h"
#include "host/HostBizControls.h"
#include "host/HostDatabase.h"
#include "host/RenderForms.h"
#include "platform/rtl/Numbers.h"
#include "taxexport/BGFunctions_C_Tovu.h"

using enum TFieldsList;

// Seeds the stored definitions behind a demo grid, builds that grid on a form that is not shown,
// and opens three column dialogs for rendering. The schema step writes the assist kind and the
// column layouts, and TEditorsDemo then builds columns with the matching fields and binds them to
// three rows in memory. Two of the dialog makers create a host and a demo and pass both to Keep,
// which ties their lifetime to the dialog. The custom-column maker needs neither.
void HostSchemaStepEditors(THostDatabase& db) {
  db.Execute("insert into AssistDataType values (7, ?1, 'rk_AssistKc', '2', 0)", {Variant("库存")});
  db.Execute("insert into AssistDataParam values (7, 1, '@ptypeid', ?1, 2, 1, 0, 0),"
             " (7, 2, '@days', ?2, 0, 0, 2, 0), (7, 3, '@today', ?3, 0, 0, 3, 0), (7, 4, '@qty', '', 0, 0, 0, 1)",
             {Variant("商品"), Variant("天数"), Variant("今天")});
  TBGFuncs catalogue;
  // Layout rows hold a field as its distance from the first field of its basic type, not as its
  // ordinal: with a first ordinal of 100, field 103 would be stored as 3.
  auto offset = [&](TFieldsList f) {
    return Variant(Integer(f) - catalogue.GetBeginFieldsListOrd(catalogue.GetBasicTypeByField(f)));
  };
  // ?1 to ?5 are the columns' own offsets. ?6 gives DSF2 the offset of flNTotal as its NumberType,
  // where the other rows have -1. Only DSF3 and DSF5 name a kind in BasicTypeOther.
  db.Execute("insert into Layout(GroupID, ControlName, FieldDataType, Length, Digit, NumberType, BasicType,"
             " FieldsList, BasicTypeOther) values"
             " (9201, 'DSF1', 1, 20, 0, -1, 11, ?1, 0), (9201, 'DSF2', 6, 18, 2, ?6, 11, ?2, 0),"
             " (9201, 'DSF3', 1, 0, 0, -1, 11, ?3, 100001), (9201, 'DSF4', 6, 18, 2, -1, 11, ?4, 0),"
             " (9201, 'DSF5', 1, 0, 0, -1, 11, ?5, 100004)",
             {offset(flDSF1), offset(flDSF2), offset(flDSF3), offset(flDSF4), offset(flDSF5), offset(flNTotal)});
}

TEditorsDemo::TEditorsDemo(TBizGridHost& AHost) : FHost(AHost) {
  FForm.reset(CreateNewForm<TForm>(Application));
  FForm->SetCaption("自定义项");
  FForm->SetBounds(0, 0, 900, 330);
  FStore = Create<TGLabelBtnEdit>(FForm.get());
  FStore->SetName("edtStore");
  FStore->SetParent(FForm.get());
  // MakeAssistColDemo refers to this edit by its name inside a parameter string, so a rename has
  // to be made in both places.
  FStore->SetBounds(80, 10, 200, 21);
  FStore->SetBasicType(TBasicType::btKtype);
  FStore->SetFieldsList(flKFullName);
  AHost.Exist()->BizControls()->InitGLabelBtnEdit(FStore);
  FSys = MakeOwned<TStringList>();
  FSys->Add("@etypeid=00001");

  FGrid = Create<TVmRkBandGrid>(FForm.get());
  FGrid->SetName("grid");
  FGrid->SetParent(FForm.get());
  FGrid->SetBounds(0, 50, 880, 240);
  AHost.Wire(FGrid);
  FGrid->SetSelfBasicTypeAccess(AHost.Exist()->GetRkSelfBasicTypeAccess1());
  FGrid->Setbasictype(TBasicType::btPtype);
  FGrid->SetAssistDataHelper(AHost.Exist()->GetrkAssitDataHelper1());
  // The grid gets a bare pointer while FSys stays the owner, so the list has to outlive the grid.
  FGrid->SetSysParamList(FSys.get());
  FGrid->DSFTypeChangedEvent = TDSFTypeChangedEvent(this, &TEditorsDemo::DsfTypeChanged);
  FGrid->SetMoudleno(DsfDemoModule);
  FGrid->AddField(flPTypeid, "Typeid", "Typeid", 0, true);
  FGrid->AddField(flNMemo, "Spmc", "Spmc", 120, true, "商品名称");
  const char* titles[] = {"批号", "金额", "剂型", "系数", "包装"};
  for (Integer i = 0; i < 5; ++i) {
    const String name = "DSF" + IntToStr(i + 1);
    // Relies on flDSF1 to flDSF5 having consecutive ordinals: i = 2 gives flDSF3, the name "DSF3"
    // and the title "剂型".
    FGrid->AddField(TFieldsList(Integer(flDSF1) + i), name, name, 80, true, titles[i]);
  }
  FGrid->InitGridData();
  FRows = MakeOwned<TClientDataSet>(nullptr);
  // Every field is text, the numeric columns too, so amounts are entered as strings such as
  // "12.5". AppendRecord fills the fields in this order.
  for (const char* name : {"Typeid", "Spmc", "DSF1", "DSF2", "DSF3", "DSF4", "DSF5"})
    FRows->FieldDefs().Add(name, TFieldType::ftString, 40);
  FRows->CreateDataSet();
  FRows->AppendRecord({Variant("00001"), Variant("阿莫西林胶囊"), Variant("B2401"), Variant("12.5"), Variant("00001"),
                       Variant("2"), Variant("盒")});
  FRows->AppendRecord({Variant("00002"), Variant("板蓝根颗粒"), Variant("B2402"), Variant("3"), Variant("00002"),
                       Variant(), Variant("袋")});
  FRows->AppendRecord({Variant("00003"), Variant("维生素C片"), Variant(), Variant(), Variant(), Variant("1.5"),
                       Variant()});
  FGrid->SetDataSet(FRows.get());
}

TEditorsDemo::~TEditorsDemo() {
  // The form goes first because its grid still points at FRows and FSys. Left to the implicit
  // member order, the rows would be destroyed before the form.
  FForm.reset();
  FRows.reset();
}

TForm* TEditorsDemo::ReleaseForm() { return FForm.release(); }

TvqCustomStdColumn* TEditorsDemo::Column(const char* AFieldName) const {
  // Yields null both for an unknown field name and for a column of another class.
  return dynamic_cast<TvqCustomStdColumn*>(FGrid->FindColumnByFieldName(AFieldName));
}

void TEditorsDemo::DsfTypeChanged(TObject*, Integer AModuleNo, const String& AFieldName) {
  // Logged before the lookup, so a call for a field without a column is still recorded, for
  // example as "9201:DSF9".
  FTypeChanges.push_back(IntToStr(AModuleNo) + ":" + AFieldName);
  TgaColumn* column = FGrid->FindColumnByFieldName(AFieldName);
  if (!column) return;
  for (Integer r = 0; r < FGrid->GetDataRowCount(); ++r)
    if (FGrid->IsDataRow(r)) FGrid->SetCellValue(column, r, Variant::Null());
}

// ---- the render demos ---------------------------------------------------------------------------

namespace {

// The demo's host and grid form live as long as the dialog's form.
class TEditorsKeeper : public TComponent {
 public:
  using TComponent::TComponent;
  std::unique_ptr<TBizGridHost> Host;
  std::unique_ptr<TEditorsDemo> Demo;
  void BeforeDestruction() override {
    // The demo keeps a reference to the host, so it has to be destroyed before it.
    Demo.reset();
    Host.reset();
    TComponent::BeforeDestruction();
  }
};

TCustomForm* Keep(TForm* AForm, std::unique_ptr<TBizGridHost> AHost, std::unique_ptr<TEditorsDemo> ADemo) {
  // The dialog owns the keeper, so freeing the dialog also frees the demo and the host.
  auto* keeper = Create<TEditorsKeeper>(AForm);
  keeper->Host = std::move(AHost);
  keeper->Demo = std::move(ADemo);
  AForm->SetLeft(0);
  AForm->SetTop(0);
  AForm->Show();
  Application->ProcessMessages();
  return AForm;
}

TCustomForm* MakeDsfDesignDemo(Integer, Integer) {
  auto host = std::make_unique<TBizGridHost>();
  auto demo = std::make_unique<TEditorsDemo>(*host);
  TVmRkBandGrid* grid = demo->Grid();
  auto* editor = Create<TrkDSFDesignfm>(grid, demo->Column("DSF5"), grid->ColumnConfig(), grid->BasicRecordAll_C(),
                                        grid->SelfBasicTypeAccess());
  editor->InitFace();
  return Keep(editor, std::move(host), std::move(demo));
}

TCustomForm* MakeCustomColumnDemo(Integer, Integer) {
  TOwned<TColSetClass> holder(Create<TColSetClass>(nullptr));
  holder->BuildForm(true, "毛利额", "GrossProfit", flNTotal, TNotifyEvent());
  TForm* form = holder->FormInner;
  // Detaches the dialog from the holder, which is destroyed on return while the form is handed to
  // the caller.
  holder->FormInner = nullptr;
  form->SetLeft(0);
  form->SetTop(0);
  form->Show();
  Application->ProcessMessages();
  return form;
}

TCustomForm* MakeAssistColDemo(Integer, Integer) {
  auto host = std::make_unique<TBizGridHost>();
  auto demo = std::make_unique<TEditorsDemo>(*host);
  TVmRkBandGrid* grid = demo->Grid();
  TAssisSetData data;
  data.Caption = "门店库存";
  data.Values = "1$1$-100$2$@ptypeid$$2$0$edtStore$5$@ktypeid$0$2";
  TForm* form = CreateAssisColForm(data, grid->ColumnConfig()->GetAllCaptionAndDBName(), grid->AssistDataHelper(),
                                   TNotifyEvent(), demo->Form(), grid->GetAllBasicTypesInGrid());
  // On this throw the local owners release the demo first and then the host.
  if (!form) throw Exception("no assist kind for the demo grid");
  TrkAssitDataColEditor* editor = AssisColEditorOf(form);
  editor->FList->SetItemIndex(1);
  // Takes the same index as the list selection above, so that the parameters shown belong to the
  // selected entry.
  editor->ShowParam(1);
  return Keep(form, std::move(host), std::move(demo));
}

}  // namespace

void RegisterEditorsDemos() {
  RegisterRenderForm("dsfdesign", &MakeDsfDesignDemo);
  RegisterRenderForm("customcolumn", &MakeCustomColumnDemo);
  RegisterRenderForm("assistcol", &MakeAssistColDemo);
}
