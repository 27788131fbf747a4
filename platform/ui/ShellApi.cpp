/*
 * Passes folder browsing and file opening to the system layer as records, and reads the recorded
 * calls back as owned copies. The two answer classes install a static function with themselves as
 * its data, so the layer calls back into their queues. Each keeps the answerer it displaced and
 * puts it back when destroyed, so nested ones must end in reverse order of creation.
 */
#include "platform/ui/ShellApi.h"

#include <cstring>

#include "platform/os/Files.h"

bool SHBrowseForFolder(const TBrowseInfo& info, String& path) {
  // The record borrows the strings' buffers, so info has to outlive the call.
  KeloFolderDlgRecord rec{info.hwndOwner, info.lpszTitle.c_str(), info.Root.c_str(), info.ulFlags, ""};
  // Paths longer than the file system allows are no folder anyway.
  char out[4096];
  if (!Sys().FolderDialog(&rec, out, sizeof out)) return false;
  path = out;
  return true;
}

int32_t ShellExecute(HWND owner, const String& verb, const String& file, const String& parameters,
                     const String& directory, int showCmd) {
  // The platform's own answer: a file that is not there cannot be opened.
  String where = file;
  // Only a relative name is joined to the directory; the record below still carries the name as it
  // was given.
  if (!file.empty() && file[0] != PathDelim && !directory.empty())
    where = IncludeTrailingPathDelimiter(directory) + file;
  // An empty name counts as not found, without asking the disk.
  int32_t own = !file.empty() && (FileExists(where) || DirectoryExists(where)) ? 42 : SE_ERR_FNF;
  KeloShellExecRecord rec{owner, verb.c_str(), file.c_str(), parameters.c_str(), directory.c_str(), showCmd, own};
  return Sys().ShellExecute(&rec);
}

std::vector<TRecordedFolderDialog> RecordedFolderDialogs() {
  std::vector<TRecordedFolderDialog> r;
  const KeloSysTable& s = Sys();
  for (uint32_t i = 0, n = s.FolderDialogCount(); i < n; ++i) {
    KeloFolderDlgRecord d{};
    // An entry that cannot be read is left out, so the result may be shorter than the count.
    if (!s.FolderDialogAt(i, &d)) continue;
    r.push_back(TRecordedFolderDialog{d.Owner, d.Title, d.Root, d.Flags, d.Answer});
  }
  return r;
}

void ClearRecordedFolderDialogs() { Sys().ClearFolderDialogs(); }

TFolderDialogAnswers::TFolderDialogAnswers(std::vector<String> answers)
    : FAnswers(answers.begin(), answers.end()) {
  Sys().SetFolderDialogAnswerer(&TFolderDialogAnswers::Answer, this, &FOldFn, &FOldData);
}

TFolderDialogAnswers::~TFolderDialogAnswers() { Sys().SetFolderDialogAnswerer(FOldFn, FOldData, nullptr, nullptr); }

int TFolderDialogAnswers::Answer(void* data, const KeloFolderDlgRecord*, char* out, uint32_t outSize) {
  auto* self = static_cast<TFolderDialogAnswers*>(data);
  if (self->FAnswers.empty()) return 0;
  String path = std::move(self->FAnswers.front());
  self->FAnswers.pop_front();
  // The terminator needs a byte too: a 4096-byte buffer takes a path of at most 4095. A refused
  // path has already left the queue.
  if (path.empty() || path.size() + 1 > outSize) return 0;
  std::memcpy(out, path.c_str(), path.size() + 1);
  return 1;
}

std::vector<TRecordedShellExecute> RecordedShellExecutes() {
  std::vector<TRecordedShellExecute> r;
  const KeloSysTable& s = Sys();
  for (uint32_t i = 0, n = s.ShellExecuteCount(); i < n; ++i) {
    KeloShellExecRecord e{};
    if (!s.ShellExecuteAt(i, &e)) continue;
    r.push_back(TRecordedShellExecute{e.Owner, e.Verb, e.File, e.Parameters, e.Directory, e.ShowCmd, e.Result});
  }
  return r;
}

void ClearRecordedShellExecutes() { Sys().ClearShellExecutes(); }

TShellExecuteAnswers::TShellExecuteAnswers(std::vector<int32_t> answers)
    : FAnswers(answers.begin(), answers.end()) {
  Sys().SetShellExecuteAnswerer(&TShellExecuteAnswers::Answer, this, &FOldFn, &FOldData);
}

TShellExecuteAnswers::~TShellExecuteAnswers() {
  Sys().SetShellExecuteAnswerer(FOldFn, FOldData, nullptr, nullptr);
}

int32_t TShellExecuteAnswers::Answer(void* data, const KeloShellExecRecord*) {
  auto* self = static_cast<TShellExecuteAnswers*>(data);
  // An empty queue answers like a listed 0, leaving the result to the platform's own answer.
  if (self->FAnswers.empty()) return 0;
  int32_t answer = self->FAnswers.front();
  self->FAnswers.pop_front();
  return answer;
}
