// The one system layer of the process: what the operating system was to the
// original (handle space, window procedures, the message queue, timers,
// painting, the clock, focus and capture, keyboard state, the modal driver,
// the message-box recorder). There is exactly one per process although the
// host stand-in and each plug-in carry their own copy of the framework:
//
// - The owner (the host stand-in) creates it with SysCreateOwned() and
//   publishes it through the C-linkage accessor KeloSysAccessor, exported
//   from its executable.
// - Every framework copy binds in PlatformInitialize(): it looks the
//   accessor up with dlsym(RTLD_DEFAULT) and keeps the table; when there is
//   none (unit tests), it creates a private one.
//
// The table is plain C and versioned: a copy accepts a table whose version
// is its own and whose size is at least what it knows. Fields are only ever
// appended.
//
// Guarantees of the layer:
// - Handles are 32-bit, positive and never reused in a run.
// - One FIFO queue. PostMessage refuses an invalid handle; entries whose
//   window was destroyed meanwhile are dropped when they come up.
//   SendMessage calls the window procedure at once.
// - WM_TIMER and WM_PAINT are never queued: when the queue holds nothing a
//   retrieval may take, PeekMessage makes one, due timers first (earliest
//   due first, then in the order they were set), then one paint per invalid
//   visible window (lowest handle first). Making the paint validates the
//   window, so a handler that paints nothing cannot make paints forever.
// - Two clocks. The wall clock (Now, Date: what files are named and bills
//   dated by) is the real time unless a test freezes it (SetNow). The tick
//   clock (tick counts, message times, timers, double clicks) follows the
//   wall clock until input time is made up (SysAdvanceClock: a driver's
//   waits and pauses between clicks): from then on it stands still but for
//   those moves, which never touch the wall clock. SetNow sets both.
// - No call blocks. The modal driver is asked for input; with none, the
//   layer's policy decides (the owner's answers cancel, a private layer's
//   makes the modal loop fail).
// - Every message box is recorded (owner, text, caption, flags, answer) and
//   answered by the answerer hook, or by its default button.
//
// Exceptions thrown by a window procedure pass through the layer unchanged
// (every procedure is C++ code built with the same compiler).
#pragma once

#include <cstdint>

extern "C" {

// One message as the queue holds it.
struct KeloMsg {
  uint32_t Hwnd;
  uint32_t Message;
  intptr_t WParam;
  intptr_t LParam;
  uint32_t Time;  // tick count when posted or made
};

// A window procedure: the registering framework copy's trampoline and the
// object it stands for.
typedef intptr_t (*KeloWndProc)(void* data, uint32_t hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam);

// The innermost modal form, as the modal loop describes it to the driver.
struct KeloModalForm {
  uint32_t Handle;
  const char* ClassName;  // GBK, valid during the call
  const char* Caption;    // GBK, valid during the call
  uint32_t Depth;         // 1 for the outermost modal form
  uint32_t Serial;        // new for every modal loop, so a form shown twice differs
};

// Kinds of input a driver hands to a modal loop.
enum KeloActionKind : uint32_t {
  kaNone = 0,          // nothing to do: the loop treats it as "no driver"
  kaMouseDown = 1,     // left button down at (X, Y), form client coordinates
  kaMouseUp = 2,       // left button up at (X, Y)
  kaClick = 3,         // down and up at (X, Y)
  kaClickControl = 4,  // down and up at the centre of the control named Text
  kaKeyDown = 5,       // Key with Shift (1 shift, 2 ctrl, 4 alt)
  kaKeyUp = 6,
  kaKeyPress = 7,      // down and up
  kaType = 8,          // the GBK text Text, character by character
  kaClose = 9,         // the close box of the form's window
  kaInspect = 10,      // calls Inspect(InspectData, form handle); no input
  // ---- appended in version 2 ----
  kaMouseMove = 11,    // the mouse moves to (X, Y) with the buttons held as they are
  kaRightDown = 12,    // right button down at (X, Y)
  kaRightUp = 13,      // right button up at (X, Y)
  kaRightClick = 14,   // right down and up at (X, Y)
  kaDoubleClick = 15,  // two left clicks at (X, Y) within the double-click time
  kaWheel = 16,        // wheel turned by Delta (WHEEL_DELTA per notch, positive away) at (X, Y)
  kaWait = 17,         // Key milliseconds pass: the clock moves timer by timer,
                       // messages are processed after each step
};

struct KeloInputAction {
  uint32_t Kind;
  int32_t X, Y;
  uint32_t Key;
  uint32_t Shift;
  const char* Text;  // valid until the next call of the driver
  void (*Inspect)(void* data, uint32_t formHandle);
  void* InspectData;
  int32_t Delta;  // kaWheel
};

// Fills the action for the innermost modal form; returns 0 when it has
// nothing more to do.
typedef int (*KeloModalDriverFn)(void* data, const KeloModalForm* form, KeloInputAction* action);

// One recorded message box.
struct KeloMsgBoxRecord {
  uint32_t Owner;
  const char* Text;     // GBK
  const char* Caption;  // GBK
  uint32_t Flags;       // MB_* as given: buttons, icon, default, modality
  int32_t Answer;       // ID* the box returned
};

// Chooses the answer of a box; returns 0 to leave it to the default button.
typedef int32_t (*KeloMsgBoxAnswerFn)(void* data, const KeloMsgBoxRecord* box);

// One file dialog (open or save), as shown and as answered.
struct KeloFileDlgRecord {
  uint32_t Owner;
  int32_t Save;            // 1: a save dialog
  const char* Title;       // GBK
  const char* FileName;    // the name the dialog starts with
  const char* DefaultExt;  // without the dot
  const char* Filter;      // "Text|*.txt|All|*.*"
  int32_t FilterIndex;     // 1-based
  const char* InitialDir;
  const char* Answer;      // the chosen file name; empty when cancelled
};

// Chooses a file: writes the name (GBK, terminated) into out and returns
// 1, or returns 0 to cancel.
typedef int (*KeloFileDlgAnswerFn)(void* data, const KeloFileDlgRecord* dlg, char* out, uint32_t outSize);

// One folder browser (the shell's SHBrowseForFolder), as shown and as
// answered.
struct KeloFolderDlgRecord {
  uint32_t Owner;
  const char* Title;   // GBK; empty for none
  const char* Root;    // the folder browsing starts from; empty: everything
  uint32_t Flags;      // BIF_* as given
  const char* Answer;  // the chosen folder; empty when cancelled
};

// Chooses a folder: writes its path (GBK, terminated) into out and returns
// 1, or returns 0 to cancel.
typedef int (*KeloFolderDlgAnswerFn)(void* data, const KeloFolderDlgRecord* dlg, char* out, uint32_t outSize);

// One request to the shell to act on a file (ShellExecute), as asked and as
// answered.
struct KeloShellExecRecord {
  uint32_t Owner;
  const char* Verb;        // "open"; empty for the default verb
  const char* File;        // GBK, as given (relative names are the caller's current folder's)
  const char* Parameters;
  const char* Directory;
  int32_t ShowCmd;         // SW_*
  int32_t Result;          // above 32 done, else an SE_ERR_* code
};

// Chooses the result of a shell request; returns 0 to leave the record's
// Result (the caller's own judgement) standing.
typedef int32_t (*KeloShellExecAnswerFn)(void* data, const KeloShellExecRecord* exec);

// One print job as the printer took it: its title, the pages, and the
// texts drawn on them in order, one per line.
struct KeloPrintJobRecord {
  const char* Title;  // GBK
  uint32_t Pages;
  const char* Text;   // GBK, lines separated by "\n"
  int32_t Error;      // 0 printed, else the printer's failure
};

// Decides a job's fate: returns 0 to print it, or an error code to fail it.
typedef int32_t (*KeloPrintJobAnswerFn)(void* data, const KeloPrintJobRecord* job);

// A rectangle in a window's client coordinates (Right and Bottom exclusive).
struct KeloRect {
  int32_t Left, Top, Right, Bottom;
};

// One scroll bar of a window, as SetScrollInfo/GetScrollInfo see it.
struct KeloScrollBar {
  int32_t Min, Max;
  uint32_t Page;
  int32_t Pos, TrackPos;
};

struct KeloSysTable {
  uint32_t Version;
  uint32_t Size;  // sizeof(KeloSysTable) of the creator

  // The wall clock: days since 1899-12-30 (TDateTime).
  double (*Now)(void);
  // Tests freeze both clocks there (0: both follow the real time again).
  void (*SetNow)(double dateTime);
  // The tick clock, in milliseconds.
  uint32_t (*TickCount)(void);

  // Handles: 32-bit, positive, never reused within a run.
  uint32_t (*AllocHandle)(void);

  // ---- appended: windows ----
  // Forgets the window: procedure, timers, paint, focus and capture.
  void (*DestroyHandle)(uint32_t hwnd);
  int (*IsWindow)(uint32_t hwnd);
  void (*SetWindowProc)(uint32_t hwnd, KeloWndProc proc, void* data);
  KeloWndProc (*GetWindowProc)(uint32_t hwnd, void** data);
  void (*EnableWindow)(uint32_t hwnd, int enable);
  int (*IsWindowEnabled)(uint32_t hwnd);
  void (*ShowWindow)(uint32_t hwnd, int show);
  int (*IsWindowVisible)(uint32_t hwnd);

  // ---- queue ----
  int (*PostMessage)(uint32_t hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  intptr_t (*SendMessage)(uint32_t hwnd, uint32_t msg, intptr_t wParam, intptr_t lParam);
  // hwnd 0 and first = last = 0 match everything; remove: PM_REMOVE.
  int (*PeekMessage)(KeloMsg* out, uint32_t hwnd, uint32_t first, uint32_t last, uint32_t remove);
  // Posts WM_CHAR for a WM_KEYDOWN of a key that types a character.
  int (*TranslateMessage)(const KeloMsg* msg);
  intptr_t (*DispatchMessage)(const KeloMsg* msg);
  uint32_t (*GetMessageTime)(void);

  // ---- timers and painting ----
  uint32_t (*SetTimer)(uint32_t hwnd, uint32_t id, uint32_t elapse);
  int (*KillTimer)(uint32_t hwnd, uint32_t id);
  void (*InvalidateWindow)(uint32_t hwnd);
  void (*ValidateWindow)(uint32_t hwnd);
  int (*IsWindowInvalid)(uint32_t hwnd);

  // ---- focus, capture, activation, keyboard ----
  // Sends WM_KILLFOCUS to the old window and WM_SETFOCUS to the new one;
  // returns the old focus.
  uint32_t (*SetFocus)(uint32_t hwnd);
  uint32_t (*GetFocus)(void);
  uint32_t (*SetCapture)(uint32_t hwnd);
  void (*ReleaseCapture)(void);
  uint32_t (*GetCapture)(void);
  uint32_t (*SetActiveWindow)(uint32_t hwnd);
  uint32_t (*GetActiveWindow)(void);
  void (*SetKeyState)(uint32_t vk, int down);
  int16_t (*GetKeyState)(uint32_t vk);  // negative while down

  // ---- modal driver ----
  // Installs a driver; hands back the one it replaces (to restore later).
  void (*SetModalDriver)(KeloModalDriverFn fn, void* data, KeloModalDriverFn* oldFn, void** oldData);
  // Asks the driver for the next action for the innermost modal form.
  int (*ModalNextAction)(KeloInputAction* action);
  // The modal loops' context: entered and left by every ShowModal.
  void (*ModalPush)(uint32_t handle, const char* className, const char* caption);
  void (*ModalPop)(void);
  uint32_t (*ModalDepth)(void);
  // What a modal loop does without a driver: 1 answer cancel, 0 fail.
  int (*NoDriverCancels)(void);
  void (*SetNoDriverCancels)(int cancels);

  // ---- message boxes ----
  int32_t (*MessageBox)(uint32_t owner, const char* text, const char* caption, uint32_t flags);
  void (*SetMessageBoxAnswerer)(KeloMsgBoxAnswerFn fn, void* data, KeloMsgBoxAnswerFn* oldFn, void** oldData);
  uint32_t (*MessageBoxCount)(void);
  int (*MessageBoxAt)(uint32_t index, KeloMsgBoxRecord* out);
  void (*ClearMessageBoxes)(void);

  // ---- appended in version 2: update regions ----
  // The client size bounds the update region (a null rectangle means the
  // whole client area). The UI layer tells it on every size change.
  void (*SetClientSize)(uint32_t hwnd, int32_t width, int32_t height);
  // Adds r (null: the client area) to the update region; erase marks that
  // the paint must erase the background first.
  void (*InvalidateRect)(uint32_t hwnd, const KeloRect* r, int erase);
  // Takes r (null: everything) out of the update region.
  void (*ValidateRect)(uint32_t hwnd, const KeloRect* r);
  // The bounding rectangle of the update region; 0 when it is empty.
  int (*GetUpdateRect)(uint32_t hwnd, KeloRect* out, int* erase);
  // BeginPaint's half: hands out the bounding rectangle of what is to be
  // painted now (what the made WM_PAINT took plus what was invalidated
  // since) and empties it. 0 when nothing is to be painted.
  int (*TakePaintRect)(uint32_t hwnd, KeloRect* out, int* erase);
  // ScrollWindowEx's half: moves the parts of the update region inside
  // scroll by (dx, dy), clipped to clip, and invalidates the uncovered strips
  // of scroll (with erase when asked). out: the bounding rectangle of those
  // strips.
  void (*ScrollUpdateRegion)(uint32_t hwnd, int32_t dx, int32_t dy, const KeloRect* scroll, const KeloRect* clip,
                             int erase, KeloRect* out);

  // ---- window styles and scroll bars ----
  void (*SetWindowStyle)(uint32_t hwnd, uint32_t style, uint32_t exStyle, uint32_t classStyle);
  int (*GetWindowStyle)(uint32_t hwnd, uint32_t* style, uint32_t* exStyle, uint32_t* classStyle);
  // mask: SIF_* (SIF_TRACKPOS: the input layer's thumb drag). Answers the
  // position. A bar of a window styled with it is
  // shown while its range is not empty (max - min >= page), and always with
  // SIF_DISABLENOSCROLL; a hidden one takes no room.
  int32_t (*SetScrollInfo)(uint32_t hwnd, int bar, uint32_t mask, const KeloScrollBar* info);
  int (*GetScrollInfo)(uint32_t hwnd, int bar, KeloScrollBar* out);
  // Forces a bar shown or hidden (bar SB_BOTH: both).
  void (*ShowScrollBar)(uint32_t hwnd, int bar, int show);
  int (*IsScrollBarVisible)(uint32_t hwnd, int bar);

  // ---- mouse ----
  // The cursor position in screen coordinates, as input left it.
  void (*SetCursorPos)(int32_t x, int32_t y);
  void (*GetCursorPos)(int32_t* x, int32_t* y);
  // Double clicks: answers the message a button press at a screen point
  // becomes (WM_LBUTTONDOWN or WM_LBUTTONDBLCLK, likewise for the right
  // button): a double click when the window has CS_DBLCLKS and the previous
  // press of the same button on the same window was within the double-click
  // time and distance. Records the press.
  uint32_t (*ClassifyButtonDown)(uint32_t hwnd, uint32_t msg, int32_t x, int32_t y);
  // The cursor shown (a TCursor value); answers the previous one.
  int32_t (*SetCursor)(int32_t cursor);
  int32_t (*GetCursor)(void);

  // ---- beeps and the clipboard ----
  void (*MessageBeep)(uint32_t type);
  uint32_t (*BeepCount)(void);
  uint32_t (*BeepAt)(uint32_t index);
  void (*ClearBeeps)(void);
  // Text (GBK) on the clipboard: set, and read into buf (answers the full
  // length; the text is cut to size - 1 and terminated).
  void (*SetClipboardText)(const char* text, uint32_t length);
  uint32_t (*GetClipboardText)(char* buf, uint32_t size);
  int (*HasClipboardText)(void);

  // ---- timers ----
  // Milliseconds until the next timer is due (0 when one is due now);
  // UINT32_MAX when no timer runs.
  uint32_t (*NextTimerDelay)(void);

  // ---- the window tree ----
  // The parent window (0: top-level). The focus moving to the capture
  // holder's own child windows leaves its mouse mode alone.
  void (*SetWindowParent)(uint32_t hwnd, uint32_t parent);
  uint32_t (*GetWindowParent)(uint32_t hwnd);

  // ---- appended: file dialogs ----
  // Records the dialog and asks the answerer; without one the dialog is
  // cancelled. Answers 1 with the chosen name in out, 0 for cancel.
  int (*FileDialog)(const KeloFileDlgRecord* dlg, char* out, uint32_t outSize);
  void (*SetFileDialogAnswerer)(KeloFileDlgAnswerFn fn, void* data, KeloFileDlgAnswerFn* oldFn, void** oldData);
  uint32_t (*FileDialogCount)(void);
  int (*FileDialogAt)(uint32_t index, KeloFileDlgRecord* out);
  void (*ClearFileDialogs)(void);

  // ---- appended: the folder browser and shell requests ----
  // Records the browser and asks the answerer; without one the browser is
  // cancelled. Answers 1 with the chosen folder in out, 0 for cancel.
  int (*FolderDialog)(const KeloFolderDlgRecord* dlg, char* out, uint32_t outSize);
  void (*SetFolderDialogAnswerer)(KeloFolderDlgAnswerFn fn, void* data, KeloFolderDlgAnswerFn* oldFn,
                                  void** oldData);
  uint32_t (*FolderDialogCount)(void);
  int (*FolderDialogAt)(uint32_t index, KeloFolderDlgRecord* out);
  void (*ClearFolderDialogs)(void);
  // Records the request and asks the answerer; answers the result (the
  // record's own Result when no answerer decides). Nothing is started.
  int32_t (*ShellExecute)(const KeloShellExecRecord* exec);
  void (*SetShellExecuteAnswerer)(KeloShellExecAnswerFn fn, void* data, KeloShellExecAnswerFn* oldFn,
                                  void** oldData);
  uint32_t (*ShellExecuteCount)(void);
  int (*ShellExecuteAt)(uint32_t index, KeloShellExecRecord* out);
  void (*ClearShellExecutes)(void);

  // ---- appended: the printer ----
  // Records the job and asks the answerer; answers the job's error (0: printed).
  int32_t (*PrintJob)(const KeloPrintJobRecord* job);
  void (*SetPrintJobAnswerer)(KeloPrintJobAnswerFn fn, void* data, KeloPrintJobAnswerFn* oldFn, void** oldData);
  uint32_t (*PrintJobCount)(void);
  int (*PrintJobAt)(uint32_t index, KeloPrintJobRecord* out);
  void (*ClearPrintJobs)(void);

  // ---- appended: made-up input time ----
  // Moves the tick clock (stopping it at its current value first); the
  // wall clock keeps the real time.
  void (*AdvanceTicks)(uint32_t milliseconds);
};

// Exported by the owner's executable only.
const KeloSysTable* KeloSysAccessor(void);
}

constexpr uint32_t KeloSysVersion = 2;

// The table this framework copy is bound to (binds on first use).
const KeloSysTable& Sys();
// Binds this copy: to the published owner when there is one, else to a
// private layer. Idempotent.
void SysBind();
// Creates the owned layer (host stand-in); the accessor then returns it.
// The owned layer answers cancel for a modal form without driver.
const KeloSysTable* SysCreateOwned();
// True when this copy runs on a layer owned by another copy.
bool SysIsShared();
// Forgets the bound layer and frees it when this copy made it (the last
// step of PlatformFinalize: an unloaded plug-in leaves nothing behind).
void SysUnbind();

// The wall clock, for the date helpers of the runtime (Now, Date, Time read it).
double SysNow();
// Makes milliseconds of input time pass: timers fall due and two presses
// this far apart are no double click. The wall clock is not moved.
void SysAdvanceClock(uint32_t milliseconds);

// The character a key types under the given shift state (1 shift, 2 ctrl),
// 0 when it types none; and the key and shift state that type a character
// (false for a character no key types, such as a double-byte one).
char SysKeyToChar(uint32_t vk, uint32_t shift);
bool SysCharToKey(char c, uint32_t& vk, uint32_t& shift);

// The fixed metrics of the classic Windows scheme at 96 dpi: one table for
// every framework copy (SM_* in Messages.h; 0 for an index not listed).
int GetSystemMetrics(int index);
// The double-click time in milliseconds (500) and distance (SM_CXDOUBLECLK).
uint32_t GetDoubleClickTime();
