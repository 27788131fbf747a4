// fuFilterControlDlg: the modal dialog "生成过滤条件" in which a grid shows
// its filter builder.
//
// The form is built in code (one builder, the form-file order): caption,
// size, font and the bottom panel. The buttons are made when the form is
// shown, from the filter stream's options: "取消(&C)" always; without a
// stream "保存(&S)" (it confirms); with fdoOkBtn "确定(&O)" at the right and
// "打开(&N)", "保存(&S)", "另存为" at the left as the options ask; without
// fdoOkBtn "应用(&A)", "另存为", "保存(&S)", "打开(&N)" at the right.
//
// Opening a filter reads it into a scratch criteria first: a file that is
// not a filter (or is cut short) raises its reader's error and the builder
// keeps what it showed. Saving writes the builder's criteria data to the
// stream and commits it (a file is put in place whole or not at all).
#pragma once

#include "foundation/uvqDbGridsIntf.h"
#include "foundation/uvqUtility.h"
#include "platform/ui/ExtCtrls.h"
#include "platform/ui/StdCtrls.h"

class TgaCustomDBGrid;
class TvqFilterControl;

class TfmFilterControlDlg : public TgaDialog {
 public:
  explicit TfmFilterControlDlg(TComponent* AOwner) : TgaDialog(AOwner) {}

  TvqFilterControl* FilterControl() const { return FFilterControl; }
  // Takes the builder: a child of the dialog, client-aligned at (0, 0).
  void SetFilterControl(TvqFilterControl* AValue);
  IgaFilterStream* FilterStream() const { return FFilterStream.Get(); }
  void SetFilterStream(IgaFilterStream* AValue) { FFilterStream = AValue; }
  TgaCustomDBGrid* Grid() const { return FGrid; }
  void SetGrid(TgaCustomDBGrid* AValue) { FGrid = AValue; }
  TPanel* pnlBottom() const { return FpnlBottom; }
  // The OK button when one was made (nil before FormShow).
  TButton* OkdButton() const { return FOkdButton; }

  static void Build(TReader& AReader, TComponent* ARoot);

 protected:
  void Notification(TComponent* AComponent, TOperation AOperation) override;

 private:
  void FormShow(TObject* Sender);
  void MakeButtons();
  TButton* AddButton(const String& ACaption, bool ARight, Integer& APos, TNotifyEvent AOnClick);
  void OkClick(TObject* Sender);
  void ApplyClick(TObject* Sender);
  void OpenClick(TObject* Sender);
  void SaveClick(TObject* Sender);
  void SaveAsClick(TObject* Sender);
  // Reads criteria data into the builder's criteria through a scratch copy.
  void ReadIntoBuilder(IStream* AStream);
  // Saves under the name; false when the stream was not given (cancelled).
  bool SaveAs(const String& AName);

  TPanel* FpnlBottom = nullptr;
  TvqFilterControl* FFilterControl = nullptr;
  ComPtr<IgaFilterStream> FFilterStream;
  TgaCustomDBGrid* FGrid = nullptr;
  TButton* FOkdButton = nullptr;
};

void fuFilterControlDlgInitialize();
