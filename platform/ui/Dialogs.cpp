/*
 * Runs file dialogs through the system layer's function table. Execute packs the component's
 * fields into a record, lets the installed answerer fill a buffer, and stores the name back only
 * on success. TFileDialogAnswers installs itself as that answerer for its lifetime and then puts
 * the previous one back, so nested instances must be destroyed in reverse order of construction.
 */
#include "platform/ui/Dialogs.h"

#include <cstring>

#include "platform/sys/SysLayer.h"
#include "platform/ui/Forms.h"

TOpenDialog::TOpenDialog(TComponent* owner) : TComponent(owner) {}

namespace {
// The extension of the last path element ("" when it has none).
bool HasExtension(const String& name) {
  size_t slash = name.find_last_of("/\\");
  size_t dot = name.rfind('.');
  // In "a.b/c" the dot stands before the slash, so a folder's dot does not count. "name." has no
  // extension either, as nothing follows its dot.
  return dot != String::npos && (slash == String::npos || dot > slash) && dot + 1 < name.size();
}
}  // namespace

bool TOpenDialog::Execute() {
  HWND owner = 0;
  if (Screen && Screen->ActiveForm()) owner = Screen->ActiveForm()->Handle();
  KeloFileDlgRecord rec{owner,           IsSave() ? 1 : 0, FTitle.c_str(),      FFileName.c_str(),
                        FDefaultExt.c_str(), FFilter.c_str(), FFilterIndex, FInitialDir.c_str(), ""};
  char out[1024];
  if (!Sys().FileDialog(&rec, out, sizeof out)) return false;
  String chosen(out);
  if (!FDefaultExt.empty() && !HasExtension(chosen)) {
    // A name that ends in a dot gets no second one: "report." with "txt" becomes "report.txt".
    if (chosen.empty() || chosen.back() != '.') chosen += '.';
    chosen += FDefaultExt;
  }
  FFileName = chosen;
  return true;
}

std::vector<TRecordedFileDialog> RecordedFileDialogs() {
  std::vector<TRecordedFileDialog> r;
  const KeloSysTable& s = Sys();
  for (uint32_t i = 0, n = s.FileDialogCount(); i < n; ++i) {
    KeloFileDlgRecord d{};
    if (!s.FileDialogAt(i, &d)) continue;
    r.push_back(TRecordedFileDialog{d.Save != 0, d.Title, d.FileName, d.DefaultExt, d.Filter, d.FilterIndex,
                                    d.InitialDir, d.Answer});
  }
  return r;
}

void ClearRecordedFileDialogs() { Sys().ClearFileDialogs(); }

TFileDialogAnswers::TFileDialogAnswers(std::vector<String> answers) : FAnswers(answers.begin(), answers.end()) {
  Sys().SetFileDialogAnswerer(&TFileDialogAnswers::Answer, this, &FOldFn, &FOldData);
}

TFileDialogAnswers::~TFileDialogAnswers() { Sys().SetFileDialogAnswerer(FOldFn, FOldData, nullptr, nullptr); }

int TFileDialogAnswers::Answer(void* data, const KeloFileDlgRecord*, char* out, uint32_t outSize) {
  auto* self = static_cast<TFileDialogAnswers*>(data);
  if (self->FAnswers.empty()) return 0;
  String name = std::move(self->FAnswers.front());
  self->FAnswers.pop_front();
  // The name is already off the list, so one that is empty, or too long for the buffer with its
  // terminating zero, still uses up an answer and cancels.
  if (name.empty() || name.size() + 1 > outSize) return 0;
  std::memcpy(out, name.c_str(), name.size() + 1);
  return 1;
}

void DialogsInitialize() {
  RegisterMetaClass<TOpenDialog, TComponent>("TOpenDialog");
  RegisterMetaClass<TSaveDialog, TOpenDialog>("TSaveDialog");
}
