// The file-open and file-save dialogs, answered like message boxes.
//
// Execute records the dialog in the system layer (title, file name,
// default extension, filter, filter index, initial folder) and asks the
// layer's file-dialog answerer: a test (TFileDialogAnswers) or the host
// stand-in's script gives a file name or cancels; without an answerer the
// dialog is cancelled. A chosen name without an extension gets DefaultExt,
// as the native dialog added it. Nothing is checked against the disk (the
// options that ask the native dialog to, such as ofFileMustExist, are
// kept but not acted on): the caller opens or creates the file and reports
// what fails.
#pragma once

#include <deque>
#include <vector>

#include "platform/classes/Component.h"
#include "platform/rtl/Set.h"
#include "platform/sys/SysLayer.h"

enum class TOpenOption : uint8_t {
  ofReadOnly, ofOverwritePrompt, ofHideReadOnly, ofNoChangeDir, ofShowHelp, ofNoValidate, ofAllowMultiSelect,
  ofExtensionDifferent, ofPathMustExist, ofFileMustExist, ofCreatePrompt, ofShareAware, ofNoReadOnlyReturn,
  ofNoTestFileCreate, ofNoNetworkButton, ofNoLongNames, ofOldStyleDialog, ofNoDereferenceLinks,
  ofEnableIncludeNotify, ofEnableSizing, ofDontAddToRecent, ofForceShowHidden
};
using TOpenOptions = Set<TOpenOption, 32>;

class TOpenDialog : public TComponent {
 public:
  explicit TOpenDialog(TComponent* owner);
  const String& FileName() const { return FFileName; }
  void SetFileName(const String& v) { FFileName = v; }
  const String& DefaultExt() const { return FDefaultExt; }
  void SetDefaultExt(const String& v) { FDefaultExt = v; }
  const String& Filter() const { return FFilter; }
  void SetFilter(const String& v) { FFilter = v; }
  Integer FilterIndex() const { return FFilterIndex; }
  void SetFilterIndex(Integer v) { FFilterIndex = v; }
  const String& InitialDir() const { return FInitialDir; }
  void SetInitialDir(const String& v) { FInitialDir = v; }
  const String& Title() const { return FTitle; }
  void SetTitle(const String& v) { FTitle = v; }
  const TOpenOptions& Options() const { return FOptions; }
  void SetOptions(const TOpenOptions& v) { FOptions = v; }
  // True with FileName set to the chosen file; false (FileName unchanged)
  // when cancelled.
  virtual bool Execute();

 protected:
  virtual bool IsSave() const { return false; }

 private:
  String FFileName, FDefaultExt, FFilter, FInitialDir, FTitle;
  Integer FFilterIndex = 1;
  TOpenOptions FOptions{TOpenOption::ofHideReadOnly, TOpenOption::ofEnableSizing};
};

class TSaveDialog : public TOpenDialog {
 public:
  using TOpenDialog::TOpenDialog;

 protected:
  bool IsSave() const override { return true; }
};

// One recorded file dialog.
struct TRecordedFileDialog {
  bool Save = false;
  String Title, FileName, DefaultExt, Filter;
  Integer FilterIndex = 1;
  String InitialDir;
  String Answer;  // empty: cancelled
};
std::vector<TRecordedFileDialog> RecordedFileDialogs();
void ClearRecordedFileDialogs();

// Answers the file dialogs shown in its lifetime in order from its list
// (an empty name cancels), then cancels.
class TFileDialogAnswers {
 public:
  explicit TFileDialogAnswers(std::vector<String> answers);
  ~TFileDialogAnswers();
  TFileDialogAnswers(const TFileDialogAnswers&) = delete;
  TFileDialogAnswers& operator=(const TFileDialogAnswers&) = delete;

 private:
  static int Answer(void* data, const KeloFileDlgRecord* dlg, char* out, uint32_t outSize);
  std::deque<String> FAnswers;
  KeloFileDlgAnswerFn FOldFn = nullptr;
  void* FOldData = nullptr;
};

void DialogsInitialize();
