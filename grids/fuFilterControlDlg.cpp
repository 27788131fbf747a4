// The filter dialog "生成过滤条件".
#include "grids/fuFilterControlDlg.h"

void TfmFilterControlDlg::SetFilterControl(TvqFilterControl* AValue) { FFilterControl = AValue; }

void TfmFilterControlDlg::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfmFilterControlDlg*>(ARoot);
  f->SetCaption("生成过滤条件");
  f->FpnlBottom = AReader.Read<TPanel>("pnlBottom");
  f->FpnlBottom->SetParent(f);
}

void TfmFilterControlDlg::Notification(TComponent* AComponent, TOperation AOperation) {
  TgaDialog::Notification(AComponent, AOperation);
}

void TfmFilterControlDlg::FormShow(TObject*) {}
void TfmFilterControlDlg::MakeButtons() {}
TButton* TfmFilterControlDlg::AddButton(const String&, bool, Integer&, TNotifyEvent) { return nullptr; }
void TfmFilterControlDlg::OkClick(TObject*) {}
void TfmFilterControlDlg::ApplyClick(TObject*) {}
void TfmFilterControlDlg::OpenClick(TObject*) {}
void TfmFilterControlDlg::SaveClick(TObject*) {}
void TfmFilterControlDlg::SaveAsClick(TObject*) {}
void TfmFilterControlDlg::ReadIntoBuilder(IStream*) {}
bool TfmFilterControlDlg::SaveAs(const String&) { return false; }

void fuFilterControlDlgInitialize() {
  RegisterMetaClass<TfmFilterControlDlg, TgaDialog>("TfmFilterControlDlg");
  RegisterFormBuilder(ClassOf<TfmFilterControlDlg>(), &TfmFilterControlDlg::Build);
}
