/*
 * Lets the user narrow a master-data kind to some of its first-level classes. ReadyData cuts the
 * typeids it is given down to class prefixes and fills two lists in step, the visible check list
 * and the prefix list behind it, so that row i of one is entry i of the other. The boxes hold the
 * user's choice until FilterCount copies it into the marks and the LIKE conditions, which
 * FilterData then hands out one by one. The dialog adds the buttons and confirms only when
 * FilterCount finds a tick.
 */
#include "bizgrid/RkBasicFilter.h"

#include "bizcontrols/rkBasicDataLocal.h"
#include "bizcontrols/rkGFunc.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/ui/CheckLst.h"

namespace {

// The tick mark a class list keeps as an entry's object.
TObject* const kTicked = reinterpret_cast<TObject*>(intptr_t(1));

// Classes are offered by the first level's five characters, whatever the
// kind's level width.
constexpr size_t kClassPrefix = 5;

}  // namespace

// The condition buffer starts with 10 slots and is reused; FFilterCount, not its size, says how
// many are valid.
TBasicFilterClass::TBasicFilterClass(TComponent* AOwner)
    : TWinControl(AOwner), FFilterData(10), FTypeidList(Create<TStringList>()) {
  SetBounds(0, 0, 300, 400);
  SetVisible(true);
  FCheckListBox = Create<TCheckListBox>(this);
  FCheckListBox->SetParent(this);
  FCheckListBox->SetBounds(10, 10, 280, 390);
  FCheckListBox->Font()->SetName("新宋体");
  FCheckListBox->Font()->SetSize(10);
  FCheckListBox->Font()->SetCharset(GB2312_CHARSET);
}

// The check list has this control as its owner and goes with it; the prefix list has no owner and
// must be freed here.
TBasicFilterClass::~TBasicFilterClass() { FreeObject(FTypeidList); }

String TBasicFilterClass::GetLocalValue(TFieldsList AField, const String& AID) const {
  return FBasicDataLocal ? FBasicDataLocal->GetBasicLocalValue(AField, AID) : String();
}

void TBasicFilterClass::ReadyData() {
  FTypeidList->Clear();
  FCheckListBox->Items()->Clear();
  if (!FTypeidListAll) return;
  const TFieldsList nameField = GetBGFuncs().GetFullNameField(FBasicType);
  for (Integer i = 0; i < FTypeidListAll->Count(); ++i) {
    // The first typeid of a class decides its tick: with "0000100001" ticked and "0000100002" not,
    // "00001" is listed once and ticked, and the second typeid is skipped.
    const String prefix = FTypeidListAll->Strings(i).substr(0, kClassPrefix);
    if (prefix.empty() || FTypeidList->IndexOf(prefix) >= 0) continue;
    String caption = GetLocalValue(nameField, prefix);
    if (caption.empty()) caption = prefix;
    const bool ticked = FTypeidListAll->GetObject(i) == kTicked;
    FTypeidList->AddObject(prefix, ticked ? kTicked : nullptr);
    const Integer row = FCheckListBox->Items()->Add(caption);
    FCheckListBox->SetChecked(row, ticked);
    FCheckListBox->SetItemEnabled(row, true);
  }
}

void TBasicFilterClass::SelectAll() {
  for (Integer i = 0; i < FCheckListBox->Count(); ++i) FCheckListBox->SetChecked(i, true);
}

void TBasicFilterClass::DisSelectAll() {
  for (Integer i = 0; i < FCheckListBox->Count(); ++i) FCheckListBox->SetChecked(i, false);
}

// FilterData and the marks in GetTypeidList are as old as the last call here, so call this again
// after the boxes change.
Integer TBasicFilterClass::FilterCount() {
  FFilterCount = 0;
  const TFieldsList typeidField = GetBGFuncs().GetTypeidField(FBasicType);
  for (Integer i = 0; i < FTypeidList->Count() && i < FCheckListBox->Count(); ++i) {
    if (!FCheckListBox->Checked(i)) {
      FTypeidList->PutObject(i, nullptr);
      continue;
    }
    FTypeidList->PutObject(i, kTicked);
    // Grows by ten slots when full: the eleventh ticked class takes the buffer from 10 to 20.
    // Class "00001" gives the pattern "00001%", which matches the class itself and the ids that
    // start with it.
    if (FFilterCount >= Integer(FFilterData.size())) FFilterData.resize(FFilterData.size() + 10);
    FFilterData[size_t(FFilterCount++)] = {typeidField, TvqFilterOperatorKind::foLike, FTypeidList->Strings(i) + "%"};
  }
  return FFilterCount;
}

// An index outside the last FilterCount gives the default condition, flNull with an empty string,
// rather than a stale slot.
TBasicFilterData TBasicFilterClass::FilterData(Integer AIndex) const {
  if (AIndex < 0 || AIndex >= FFilterCount) return TBasicFilterData();
  return FFilterData[size_t(AIndex)];
}

// ---- the dialog --------------------------------------------------------------------------------

TRkBasicFilterForm::TRkBasicFilterForm(TComponent* AOwner) : TForm(AOwner) {}

void TRkBasicFilterForm::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TRkBasicFilterForm*>(ARoot);
  f->SetCaption("基本信息过滤选择");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(297);
  f->SetClientHeight(453);
  f->SetPosition(TPosition::poScreenCenter);
  f->OnShow = TNotifyEvent(f, &TRkBasicFilterForm::FormShow);

  f->BasicFilterClass1 = AReader.Read<TBasicFilterClass>("BasicFilterClass1");
  f->BasicFilterClass1->SetParent(f);
  f->BasicFilterClass1->SetBounds(0, 0, 300, 409);

  auto button = [&](TRKBitbtn*& AButton, const char* AName, const char* ACaption, Integer ALeft, Integer AWidth,
                    void (TRkBasicFilterForm::*AClick)(TObject*)) {
    AButton = AReader.Read<TRKBitbtn>(AName);
    AButton->SetParent(f);
    AButton->SetBounds(ALeft, 416, AWidth, 25);
    AButton->SetCaption(ACaption);
    AButton->OnClick = TNotifyEvent(f, AClick);
  };
  button(f->btnOK, "btnOK", "确定(&O)", 8, 58, &TRkBasicFilterForm::btnOKClick);
  button(f->btnAll, "btnAll", "全选(&A)", 74, 67, &TRkBasicFilterForm::btnAllClick);
  button(f->btnDisSel, "btnDisSel", "全清(&D)", 148, 67, &TRkBasicFilterForm::btnDisSelClick);
  button(f->btnCancel, "btnCancel", "取消(&C)", 223, 67, &TRkBasicFilterForm::btnCancelClick);
}

void TRkBasicFilterForm::FormShow(TObject*) {
  if (FONRKShow) FONRKShow(this);
}

// With nothing ticked the dialog stays open, as no modal result is set; Cancel leaves FisOK as the
// caller set it.
void TRkBasicFilterForm::btnOKClick(TObject*) {
  if (BasicFilterClass1->FilterCount() == 0) {
    SelfMessage("请先选中至少一个基本信息，或者按取消。", "错误", sError);
    return;
  }
  FisOK = true;
  SetModalResult(mrOk);
}

void TRkBasicFilterForm::btnAllClick(TObject*) { BasicFilterClass1->SelectAll(); }
void TRkBasicFilterForm::btnDisSelClick(TObject*) { BasicFilterClass1->DisSelectAll(); }
void TRkBasicFilterForm::btnCancelClick(TObject*) { SetModalResult(mrCancel); }

void RkBasicFilterInitialize() {
  RegisterMetaClass<TBasicFilterClass, TWinControl>("TBasicFilterClass");
  RegisterMetaClass<TRkBasicFilterForm, TForm>("TRkBasicFilterForm");
  RegisterFormBuilder(ClassOf<TRkBasicFilterForm>(), &TRkBasicFilterForm::Build);
}
