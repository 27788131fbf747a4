// Scripts of kelohost run: a plug-in's modal forms driven by a text, a step
// a line, through the system layer's input alone (the modal driver, the
// message-box, folder-browser and file-dialog answerers), as a user at the
// forms would drive them.
//
// A script is UTF-8. Blank lines and lines starting with "#" are skipped;
// every other line is one step, a verb and its arguments separated by
// blanks, the last argument of a text step being the rest of the line:
//
//   click NAME                the control named NAME (else captioned NAME)
//   cell GRID ROW FIELD       the cell of data row ROW (1 = first shown) in
//                             the column of field FIELD of the grid GRID;
//                             the grid's scroll bar is clicked until the
//                             row shows
//   click title GRID FIELD    the title of the column of field FIELD of
//                             the grid GRID (a tick column's title ticks
//                             or unticks every row)
//   dblclick NAME             double-clicks the control as click finds it
//   dblclick cell GRID ROW FIELD
//                             double-clicks the cell as cell finds it
//   type TEXT                 types TEXT into the focused control
//   key KEY                   presses Enter, Escape, Space, Tab, Backspace,
//                             Delete, Insert, Home, End, PageUp, PageDown,
//                             Up, Down, Left, Right, F1..F12 or a letter or
//                             digit, each with Ctrl+, Shift+ or Alt+ before
//   answer box BUTTON         the next message box is answered with OK,
//                             Cancel, Yes, No, Abort, Retry or Ignore
//   answer folder PATH        the next folder browser chooses PATH
//   cancel folder             the next folder browser is cancelled
//   answer file PATH          the next open or save dialog chooses PATH
//   cancel file               the next file dialog is cancelled
//   expect box TEXT           a message box with exactly TEXT was shown
//                             since the last expect box step
//   render FILE.png           a picture of the innermost shown form
//   close                     the close box of the innermost shown form
//   wait MS                   MS milliseconds pass (timers run)
//   wait closed               the innermost shown form must close, at most
//                             10 s of waiting
//
// Steps that act on the host rather than on a form (with or without a form
// shown; the runner hands them to its HostStep handler, which raises to
// fail the step):
//
//   sale BILLCODE|new         the retail document the plug-in sees: that
//                             bill, or an unsaved sale (id 0)
//   plug METHOD               calls the retail plug object's method and
//                             prints its answer and the values it packed
//   centre COMMAND            a text command of the insurance centre's
//                             stand-in (its rest of the line)
//   host fail NAME WHEN N     the host's next N calls of the procedure (or
//                             ExecuteSQL, OpenSql) NAME fail before or after
//                             their work (WHEN: before, after)
//   account yes|no            the host's account window answers so
//   call ENTRY                calls one of the plug-in's eleven entries
//                             (its forms take the following steps)
//
// Boxes, folders and files without an answer take the default button or
// are cancelled. Steps that need a form fail when none is shown; when the
// script ends while a form is still shown the run fails and the forms are
// cancelled; after a failed step nothing more runs and every shown form is
// cancelled. A relative path is the current folder's.
#pragma once

#include <deque>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/rtl/Object.h"
#include "platform/rtl/SysUtils.h"
#include "platform/sys/SysLayer.h"

KELO_EXCEPTION(EHostScriptError, Exception);

enum class THostStepKind {
  hsClick,
  hsClickTitle,
  hsCell,
  hsDblClick,
  hsDblClickCell,
  hsType,
  hsKey,
  hsAnswerBox,
  hsAnswerFolder,
  hsCancelFolder,
  hsAnswerFile,
  hsCancelFile,
  hsExpectBox,
  hsRender,
  hsClose,
  hsWait,
  hsWaitClosed,
  hsSale,
  hsPlug,
  hsCentre,
  hsHostFail,
  hsAccount,
  hsCall,
};

// The steps that a HostStep handler carries out.
bool IsHostStepKind(THostStepKind kind);
// The retail plug object's methods a plug step may name.
bool IsPlugStepMethod(const std::string& name);

struct THostStep {
  Integer Line = 0;        // 1-based line of the script
  std::string Source;      // the line as written (UTF-8), for messages
  THostStepKind Kind = THostStepKind::hsClick;
  String Name;             // control or grid (GBK)
  String Field;            // grid field (GBK)
  Integer Row = 0;         // 1-based data row
  uint32_t Key = 0;        // virtual key
  uint32_t Shift = 0;      // 1 Shift, 2 Ctrl, 4 Alt
  String Text;             // typed or expected text, centre command (GBK)
  int32_t Answer = 0;      // ID* of a box's button; account: 1 yes, 0 no
  uint32_t Milliseconds = 0;
  std::string Path;        // folder, file or picture (UTF-8)
};

// Parses the whole script; raises EHostScriptError "line N: ..." (GBK) for
// the first unknown verb or malformed line.
std::vector<THostStep> ParseHostScript(const std::string& utf8Text);

// Runs the steps against the modal forms that entry shows. The runner owns
// the system layer's modal driver and the box, folder and file answerers
// while it lives and hands them back afterwards.
class THostScriptRunner {
 public:
  explicit THostScriptRunner(std::vector<THostStep> steps);
  ~THostScriptRunner();
  THostScriptRunner(const THostScriptRunner&) = delete;
  THostScriptRunner& operator=(const THostScriptRunner&) = delete;

  // Calls entry (which shows the forms) and then runs what the script has
  // left that needs no form. An exception of entry propagates.
  void Run(const std::function<void()>& entry);

  bool Failed() const { return FFailed; }
  // "line N: STEP: reason" (UTF-8) of the failed step.
  const std::string& Failure() const { return FFailure; }
  // Steps done so far.
  size_t Done() const { return FPos; }
  // Modal forms that asked for input.
  size_t FormsShown() const { return FFormsShown; }

  // Carries out a host step (sale, plug, centre, host fail, account); an
  // exception fails the step with its message. Without a handler such a
  // step fails.
  std::function<void(const THostStep&)> HostStep;

  // Asked for the next step when the script has none left: shown names the
  // modal form waiting for input ("" when none is shown). False ends the
  // script. Steps given one at a time let a driver outside the process
  // decide each step from what the last one printed.
  std::function<bool(const std::string& shown, THostStep& next)> More;

 private:
  static int Next(void* data, const KeloModalForm* form, KeloInputAction* action);
  static int32_t AnswerBox(void* data, const KeloMsgBoxRecord* box);
  static int AnswerFolder(void* data, const KeloFolderDlgRecord* dlg, char* out, uint32_t outSize);
  static int AnswerFile(void* data, const KeloFileDlgRecord* dlg, char* out, uint32_t outSize);

  int NextAction(const KeloModalForm& form, KeloInputAction& action);
  // Performs a step that needs no input; false when the step needs a form
  // (form is null) or is an input step.
  bool DoQuietStep(const THostStep& step, const KeloModalForm* form);
  // Runs the host step at FPos, which it first steps past (a plug step may
  // show forms that take the following steps); false when it failed.
  bool DoHostStep();
  void Fail(const THostStep* step, const std::string& reason);
  // Whether a step is left at FPos, asking More when the script has none.
  bool HasStep(const std::string& shown);

  // A deque: answers queued by earlier steps point into it while More
  // appends.
  std::deque<THostStep> FSteps;
  size_t FPos = 0;
  bool FFailed = false;
  std::string FFailure;
  // What the step being waited on or scrolled has tried so far.
  uint32_t FWaitSerial = 0;
  uint32_t FLastSerial = 0;
  size_t FFormsShown = 0;
  uint32_t FWaitDepth = 0;
  uint32_t FWaited = 0;
  Integer FScrolls = 0;
  // Answers queued by the answer steps, taken by the next box, browser or
  // dialog (a box's answer with its step, to name it on a mismatch).
  std::deque<const THostStep*> FBoxAnswers;
  std::deque<const THostStep*> FFolderAnswers;
  std::deque<const THostStep*> FFileAnswers;
  std::string FAnswerBuf;  // GBK path handed out
  uint32_t FBoxSeen = 0;   // recorded boxes already matched by expect box

  KeloModalDriverFn FOldDriver = nullptr;
  void* FOldDriverData = nullptr;
  KeloMsgBoxAnswerFn FOldBox = nullptr;
  void* FOldBoxData = nullptr;
  KeloFolderDlgAnswerFn FOldFolder = nullptr;
  void* FOldFolderData = nullptr;
  KeloFileDlgAnswerFn FOldFile = nullptr;
  void* FOldFileData = nullptr;
};

// Paints a shown form, of this framework copy or of a plug-in's, into a
// picture of its window and writes it as a PNG file (UTF-8 path); raises
// EHostScriptError when it cannot.
void RenderShownForm(uint32_t formHandle, const std::string& fileUtf8);

class THostSession;
class THostRetailDocument;

// The host steps of a script against one session's host and plug-in (the
// insurance demo rows are added to its database first). Lines go to out:
//   sale:    "Sale BILLCODE: bill ID, type T, N lines" (the document is
//            handed to the retail plug object)
//   plug:    "plug METHOD: True|False" (or the answer's text), then one
//            "  NAME=VALUE" line per value the method packed
//   centre:  "centre COMMAND: ANSWER"
//   call:    "call ENTRY"
// Each raises to fail its step.
class THostSessionSteps {
 public:
  THostSessionSteps(THostSession& session, std::ostream& out);
  ~THostSessionSteps();
  THostSessionSteps(const THostSessionSteps&) = delete;
  THostSessionSteps& operator=(const THostSessionSteps&) = delete;

  void Run(const THostStep& step);

  // The steps given one at a time (THostScriptRunner::More), which
  // "account ask" reads its answer from.
  std::function<bool(const std::string& shown, THostStep& next)> More;

 private:
  void Sale(const String& code);
  void Plug(const std::string& method);
  void Centre(const String& command);

  THostSession& FSession;
  std::ostream& FOut;
  ComPtr<THostRetailDocument> FDocument;
  void* FCentre = nullptr;  // libYbCentre.so, loaded on the first centre step
  bool FAccountAnswer = true;
  std::function<bool()> FAccountAsk;
};
