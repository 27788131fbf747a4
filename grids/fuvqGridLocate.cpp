/*
 * Collects a column, a text and matching options, and hands them to a search object the dialog
 * owns. Init must run before the dialog is shown, as without that object the find and save
 * handlers do nothing. FormShow restores the previous settings, then makes the buttons for find or
 * save mode. The handlers copy the controls into the search through UpdateGridSearch; find and
 * find next then run it, while save just closes with the settings recorded.
 */
#include "grids/fuvqGridLocate.h"

#include "grids/uvqDbGrids.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

namespace {

// The button column's left edge and the gaps between buttons (pixels).
constexpr Integer kButtonColumnLeft = 204;
constexpr Integer kButtonGap = 10;
// Used in save mode alone, where the buttons form a row along the panel's top; in find mode they
// stack up from the bottom.
constexpr Integer kButtonRowTop = 10;
// Room kept between the buttons and the panel's far edge.
constexpr Integer kPanelMargin = 5;

constexpr Integer kRangeWidth = 157;
// In save mode FormShow takes this height off both the panel and the dialog.
constexpr Integer kRangeHeight = 89;

}  // namespace

TfmGridLocate::TfmGridLocate(TComponent* AOwner) : TgaDialog(AOwner) {}

void TfmGridLocate::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfmGridLocate*>(ARoot);
  f->SetCaption("定位");
  f->SetBorderStyle(TFormBorderStyle::bsDialog);
  f->SetClientWidth(339);
  f->SetClientHeight(193);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnDestroy = TNotifyEvent(f, &TfmGridLocate::FormDestroy);
  f->OnShow = TNotifyEvent(f, &TfmGridLocate::FormShow);

  f->Label1 = AReader.Read<TLabel>("Label1");
  f->Label1->SetParent(f);
  f->Label1->SetBounds(16, 10, 48, 13);
  f->Label1->SetCaption("选择列名");

  f->cbbLocate = AReader.Read<TComboBox>("cbbLocate");
  f->cbbLocate->SetParent(f);
  f->cbbLocate->SetStyle(TComboBoxStyle::csDropDownList);
  f->cbbLocate->SetBounds(16, 28, 121, 21);
  f->cbbLocate->OnChange = TNotifyEvent(f, &TfmGridLocate::cbbLocateChange);

  f->Label2 = AReader.Read<TLabel>("Label2");
  f->Label2->SetParent(f);
  f->Label2->SetBounds(184, 10, 48, 13);
  f->Label2->SetCaption("查找内容");

  f->edtLocate = AReader.Read<TEdit>("edtLocate");
  f->edtLocate->SetParent(f);
  f->edtLocate->SetBounds(184, 28, 129, 21);

  f->pnlBtns = AReader.Read<TPanel>("pnlBtns");
  f->pnlBtns->SetParent(f);
  f->pnlBtns->SetBevelOuter(TBevelCut::bvNone);
  // Top 56 plus height 137 is the client height of 193, so the panel fills the form below the
  // column and text boxes.
  f->pnlBtns->SetBounds(0, 56, 339, 137);
  f->pnlBtns->SetAlign(TAlign::alBottom);

  f->chkMatchAll = AReader.Read<TCheckBox>("chkMatchAll");
  f->chkMatchAll->SetParent(f->pnlBtns);
  f->chkMatchAll->SetBounds(17, 3, 97, 17);
  f->chkMatchAll->SetCaption("完全匹配");
}

// Makes a new search over the grid and frees one made earlier, so pointers got from GridSearch()
// before this call no longer hold.
void TfmGridLocate::Init(TgaCustomDBGrid* AGrid) { FGridSearch.reset(Create<TgaDBGridSearch>(AGrid)); }

void TfmGridLocate::FormDestroy(TObject*) { FGridSearch.reset(); }

// The range group is made first: its position is taken from the panel's full height, and the
// restored search type needs its items to exist.
void TfmGridLocate::FormShow(TObject*) {
  CreateRangeOptions();
  if (FGridSearch) {
    edtLocate->SetText(FGridSearch->PreSearchText());
    rgRangeOption->SetItemIndex(Integer(FGridSearch->PreSearchType()));
    chkMatchAll->SetChecked(FGridSearch->WholeMatch());
  }
  // Starting edges for AddButton. With the panel at its built size of 339 by 137 they are 132 and
  // 334. Cancel is added first and so ends up lowest in the column, or rightmost in the row.
  FTop = pnlBtns->Height() - kPanelMargin;
  FRight = pnlBtns->Width() - kPanelMargin;
  TButton* cancel = AddButton("取  消(&C)", TNotifyEvent());
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  if (FDlgOptions.Contains(TgaLocateDlgOption::floSaveBtn)) {
    AddButton("保  存(&S)", TNotifyEvent(this, &TfmGridLocate::btnSaveClick))->SetDefault(true);
    // Saving needs no range: the group goes and the dialog closes up.
    const Integer rangeHeight = rgRangeOption->Height();
    rgRangeOption->SetVisible(false);
    // Panel and form shrink by the same 89 pixels, 137 to 48 and 193 to 104, so the bottom-aligned
    // panel keeps its top at 56. The buttons are placed from the panel's top in this mode and stay
    // in view.
    pnlBtns->SetHeight(pnlBtns->Height() - rangeHeight);
    SetClientHeight(ClientHeight() - rangeHeight);
  } else {
    AddButton("下一个(&N)", TNotifyEvent(this, &TfmGridLocate::btnAgainClick))->SetDefault(true);
    AddButton("查  找(&S)", TNotifyEvent(this, &TfmGridLocate::btnFindClick));
  }
  // For a column other than the previous one, the remembered whole-match setting gives way to the
  // default for the column's type; for the same column it is kept.
  if (FGridSearch && FGridSearch->PreSearchColumn() != FGridSearch->SearchColumn()) DoSelectColChanged();
}

void TfmGridLocate::CreateRangeOptions() {
  rgRangeOption = Create<TRadioGroup>(this);
  rgRangeOption->SetParent(pnlBtns);
  // Leaves 16 pixels below the group: in a panel 137 high its top is 137 - 89 - 16 = 32.
  rgRangeOption->SetBounds(16, pnlBtns->Height() - kRangeHeight - 16, kRangeWidth, kRangeHeight);
  rgRangeOption->SetCaption("查找范围");
  // The item index is the search type: gstAll, gstDown, gstUp.
  for (const char* item : {"全部范围", "当前光标向下", "当前光标向上"}) rgRangeOption->Items()->Add(item);
}

// Places the button against the running edge and moves that edge. In find mode, a text height of
// 13 gives a height of 28, so from FTop 132 the tops are 94, 56 and 18. In save mode, a text width
// of 60 gives a width of 85, so from FRight 334 the lefts are 239 and 144.
TButton* TfmGridLocate::AddButton(const String& ACaption, TNotifyEvent AOnClick) {
  TComponent* made = CreateComponent(ClassOf<TButton>(), this);
  auto* button = dynamic_cast<TButton*>(made);
  if (!button) {
    // The component already belongs to the dialog, so it is freed before the throw instead of
    // lingering there.
    made->Free();
    throw EInvalidCast("Invalid class typecast");
  }
  button->SetCaption(ACaption);
  button->OnClick = AOnClick;
  TOwned<TCanvas> canvas = MakeOwned<TCanvas>();
  canvas->Font()->Assign(Font());
  const Integer height = canvas->TextHeight(ACaption) + 15;
  const Integer width = canvas->TextWidth(ACaption) + 25;
  if (FDlgOptions.Contains(TgaLocateDlgOption::floSaveBtn)) {
    const Integer left = FRight - width - kButtonGap;
    button->SetBounds(left, kButtonRowTop, width, height);
    FRight = left;
  } else {
    const Integer top = FTop - height - kButtonGap;
    button->SetBounds(kButtonColumnLeft, top, width, height);
    FTop = top;
  }
  button->SetParent(pnlBtns);
  return button;
}

// Null when nothing is selected (index -1) or when the entry's object is not a TgaColumn. Callers
// rely on this to skip the search or the save.
TgaColumn* TfmGridLocate::SelectedColumn() const {
  const Integer index = cbbLocate->ItemIndex();
  if (index < 0 || index >= cbbLocate->Items()->Count()) return nullptr;
  return dynamic_cast<TgaColumn*>(cbbLocate->Items()->GetObject(index));
}

void TfmGridLocate::cbbLocateChange(TObject*) { DoSelectColChanged(); }

void TfmGridLocate::DoSelectColChanged() {
  TgaColumn* column = SelectedColumn();
  if (!column) return;
  // Numbers are found by their whole value: "1" should not find 10 and 21.
  chkMatchAll->SetChecked(column->GetFilterFieldType() == TgaFilterFieldType::fdNumeric);
}

// Callers must have checked that the search object and a selected column exist; neither is tested
// here.
void TfmGridLocate::UpdateGridSearch() {
  FGridSearch->SetWholeMatch(chkMatchAll->Checked());
  FGridSearch->SetSearchText(edtLocate->Text());
  FGridSearch->SetSearchColumn(SelectedColumn());
  // With no range group or no choice in it the index is -1, which falls back to searching all
  // rows; the bounds test keeps invalid values out of the enum cast.
  const Integer range = rgRangeOption ? rgRangeOption->ItemIndex() : -1;
  FGridSearch->SetSearchType(range >= 0 && range <= Integer(TgaGridSearchType::gstUp) ? TgaGridSearchType(range)
                                                                                        : TgaGridSearchType::gstAll);
}

void TfmGridLocate::btnFindClick(TObject*) {
  if (!FGridSearch) return;
  // Set before DoSearch, which reads it back to decide whether a hit closes the dialog.
  FGridSearch->SetSearchButton(TgaGridSearchButton::gsbSearch);
  DoSearch();
}

void TfmGridLocate::btnAgainClick(TObject*) {
  if (!FGridSearch) return;
  FGridSearch->SetSearchButton(TgaGridSearchButton::gsbNext);
  DoSearch();
}

// A hit closes the dialog for find but not for find next, so the user can step through the
// matches. With no column selected nothing runs and the previous settings stay.
void TfmGridLocate::DoSearch() {
  if (!FGridSearch || !SelectedColumn()) return;
  UpdateGridSearch();
  // A search the grid could not satisfy is reported by the grid; the
  // dialog stays open for another try.
  if (FGridSearch->DoSearch() && FGridSearch->SearchButton() == TgaGridSearchButton::gsbSearch)
    SetModalResult(mrFinded);
}

// Runs no search: the settings stay in the search object, which the caller can reach through
// GridSearch() after mrOk.
void TfmGridLocate::btnSaveClick(TObject*) {
  if (!FGridSearch || !SelectedColumn()) return;
  UpdateGridSearch();
  SetModalResult(mrOk);
}

void TfmGridLocate::btnCancelClick(TObject*) { SetModalResult(mrCancel); }

void fuvqGridLocateInitialize() {
  RegisterMetaClass<TfmGridLocate, TgaDialog>("TfmGridLocate");
  RegisterFormBuilder(ClassOf<TfmGridLocate>(), &TfmGridLocate::Build);
}
