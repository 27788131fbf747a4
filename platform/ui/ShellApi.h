// The shell's folder browser and its "open a file" request, answered like
// the file dialogs.
//
// SHBrowseForFolder records the browser in the system layer (owner, title,
// root, flags) and asks the layer's folder answerer: a test
// (TFolderDialogAnswers) or the host stand-in's script gives a folder or
// cancels; without an answerer the browser is cancelled. The original's
// pair (SHBrowseForFolder handing out an item list, SHGetPathFromIDList
// turning it into a path) is one call here, since only file-system folders
// are ever browsed. The path is handed back as the answerer gave it; nothing
// is checked against the disk.
//
// ShellExecute records the request and starts nothing: its result is what
// the answerer says, else what the platform would have answered for the
// file's presence (above 32 when the file exists, SE_ERR_FNF when not; a
// relative name is looked up from the directory given, else from the
// process's current folder).
#pragma once

#include <deque>
#include <vector>

#include "platform/rtl/SysUtils.h"
#include "platform/sys/Messages.h"
#include "platform/sys/SysLayer.h"

// Browser flags (only file-system folders can be chosen here, whatever is
// asked; the flags are recorded).
constexpr uint32_t BIF_RETURNONLYFSDIRS = 0x0001;
// Results of ShellExecute at or below 32.
constexpr int32_t SE_ERR_FNF = 2, SE_ERR_NOASSOC = 31;

struct TBrowseInfo {
  HWND hwndOwner = 0;
  String Root;  // empty: the whole file system
  String lpszTitle;
  uint32_t ulFlags = 0;
};

// True with the chosen folder's path (GBK) in path; false, path unchanged,
// when cancelled.
bool SHBrowseForFolder(const TBrowseInfo& info, String& path);

// Above 32 when the shell took the request, else an SE_ERR_* code.
int32_t ShellExecute(HWND owner, const String& verb, const String& file, const String& parameters,
                     const String& directory, int showCmd);

// One recorded folder browser.
struct TRecordedFolderDialog {
  HWND Owner = 0;
  String Title, Root;
  uint32_t Flags = 0;
  String Answer;  // empty: cancelled
};
std::vector<TRecordedFolderDialog> RecordedFolderDialogs();
void ClearRecordedFolderDialogs();

// Answers the folder browsers shown in its lifetime in order from its list
// (an empty path cancels), then cancels.
class TFolderDialogAnswers {
 public:
  explicit TFolderDialogAnswers(std::vector<String> answers);
  ~TFolderDialogAnswers();
  TFolderDialogAnswers(const TFolderDialogAnswers&) = delete;
  TFolderDialogAnswers& operator=(const TFolderDialogAnswers&) = delete;

 private:
  static int Answer(void* data, const KeloFolderDlgRecord* dlg, char* out, uint32_t outSize);
  std::deque<String> FAnswers;
  KeloFolderDlgAnswerFn FOldFn = nullptr;
  void* FOldData = nullptr;
};

// One recorded shell request.
struct TRecordedShellExecute {
  HWND Owner = 0;
  String Verb, File, Parameters, Directory;
  int32_t ShowCmd = 0;
  int32_t Result = 0;
};
std::vector<TRecordedShellExecute> RecordedShellExecutes();
void ClearRecordedShellExecutes();

// Answers the shell requests made in its lifetime in order from its list
// (0 leaves the platform's own answer), then leaves them all.
class TShellExecuteAnswers {
 public:
  explicit TShellExecuteAnswers(std::vector<int32_t> answers);
  ~TShellExecuteAnswers();
  TShellExecuteAnswers(const TShellExecuteAnswers&) = delete;
  TShellExecuteAnswers& operator=(const TShellExecuteAnswers&) = delete;

 private:
  static int32_t Answer(void* data, const KeloShellExecRecord* exec);
  std::deque<int32_t> FAnswers;
  KeloShellExecAnswerFn FOldFn = nullptr;
  void* FOldData = nullptr;
};
