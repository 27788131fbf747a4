// ugdSystem: the framework's process-wide system object, its message boxes,
// double-byte-aware string helpers, AutoFree, and the form base
// TgdMainForm.
//
// - TgdSystem (one per framework copy, made on first use under
//   gCriticalSection) reads gdSystem.ini beside the library (section
//   Debug, keys DebugToLog and LogMessage; missing file or key: False) and
//   keeps the stack of owner windows for MsgBox/MsgBoxError: a modal
//   TgdMainForm owns them while it is open.
// - MsgBox ("提示", information) and MsgBoxError ("错误", error) are
//   task-modal boxes through the system layer's recorder.
// - TgdMainForm turns EgdTipError and EgdError that escape its own message
//   handling into MsgBox/MsgBoxError; with CustomControl set (before its
//   construction runs) it builds itself through a TgdReader, so the class
//   look-up (DoFindComponnentClass) applies to every component its builders
//   make; without any builder it raises EResNotFound "找不到资源%s".
//   InitForm gives it the framework font (新宋体 9, GB2312) and centres it on
//   the desktop.
//
// Relies on platform/ui (forms, builders), platform/classes (TIniFile) and
// platform/os (the module's file name).
#pragma once

#include <mutex>

#include "platform/classes/IniFiles.h"
#include "platform/ui/Forms.h"

KELO_EXCEPTION(EgdException, Exception);
KELO_EXCEPTION(EgdTipError, EgdException);
KELO_EXCEPTION(EgdError, EgdException);

class TgdSystem : public TObject {
 public:
  TgdSystem();
  ~TgdSystem() override;

  const String& ConfigFileName() const { return FConfigFileName; }
  bool DebugToLog() const { return FDebugToLog; }
  bool LogMessage() const { return FLogMessage; }
  HWND MainForm() const { return FMainForm; }
  // A non-zero handle pushes the current owner and becomes current; zero
  // pops the last pushed one (0 when none is left).
  void SetMainForm(HWND handle);

 private:
  void Load();

  String FConfigFileName;
  bool FDebugToLog = false;
  bool FLogMessage = false;
  TOwned<TList> FMainFormHandleList;
  HWND FMainForm = 0;
};

extern std::mutex* gCriticalSection;
// The singleton, made on first use.
TgdSystem* gdSystem();

void MsgBox(const String& text);
void MsgBox(const char* text);
void MsgBoxError(const String& text);

// At most count bytes from the left without cutting a double-byte
// character; a character straddling the limit is left out and suffix is
// appended (unless it is character 0).
String LeftStrEx(const String& text, Integer count, AnsiChar suffix);
// The 1-based byte position of the first character equal to ch (one or two
// bytes), stepping whole characters; 0 when none.
Integer PosChar(const String& ch, const String& text);

template <class T>
void CheckFreeAndNil(T*& obj) {
  if (!obj) return;
  T* o = obj;
  obj = nullptr;
  o->Free();
}

// The folder of the library (or program) holding this code, with a
// trailing delimiter.
String GetModulePath();
// Appends the path delimiter unless the text is empty or ends in one.
String _2Path(const String& path);

class IgdAutoFreeObject : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{6F1B3C52-8E0D-4B0A-9C5E-2A7D41E0B6A1}");
  // Hands the object back and detaches it: nothing is freed then.
  virtual TObject* ReleaseRef() = 0;
  virtual TObject* Value() = 0;
};

class TgdAutoFreeObject : public TInterfacedObject, public IgdAutoFreeObject {
 public:
  explicit TgdAutoFreeObject(TObject* value) : FValue(value) {}
  ~TgdAutoFreeObject() override;
  TObject* ReleaseRef() override;
  TObject* Value() override { return FValue; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

 private:
  TObject* FValue;
};

// Frees the object when the last reference to the result goes.
ComPtr<IgdAutoFreeObject> AutoFree(TObject* obj);

// Remembers the class and the name of the component the reader makes next.
class TgdReader : public TReader {
 public:
  using TReader::TReader;
  const String& CurClassName() const { return FCurClassName; }
  const String& CurCompName() const { return FCurCompName; }

 protected:
  void ReadPrefix(const String& className, const String& name) override;

 private:
  String FCurClassName;
  String FCurCompName;
};

// Builds the components of the class named className into instance through
// a TgdReader; false when that class has no builder.
bool InternalReadComponentRes(const String& className, TComponent* instance);

class TgdMainForm : public TForm {
 public:
  using TForm::TForm;

  bool CustomControl() const { return FCustomControl; }
  void WndProc(TMessage& message) override;
  TModalResult ShowModal() override;

 protected:
  void ReadState(TReader& reader) override;
  bool InitInheritedComponent() override;
  void Construct() override;
  virtual void DoFindComponnentClass(TgdReader* reader, const String& className, TComponentClass& componentClass);
  virtual void InitForm();
  void OnFindComponnentClass(TReader* reader, const String& className, TComponentClass& componentClass);

  // Set by a descendant's constructor to build through TgdReader.
  bool FCustomControl = false;
};

void ugdSystemInitialize();
void ugdSystemFinalize();
