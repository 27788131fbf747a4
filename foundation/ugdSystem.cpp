/*
 * Provides the shared services of the application: one lazily created settings object, message
 * boxes, string and path helpers that respect double-byte characters, an owning wrapper for
 * objects, and a base form. ugdSystemInitialize must run before the first gdSystem call, because
 * it creates the mutex that call locks. The settings object also tracks the current main window:
 * ShowModal sets it for the time a form is open, and the message boxes take it as their owner.
 */
#include "foundation/ugdSystem.h"

#include <atomic>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/sys/SysLayer.h"

std::mutex* gCriticalSection = nullptr;

namespace {

// Read outside the lock on every call after the first, so it is atomic.
std::atomic<TgdSystem*> ggdSystem = nullptr;

}  // namespace

// ---- TgdSystem -------------------------------------------------------------

TgdSystem::TgdSystem() : FMainFormHandleList(MakeOwned<TList>()) {
  FConfigFileName = GetModulePath() + "gdSystem.ini";
  Load();
}

TgdSystem::~TgdSystem() = default;

void TgdSystem::Load() {
  TOwned<TIniFile> ini = MakeOwned<TIniFile>(FConfigFileName);
  FDebugToLog = ini->ReadBool("Debug", "DebugToLog", false);
  FLogMessage = ini->ReadBool("Debug", "LogMessage", false);
}

// Works as a stack: a handle saves the previous one and takes its place, and 0 restores the last
// saved. From 0, setting A and then B saves 0 and A; two calls with 0 go back to A and then to 0.
// Further zeros leave it at 0.
void TgdSystem::SetMainForm(HWND handle) {
  if (handle != 0) {
    FMainFormHandleList->Add(reinterpret_cast<void*>(uintptr_t(FMainForm)));
    FMainForm = handle;
    return;
  }
  if (FMainFormHandleList->Count() == 0) {
    FMainForm = 0;
    return;
  }
  Integer last = FMainFormHandleList->Count() - 1;
  FMainForm = HWND(reinterpret_cast<uintptr_t>(FMainFormHandleList->Get(last)));
  FMainFormHandleList->Delete(last);
}

TgdSystem* gdSystem() {
  if (TgdSystem* s = ggdSystem.load(std::memory_order_acquire)) return s;
  std::lock_guard<std::mutex> lock(*gCriticalSection);
  // Checked again because another thread may have created the object while this one waited. The
  // release store pairs with the acquire load above, so a thread that sees the pointer sees a
  // finished object. The constructor runs under the lock and must not call gdSystem, as std::mutex
  // is not recursive.
  if (!ggdSystem.load(std::memory_order_relaxed)) ggdSystem.store(Create<TgdSystem>(), std::memory_order_release);
  return ggdSystem.load(std::memory_order_relaxed);
}

// ---- message boxes -----------------------------------------------------------

void MsgBox(const String& text) {
  Sys().MessageBox(gdSystem()->MainForm(), text.c_str(), "提示", MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
}

void MsgBox(const char* text) { MsgBox(String(text ? text : "")); }

void MsgBoxError(const String& text) {
  Sys().MessageBox(gdSystem()->MainForm(), text.c_str(), "错误", MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

// ---- strings and paths -------------------------------------------------------

String LeftStrEx(const String& text, Integer count, AnsiChar suffix) {
  if (count <= 0) return String();
  if (Length(text) <= count) return text;
  Integer i = 0;
  while (i < count) {
    Integer step = Integer(GBKCharLength(text, size_t(i)));
    if (i + step > count) {
      // A double-byte character straddles the limit: leave it out.
      String r = text.substr(0, size_t(i));
      if (suffix != 0) r += suffix;
      return r;
    }
    i += step;
  }
  return text.substr(0, size_t(count));
}

// Looks for the first character of ch and returns a 1-based byte position, or 0. Stepping by whole
// characters keeps a second byte from matching a single-byte letter.
Integer PosChar(const String& ch, const String& text) {
  if (ch.empty()) return 0;
  std::string_view want(ch.data(), GBKCharLength(ch, 0));
  size_t i = 0;
  while (i < text.size()) {
    size_t step = GBKCharLength(text, i);
    if (std::string_view(text).substr(i, step) == want) return Integer(i + 1);
    i += step;
  }
  return 0;
}

String GetModulePath() {
  return _2Path(ExtractFilePath(GetModuleFileNameOf(reinterpret_cast<const void*>(&GetModulePath))));
}

String _2Path(const String& path) {
  // An empty path stays empty; a delimiter alone would name the root.
  if (path.empty()) return path;
  char last = path.back();
  if (last == '/' || last == '\\') return path;
  return path + PathDelim;
}

// ---- AutoFree ----------------------------------------------------------------

TgdAutoFreeObject::~TgdAutoFreeObject() { FreeObject(FValue); }

// Ownership passes to the caller, and the destructor no longer has the object to free.
TObject* TgdAutoFreeObject::ReleaseRef() {
  TObject* v = FValue;
  FValue = nullptr;
  return v;
}

bool TgdAutoFreeObject::GetInterface(const TGUID& iid, void** obj) {
  return Offer<IgdAutoFreeObject>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

ComPtr<IgdAutoFreeObject> AutoFree(TObject* obj) {
  return ComPtr<IgdAutoFreeObject>(Create<TgdAutoFreeObject>(obj));
}

// ---- reading forms -----------------------------------------------------------

void TgdReader::ReadPrefix(const String& className, const String& name) {
  FCurClassName = className;
  FCurCompName = name;
}

bool InternalReadComponentRes(const String& className, TComponent* instance) {
  TComponentClass cls = GetClass(className);
  TFormBuilder builder = cls ? FindFormBuilder(cls) : nullptr;
  if (!builder || !instance) return false;
  TgdReader reader(instance);
  builder(reader, instance);
  return true;
}

// ---- TgdMainForm -------------------------------------------------------------

bool TgdMainForm::InitInheritedComponent() {
  if (!FCustomControl) return TForm::InitInheritedComponent();
  TgdReader reader(this);
  return LoadFromBuilders(reader);
}

void TgdMainForm::ReadState(TReader& reader) {
  // Must be set before the base call, which does the reading that raises the event.
  reader.OnFindComponentClass = TReader::TFindComponentClassEvent(this, &TgdMainForm::OnFindComponnentClass);
  TForm::ReadState(reader);
}

void TgdMainForm::OnFindComponnentClass(TReader* reader, const String& className, TComponentClass& componentClass) {
  // The cast gives null for a reader that is not a TgdReader, so overrides must expect that.
  if (FCustomControl) DoFindComponnentClass(dynamic_cast<TgdReader*>(reader), className, componentClass);
}

void TgdMainForm::DoFindComponnentClass(TgdReader*, const String&, TComponentClass&) {}

void TgdMainForm::Construct() {
  TForm::Construct();
  InitForm();
}

void TgdMainForm::InitForm() {
  Font()->SetName("新宋体");
  Font()->SetSize(9);
  Font()->SetCharset(GB2312_CHARSET);
  SetPosition(TPosition::poDesktopCenter);
}

void TgdMainForm::WndProc(TMessage& message) {
  // Both kinds of exception end here with a box, and the message counts as handled; other
  // exceptions pass on to the caller.
  try {
    TForm::WndProc(message);
  } catch (const EgdTipError& e) {
    MsgBox(e.Message());
  } catch (const EgdError& e) {
    MsgBoxError(e.Message());
  }
}

TModalResult TgdMainForm::ShowModal() {
  // Each call with a handle needs one matching call with 0, on the exception path too, or later
  // message boxes would keep this form as owner.
  gdSystem()->SetMainForm(Handle());
  TModalResult r;
  try {
    r = TForm::ShowModal();
  } catch (...) {
    gdSystem()->SetMainForm(0);
    throw;
  }
  gdSystem()->SetMainForm(0);
  return r;
}

void ugdSystemInitialize() {
  if (!gCriticalSection) gCriticalSection = new std::mutex;
  RegisterMetaClass<TgdMainForm, TForm>("TgdMainForm");
}

void ugdSystemFinalize() {
  // The object goes before the mutex, and both pointers are cleared so that a new
  // ugdSystemInitialize can start over.
  if (TgdSystem* s = ggdSystem.exchange(nullptr)) s->Free();
  delete gCriticalSection;
  gCriticalSection = nullptr;
}
