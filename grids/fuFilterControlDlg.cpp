// The filter dialog "生成过滤条件".
#include "grids/fuFilterControlDlg.h"

#include "grids/uvqDbGrids.h"
#include "grids/uvqFilterControl.h"
#include "grids/uvqFilterStream.h"
#include "grids/uvqGridFilter.h"
#include "platform/rtl/Finally.h"

namespace {
// AddButton moves its running position past this gap after placing a button, so it separates
// neighbours on both sides of the panel.
constexpr Integer CButtonGap = 20;
constexpr Integer CRightMargin = 20;
constexpr Integer CLeftMargin = 20;
}  // namespace

// ARoot must already be a TfmFilterControlDlg, as the cast is unchecked. The buttons are left to
// FormShow because which ones are needed depends on the filter stream and its options.
void TfmFilterControlDlg::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfmFilterControlDlg*>(ARoot);
  f->SetLeft(0);
  f->SetTop(0);
  f->SetWidth(661);
  f->SetHeight(479);
  f->SetCaption("生成过滤条件");
  f->Font()->SetCharset(GB2312_CHARSET);
  f->Font()->SetName("新宋体");
  f->Font()->SetHeight(-12);
  f->OnShow = TNotifyEvent(f, &TfmFilterControlDlg::FormShow);
  f->FpnlBottom = AReader.Read<TPanel>("pnlBottom");
  f->FpnlBottom->SetParent(f);
  f->FpnlBottom->SetAlign(TAlign::alBottom);
  f->FpnlBottom->SetHeight(57);
}

// Giving the same builder again changes nothing. An earlier builder is only let go of: its
// notification is withdrawn, but it is neither freed nor given another parent here. Null just
// clears the field.
void TfmFilterControlDlg::SetFilterControl(TvqFilterControl* AValue) {
  if (FFilterControl == AValue) return;
  if (FFilterControl) FFilterControl->RemoveFreeNotification(this);
  FFilterControl = AValue;
  if (!AValue) return;
  // The dialog keeps a plain pointer, so it asks to be told when the builder is freed;
  // Notification then clears the field, which would otherwise dangle.
  AValue->FreeNotification(this);
  AValue->SetParent(this);
  AValue->SetLeft(0);
  AValue->SetTop(0);
  AValue->SetAlign(TAlign::alClient);
}

void TfmFilterControlDlg::Notification(TComponent* AComponent, TOperation AOperation) {
  TgaDialog::Notification(AComponent, AOperation);
  if (AOperation == TOperation::opRemove && AComponent == FFilterControl) FFilterControl = nullptr;
}

// Makes the buttons, focuses the builder and loads the stream's default filter. With no stream, an
// empty default name or no stream opened for it, the builder keeps what it held.
void TfmFilterControlDlg::FormShow(TObject*) {
  MakeButtons();
  if (FFilterControl && FFilterControl->CanFocus()) FFilterControl->SetFocus();
  if (!FFilterStream) return;
  String name = FFilterStream->GetDefaultName();
  if (name.empty()) return;
  if (ComPtr<IStream> stream = FFilterStream->GetOpenStream(name)) ReadIntoBuilder(stream.Get());
}

// APos is a running edge that each call advances for the next button. At the right it is the new
// button's right edge: from 641, a 50-pixel caption gives width 90, left 551 and APos 531. At the
// left it is the left edge: from 20, the same caption gives width 70 and APos 110.
TButton* TfmFilterControlDlg::AddButton(const String& ACaption, bool ARight, Integer& APos, TNotifyEvent AOnClick) {
  auto* button = static_cast<TButton*>(CreateComponent(ClassOf<TButton>(), this));
  button->SetParent(FpnlBottom);
  button->SetCaption(ACaption);
  // The width must follow the font the button draws with, so a separate canvas takes over that
  // font before measuring.
  TOwned<TCanvas> canvas = MakeOwned<TCanvas>();
  canvas->Font()->Assign(button->Font());
  Integer textWidth = canvas->TextWidth(ACaption);
  Integer width = textWidth + (ARight ? 40 : 20);
  // Centres the button vertically: a client height of 57 and a button height of 25 give a top of
  // 16.
  Integer top = (FpnlBottom->ClientHeight() - button->Height()) / 2;
  if (ARight) {
    APos -= width;
    button->SetBounds(APos, top, width, button->Height());
    // Without the right anchor these buttons would stay at their left offset when the dialog is
    // resized, instead of following the right edge.
    button->SetAnchors(TAnchors{TAnchorKind::akTop, TAnchorKind::akRight});
    APos -= CButtonGap;
  } else {
    button->SetBounds(APos, top, width, button->Height());
    APos += width + CButtonGap;
  }
  button->OnClick = AOnClick;
  return button;
}

// The order of the AddButton calls is the layout: right-hand buttons run inwards from the right
// margin, so Cancel is outermost, and left-hand ones run inwards from the left. The two edges
// advance independently and are not checked against each other.
void TfmFilterControlDlg::MakeButtons() {
  Integer right = FpnlBottom->ClientWidth() - CRightMargin;
  Integer left = CLeftMargin;
  TButton* cancel = AddButton("取消(&C)", true, right, TNotifyEvent());
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);
  if (!FFilterStream) {
    AddButton("保存(&S)", true, right, TNotifyEvent(this, &TfmFilterControlDlg::SaveClick));
    return;
  }
  TgaFilterDlgOptions options = FFilterStream->GetOptions();
  // In this mode FOkdButton is not set and no button is made the default. Apply leaves the dialog
  // open, so the user can adjust the filter and apply it again.
  if (!options.Contains(TgaFilterDlgOption::fdoOkBtn)) {
    AddButton("应用(&A)", true, right, TNotifyEvent(this, &TfmFilterControlDlg::ApplyClick));
    if (options.Contains(TgaFilterDlgOption::fdoSaveAsBtn))
      AddButton("另存为", true, right, TNotifyEvent(this, &TfmFilterControlDlg::SaveAsClick));
    if (options.Contains(TgaFilterDlgOption::fdoSaveBtn))
      AddButton("保存(&S)", true, right, TNotifyEvent(this, &TfmFilterControlDlg::SaveClick));
    if (options.Contains(TgaFilterDlgOption::fdoOpenBtn))
      AddButton("打开(&N)", true, right, TNotifyEvent(this, &TfmFilterControlDlg::OpenClick));
    return;
  }
  if (options.Contains(TgaFilterDlgOption::fdoOpenBtn))
    AddButton("打开(&N)", false, left, TNotifyEvent(this, &TfmFilterControlDlg::OpenClick));
  if (options.Contains(TgaFilterDlgOption::fdoSaveBtn))
    AddButton("保存(&S)", false, left, TNotifyEvent(this, &TfmFilterControlDlg::SaveClick));
  if (options.Contains(TgaFilterDlgOption::fdoSaveAsBtn))
    AddButton("另存为", false, left, TNotifyEvent(this, &TfmFilterControlDlg::SaveAsClick));
  FOkdButton = AddButton("确定(&O)", true, right, TNotifyEvent(this, &TfmFilterControlDlg::OkClick));
  FOkdButton->SetDefault(true);
}

// BuildFromRows carries the edited rows into the criteria. It comes before the modal result, so an
// exception from it leaves the dialog open.
void TfmFilterControlDlg::OkClick(TObject*) {
  if (FFilterControl) FFilterControl->BuildFromRows();
  SetModalResult(mrOk);
}

// The filter reaches the grid as serialized data, through a memory stream, so the two share no
// criteria objects. Without a grid the criteria is still rebuilt from the rows.
void TfmFilterControlDlg::ApplyClick(TObject*) {
  if (!FFilterControl) return;
  FFilterControl->BuildFromRows();
  if (!FGrid) return;
  TOwned<TMemoryStream> data = MakeOwned<TMemoryStream>();
  FFilterControl->Criteria()->WriteData(*data);
  // Writing left the position at the end; without the rewind ReadData would find nothing to read.
  data->SetPosition(0);
  ComPtr<IgaFilterList> filter = FGrid->GetFilter();
  filter->BeginUpdate();
  // Ends the update even when ReadData throws, so the grid's filter is not left in its updating
  // state. Loading and activation fall within the same update.
  auto end = Finally([&] { filter->EndUpdate(); });
  filter->ReadData(*data);
  filter->SetActive(true);
}

void TfmFilterControlDlg::OpenClick(TObject*) {
  if (!FFilterStream) return;
  String name;
  if (ComPtr<IStream> stream = FFilterStream->GetOpenStream(name)) ReadIntoBuilder(stream.Get());
}

void TfmFilterControlDlg::SaveClick(TObject*) {
  if (!FFilterStream) {
    if (FFilterControl) FFilterControl->BuildFromRows();
    SetModalResult(mrOk);
    return;
  }
  // SaveAs runs first, so a save that got no stream keeps the dialog open whatever the options
  // say.
  if (SaveAs(FFilterStream->GetDefaultName()) &&
      FFilterStream->GetOptions().Contains(TgaFilterDlgOption::fdoCloseAfterSaved))
    SetModalResult(mrOk);
}

void TfmFilterControlDlg::SaveAsClick(TObject*) { SaveAs(String()); }

// The stream is asked for before the rows are built, so a null stream leaves the criteria as it
// was. The commit comes last: if building or writing throws, it is not reached.
bool TfmFilterControlDlg::SaveAs(const String& AName) {
  if (!FFilterStream || !FFilterControl) return false;
  String name = AName;
  ComPtr<IStream> stream = FFilterStream->GetSaveStream(name);
  if (!stream) return false;
  FFilterControl->BuildFromRows();
  TOwned<TvqStreamOverIStream> writer = MakeOwned<TvqStreamOverIStream>(stream);
  FFilterControl->Criteria()->WriteData(*writer);
  CommitFilterStream(stream.Get());
  return true;
}

void TfmFilterControlDlg::ReadIntoBuilder(IStream* AStream) {
  if (!FFilterControl) return;
  // The whole stream first, then a trial read: the builder's criteria is
  // only touched by data that reads.
  TOwned<TMemoryStream> data = MakeOwned<TMemoryStream>();
  {
    TOwned<TvqStreamOverIStream> reader = MakeOwned<TvqStreamOverIStream>(ComPtr<IStream>(AStream));
    // A count of 0 asks CopyFrom for the whole source, not for zero bytes.
    data->CopyFrom(*reader, 0);
  }
  TvqGridFilterCriteria* criteria = FFilterControl->Criteria();
  TOwned<TvqGridFilterCriteria> scratch = MakeOwned<TvqGridFilterCriteria>();
  // The scratch criteria gets the same controller and reader-writer as the real one, so the trial
  // read works under the same conditions as the read that follows.
  scratch->SetDataController(criteria->DataController());
  scratch->SetFilterReadWriter(criteria->FilterReadWriter());
  data->SetPosition(0);
  // Bad data throws here, before the builder's criteria is touched.
  scratch->ReadData(*data);
  // The trial read moved the position, so the same bytes must be rewound for the real read.
  data->SetPosition(0);
  criteria->ReadData(*data);
}

void fuFilterControlDlgInitialize() {
  RegisterMetaClass<TfmFilterControlDlg, TgaDialog>("TfmFilterControlDlg");
  RegisterFormBuilder(ClassOf<TfmFilterControlDlg>(), &TfmFilterControlDlg::Build);
}
