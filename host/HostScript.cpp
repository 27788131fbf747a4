// The script of kelohost run: parsing, and the steps as the modal driver's
// input.
//
// The forms a script drives belong to the plug-in's framework copy. The
// driver finds them through the system layer (a window's procedure data is
// its control) and reads their layout with this copy's code, which shares
// their classes' layout; it acts on them only through input actions that
// the form's own copy performs.
#include "host/HostScript.h"

#include <cctype>
#include <sstream>

#include "grids/uvqDbGrids.h"
#include "host/HostInsurance.h"
#include "host/HostSession.h"
#include "platform/db/Packets.h"
#include "platform/os/Library.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"
#include "platform/sys/Messages.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Raster.h"
#include "platform/ui/Windows.h"

namespace {

// ---- parsing ----------------------------------------------------------------

std::string TrimBlanks(const std::string& s) {
  // Carriage returns count as blanks, so a script with CR LF line ends parses like one with LF
  // alone. A text of nothing but blanks comes back empty.
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The first blank-separated word of text, taken off it.
std::string TakeWord(std::string& text) {
  // An empty text gives an empty word instead of an error, so a missing argument shows up as an
  // empty string that the caller tests. From "grid1  3 name" the word is "grid1" and "3 name" is
  // left, with the blanks between them gone.
  text = TrimBlanks(text);
  size_t e = text.find_first_of(" \t");
  std::string w = text.substr(0, e);
  text = e == std::string::npos ? std::string() : TrimBlanks(text.substr(e));
  return w;
}

// Folds byte by byte. The cast is needed because tolower is undefined for negative values, which
// bytes of UTF-8 text become where char is signed.
std::string Lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Accepts plain decimal digits alone, so a sign, a point or a blank is refused. Nine digits at the
// most keep the value below 2^32 and stoul from throwing. A number above the limit is still
// written to out, so out means something only when the result is true.
bool ParseCount(const std::string& s, uint32_t limit, uint32_t& out) {
  if (s.empty() || s.size() > 9) return false;
  for (char c : s)
    if (c < '0' || c > '9') return false;
  out = uint32_t(std::stoul(s));
  return out <= limit;
}

// Names are kept in lower case because ParseKey compares them with lowered text; an entry with a
// capital would not be found.
struct TNamedKey {
  const char* Name;
  uint32_t Vk;
};
constexpr TNamedKey kKeys[] = {
    {"enter", VK_RETURN},   {"escape", VK_ESCAPE}, {"esc", VK_ESCAPE},    {"space", VK_SPACE},
    {"tab", VK_TAB},        {"backspace", VK_BACK}, {"delete", VK_DELETE}, {"insert", VK_INSERT},
    {"home", VK_HOME},      {"end", VK_END},       {"pageup", VK_PRIOR},  {"pagedown", VK_NEXT},
    {"up", VK_UP},          {"down", VK_DOWN},     {"left", VK_LEFT},     {"right", VK_RIGHT},
};

// Takes modifiers off the front in whatever order they come, then looks up what is left. The shift
// bits are 1 for Shift, 2 for Ctrl and 4 for Alt, so "Ctrl+Shift+F5" gives shift 3 and VK_F5. On
// failure vk stays as it was, while shift has already been written.
bool ParseKey(std::string text, uint32_t& vk, uint32_t& shift) {
  shift = 0;
  for (;;) {
    // Lowered afresh in each round because text has lost a prefix; the prefix is matched in the
    // lowered copy and cut from text, which works because lowering keeps the length.
    std::string l = Lower(text);
    if (l.rfind("ctrl+", 0) == 0) shift |= 2, text = text.substr(5);
    else if (l.rfind("shift+", 0) == 0) shift |= 1, text = text.substr(6);
    else if (l.rfind("alt+", 0) == 0) shift |= 4, text = text.substr(4);
    else break;
  }
  std::string l = Lower(text);
  for (const TNamedKey& k : kKeys)
    if (l == k.Name) return vk = k.Vk, true;
  // The length test leaves a lone "f" to the letter case below. "f12" gives VK_F1 + 11, while "f0"
  // and "f13" fall through and are refused.
  if (l.size() >= 2 && l[0] == 'f') {
    uint32_t n = 0;
    if (ParseCount(l.substr(1), 12, n) && n >= 1) return vk = VK_F1 + n - 1, true;
  }
  // The virtual key codes of letters and digits equal their upper case ASCII codes, so no table is
  // needed: "a" gives 65.
  if (l.size() == 1 && std::isalnum(static_cast<unsigned char>(l[0])))
    return vk = uint32_t(std::toupper(static_cast<unsigned char>(l[0]))), true;
  return false;
}

struct TNamedButton {
  const char* Name;
  int32_t Id;
};
constexpr TNamedButton kButtons[] = {{"ok", IDOK},       {"cancel", IDCANCEL}, {"abort", IDABORT}, {"retry", IDRETRY},
                                     {"ignore", IDIGNORE}, {"yes", IDYES},       {"no", IDNO}};

// Indexed by the button id itself, which runs from IDOK = 1 to IDNO = 7, so the order of the names
// must follow the ids. Other values, 0 included, give "?".
const char* ButtonName(int32_t id) {
  static const char* const names[] = {"?", "OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
  return id >= 1 && id <= 7 ? names[id] : "?";
}

// Whether a box of these flags has the button.
bool BoxHasButton(uint32_t flags, int32_t id) {
  // The mask drops the icon and default button flags, leaving the button set. MB_OK is 0, so a box
  // without type flags counts as one with OK alone.
  switch (flags & MB_TYPEMASK) {
    case MB_OK: return id == IDOK;
    case MB_OKCANCEL: return id == IDOK || id == IDCANCEL;
    case MB_ABORTRETRYIGNORE: return id == IDABORT || id == IDRETRY || id == IDIGNORE;
    case MB_YESNOCANCEL: return id == IDYES || id == IDNO || id == IDCANCEL;
    case MB_YESNO: return id == IDYES || id == IDNO;
    case MB_RETRYCANCEL: return id == IDRETRY || id == IDCANCEL;
    default: return false;
  }
}

// Turns one script line into a step or throws EHostScriptError. The words are taken off rest from
// the left while Source keeps the trimmed line for messages. Verbs are matched without regard to
// case; names and texts are converted from the script's UTF-8 to GBK, the encoding they are later
// compared in.
THostStep ParseLine(const std::string& line, Integer lineNo) {
  THostStep s;
  s.Line = lineNo;
  s.Source = TrimBlanks(line);
  std::string rest = s.Source;
  const std::string verb = Lower(TakeWord(rest));
  // Builds the exception without throwing it, so that the throw stands at the place of the error.
  // The message is GBK because the code that catches such exceptions converts Message() back to
  // UTF-8.
  auto bad = [&](const std::string& why) -> EHostScriptError {
    return EHostScriptError(UTF8ToGBK("line " + std::to_string(lineNo) + ": " + why + ": " + s.Source));
  };
  auto needText = [&](const char* what) {
    if (rest.empty()) throw bad(std::string("expected ") + what);
  };
  auto noMore = [&] {
    if (!rest.empty()) throw bad("unexpected \"" + rest + "\"");
  };
  // The word "title" selects this form only when something follows it; "click title" alone goes to
  // the next branch and clicks a control named "title". A caption that begins with the word title
  // and has more words is therefore read as a grid step.
  if (verb == "click" && Lower(rest.substr(0, rest.find_first_of(" \t"))) == "title" &&
      rest.find_first_of(" \t") != std::string::npos) {
    TakeWord(rest);
    s.Kind = THostStepKind::hsClickTitle;
    std::string grid = TakeWord(rest), field = TakeWord(rest);
    // Testing the last word is enough: TakeWord gives empty words once the text is used up, so a
    // missing grid name leaves the field empty too.
    if (field.empty()) throw bad("expected click title GRID FIELD");
    noMore();
    s.Name = UTF8ToGBK(grid);
    s.Field = UTF8ToGBK(field);
  } else if (verb == "click") {
    s.Kind = THostStepKind::hsClick;
    needText("a control name");
    // The whole rest is the name, so a caption with blanks in it needs no quotes.
    s.Name = UTF8ToGBK(rest);
  } else if (verb == "dblclick" && Lower(rest.substr(0, rest.find_first_of(" \t"))) == "cell" &&
             rest.find_first_of(" \t") != std::string::npos) {
    TakeWord(rest);
    s.Kind = THostStepKind::hsDblClickCell;
    std::string grid = TakeWord(rest), row = TakeWord(rest), field = TakeWord(rest);
    uint32_t r = 0;
    if (field.empty()) throw bad("expected dblclick cell GRID ROW FIELD");
    // Rows are counted from 1 in scripts, so 0 is refused here; NextAction subtracts the 1 when it
    // works out the grid row.
    if (!ParseCount(row, 10000000, r) || r == 0) throw bad("the row \"" + row + "\" is not a row number (1 is the first)");
    noMore();
    s.Name = UTF8ToGBK(grid);
    s.Row = Integer(r);
    s.Field = UTF8ToGBK(field);
  } else if (verb == "dblclick") {
    s.Kind = THostStepKind::hsDblClick;
    needText("a control name");
    s.Name = UTF8ToGBK(rest);
  } else if (verb == "cell") {
    s.Kind = THostStepKind::hsCell;
    std::string grid = TakeWord(rest), row = TakeWord(rest), field = TakeWord(rest);
    uint32_t r = 0;
    if (field.empty()) throw bad("expected GRID ROW FIELD");
    if (!ParseCount(row, 10000000, r) || r == 0) throw bad("the row \"" + row + "\" is not a row number (1 is the first)");
    noMore();
    s.Name = UTF8ToGBK(grid);
    s.Row = Integer(r);
    s.Field = UTF8ToGBK(field);
  } else if (verb == "type") {
    s.Kind = THostStepKind::hsType;
    needText("a text");
    // The text as written after one blank, inner and trailing blanks kept.
    size_t at = line.find_first_not_of(" \t");
    // Works on the raw line, since rest has lost its outer blanks. needText has made sure a word
    // follows the verb, so a blank is found here. Just that one blank is dropped: "type", two
    // blanks and "ab" types a blank and then "ab".
    at = line.find_first_of(" \t", at);
    std::string text = line.substr(at + 1);
    if (!text.empty() && text.back() == '\r') text.pop_back();
    s.Text = UTF8ToGBKPerCharacter(text);
  } else if (verb == "key") {
    s.Kind = THostStepKind::hsKey;
    std::string key = TakeWord(rest);
    noMore();
    if (!ParseKey(key, s.Key, s.Shift)) throw bad("unknown key \"" + key + "\"");
  } else if (verb == "answer" || verb == "cancel") {
    std::string what = Lower(TakeWord(rest));
    if (verb == "cancel") {
      // "cancel" takes nothing after folder or file, unlike "answer", whose remaining words are a
      // button or a path.
      noMore();
      if (what == "folder") s.Kind = THostStepKind::hsCancelFolder;
      else if (what == "file") s.Kind = THostStepKind::hsCancelFile;
      else throw bad("expected cancel folder or cancel file");
    } else if (what == "box") {
      s.Kind = THostStepKind::hsAnswerBox;
      std::string button = Lower(TakeWord(rest));
      noMore();
      for (const TNamedButton& b : kButtons)
        if (button == b.Name) s.Answer = b.Id;
      // Relies on Answer being 0 until a name matches, which works because button ids start at 1.
      if (!s.Answer) throw bad("unknown button \"" + button + "\" (OK, Cancel, Yes, No, Abort, Retry, Ignore)");
    } else if (what == "folder" || what == "file") {
      s.Kind = what == "folder" ? THostStepKind::hsAnswerFolder : THostStepKind::hsAnswerFile;
      needText("a path");
      // Stays UTF-8 here; AnswerFolder and AnswerFile convert it when a dialog asks, where its
      // length in GBK bytes is checked.
      s.Path = rest;
    } else {
      throw bad("expected answer box, answer folder or answer file");
    }
  } else if (verb == "expect") {
    if (Lower(TakeWord(rest)) != "box") throw bad("expected expect box TEXT");
    s.Kind = THostStepKind::hsExpectBox;
    needText("the box's text");
    s.Text = UTF8ToGBKPerCharacter(rest);
  } else if (verb == "render") {
    s.Kind = THostStepKind::hsRender;
    needText("a picture file");
    // Five characters are the least, so ".png" alone is refused. Lowering keeps the length, which
    // makes rest.size() - 4 the right place in the lowered copy as well.
    if (Lower(rest).size() < 5 || Lower(rest).substr(rest.size() - 4) != ".png") throw bad("the picture's name must end in .png");
    s.Path = rest;
  } else if (verb == "close") {
    s.Kind = THostStepKind::hsClose;
    noMore();
  } else if (verb == "wait") {
    std::string what = TakeWord(rest);
    noMore();
    if (Lower(what) == "closed") {
      s.Kind = THostStepKind::hsWaitClosed;
    } else {
      s.Kind = THostStepKind::hsWait;
      // From 0 up to an hour of 3600000 ms. A bare "wait" comes here with an empty word, which
      // ParseCount refuses.
      if (!ParseCount(what, 3600000, s.Milliseconds)) throw bad("expected wait closed or wait MILLISECONDS");
    }
  } else if (verb == "sale") {
    s.Kind = THostStepKind::hsSale;
    needText("a bill number or new");
    s.Name = UTF8ToGBK(TakeWord(rest));
    if (s.Name == "new" && Lower(rest) == "insured") s.Name += " " + TakeWord(rest);
    noMore();
  } else if (verb == "plug") {
    s.Kind = THostStepKind::hsPlug;
    const std::string method = TakeWord(rest);
    noMore();
    // Refused while the line is parsed, so a misspelt method is reported before the step is
    // carried out. The comparison respects case, unlike that of the verbs.
    if (!IsPlugStepMethod(method)) throw bad("unknown retail plug method \"" + method + "\"");
    s.Name = method;
  } else if (verb == "centre") {
    s.Kind = THostStepKind::hsCentre;
    needText("a centre command");
    s.Text = UTF8ToGBK(rest);
  } else if (verb == "host") {
    if (Lower(TakeWord(rest)) != "fail") throw bad("expected host fail NAME WHEN N");
    s.Kind = THostStepKind::hsHostFail;
    const std::string name = TakeWord(rest), when = Lower(TakeWord(rest)), count = TakeWord(rest);
    noMore();
    uint32_t n = 0;
    if (name.empty() || (when != "before" && when != "after" && when != "kill") || !ParseCount(count, 1000000, n))
      throw bad("expected host fail NAME before|after|kill N");
    // The step has no fields of its own for this: Name holds what is to fail, Field the moment
    // ("before", "after" or "kill") and Row the count. THostSessionSteps::Run reads them back the
    // same way, so both places must change together.
    s.Name = UTF8ToGBK(name);
    s.Field = when;
    s.Row = Integer(n);
  } else if (verb == "call") {
    s.Kind = THostStepKind::hsCall;
    const std::string entry = TakeWord(rest);
    noMore();
    if (entry.empty()) throw bad("expected call ENTRY");
    s.Name = entry;
  } else if (verb == "account") {
    s.Kind = THostStepKind::hsAccount;
    const std::string answer = Lower(TakeWord(rest));
    noMore();
    if (answer != "yes" && answer != "no" && answer != "ask") throw bad("expected account yes, no or ask");
    // 0 is no, 1 is yes and 2 is ask; Run in THostSessionSteps tests for these values.
    s.Answer = answer == "yes" ? 1 : answer == "ask" ? 2 : 0;
  } else {
    throw bad("unknown step \"" + verb + "\"");
  }
  return s;
}

// ---- the forms shown ----------------------------------------------------------

// The control behind a window of any framework copy.
TWinControl* ControlOfWindow(uint32_t handle) {
  // Gives null for handle 0, for a window without a procedure and for one without procedure data.
  // The cast itself checks nothing; it relies on the data being the address of a TWinControl.
  void* data = nullptr;
  if (!handle || !Sys().GetWindowProc(handle, &data) || !data) return nullptr;
  return static_cast<TWinControl*>(data);
}

// A null control passes through dynamic_cast as null, so one test by the caller covers both no
// window and a window that is not a form.
TCustomForm* FormOfWindow(uint32_t handle) { return dynamic_cast<TCustomForm*>(ControlOfWindow(handle)); }

// Drops the mark and keeps the character after it: "&Save" becomes "Save" and "A && B" becomes "A
// & B". A single mark at the very end has nothing to underline and stays.
String WithoutAccelerators(const String& caption) {
  String r;
  for (size_t i = 0; i < caption.size(); ++i) {
    if (caption[i] == '&' && i + 1 < caption.size()) ++i;
    r += caption[i];
  }
  return r;
}

// A shown control below w whose caption is text (with or without its
// accelerator marks), depth first.
TControl* FindCaptioned(TWinControl* w, const String& text) {
  // A hidden control is skipped with its whole subtree. A container is compared before its
  // children, so it wins over a child with the same caption; among several matches the first in
  // control order is taken.
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    TControl* c = w->Controls(i);
    if (!c->Visible()) continue;
    if (c->Caption() == text || WithoutAccelerators(c->Caption()) == text) return c;
    if (auto* inner = dynamic_cast<TWinControl*>(c))
      if (TControl* found = FindCaptioned(inner, text)) return found;
  }
  return nullptr;
}

// The control a click step names: the form's component of that name, else
// a control of its window tree (a radio group's items included) with that
// caption.
TControl* FindNamedControl(TCustomForm* form, const String& name) {
  // A component name wins over a caption. When the component of that name is no control, such as a
  // menu or timer, the cast gives null and the search goes on by caption.
  if (auto* c = dynamic_cast<TControl*>(form->FindComponent(name))) return c;
  return FindCaptioned(form, name);
}

// A control takes input only when its parents are enabled too, so the walk goes up to the top.
// Null gives true, so the caller has to rule out a missing control first.
bool EnabledChain(const TControl* c) {
  for (; c; c = c->Parent())
    if (!c->Enabled()) return false;
  return true;
}

// The grid and the column of a cell or title step on the shown form; the
// reason when there is none to click.
std::string FindGridColumn(const THostStep& s, uint32_t formHandle, const std::string& formName,
                           TgaCustomDBGrid*& grid, TgaColumn*& column) {
  // An empty result means success, and grid and column may be used only then. On failure they can
  // be null, or the grid can be set while the column is not.
  TCustomForm* f = FormOfWindow(formHandle);
  grid = f ? dynamic_cast<TgaCustomDBGrid*>(f->FindComponent(s.Name)) : nullptr;
  const std::string gridName = GBKToUTF8(s.Name);
  if (!grid) return "no grid named \"" + gridName + "\" on " + formName;
  if (!grid->Showing()) return "the grid \"" + gridName + "\" is not shown";
  column = grid->FindColumnByFieldName(s.Field);
  if (!column || !column->GetVisible())
    return "the grid \"" + gridName + "\" shows no column of field \"" + GBKToUTF8(s.Field) + "\"";
  return std::string();
}

// Both are in milliseconds: a "wait closed" hands out slices of 100 until 10000 is reached, that
// is 100 waits, before it fails.
constexpr uint32_t kWaitSlice = 100, kWaitLimit = 10000;
// The most scroll bar clicks spent on bringing one row into view. It ends the step when the grid
// no longer moves, which would otherwise go on clicking without end.
constexpr Integer kScrollLimit = 2000;

}  // namespace

// Separates the steps carried out by the HostStep callback from those that act on a shown form or
// prepare an answer. Run and NextAction both branch on it; a new host kind left out here would
// reach DoQuietStep, which refuses it.
bool IsHostStepKind(THostStepKind kind) {
  switch (kind) {
    case THostStepKind::hsSale:
    case THostStepKind::hsPlug:
    case THostStepKind::hsCentre:
    case THostStepKind::hsHostFail:
    case THostStepKind::hsAccount:
    case THostStepKind::hsCall: return true;
    default: return false;
  }
}

// This list and the chain of comparisons in THostSessionSteps::Plug must hold the same names: one
// missing here is refused by the parser, and one missing there throws when the step runs.
bool IsPlugStepMethod(const std::string& name) {
  static const char* const methods[] = {
      "GetSBCard", "ShowSBCard", "ClearCardInfo", "ssEvaluateBalance", "ssBalance", "ssClearEvaluateBalance",
      "ssClearCloseMulAccount", "CanelBalance", "CheckCanUseSS", "ssNeedEvaluateBalance", "IsNeedReadCard",
      "IsNeedPtypDZ", "ssPtypeDz", "ssPrintItems", "IsNeedRetailBack", "ssBalaInfo", "ssInit", "ssFree",
      "ssConfig", "GetConfigPostCode"};
  for (const char* m : methods)
    if (name == m) return true;
  return false;
}

// Blank lines and lines starting with # give no step but still count, so the numbers in messages
// are those of the file. The first bad line throws, and no steps are returned then.
std::vector<THostStep> ParseHostScript(const std::string& utf8Text) {
  std::vector<THostStep> steps;
  std::istringstream in(utf8Text);
  std::string line;
  Integer n = 0;
  while (std::getline(in, line)) {
    ++n;
    std::string t = TrimBlanks(line);
    if (t.empty() || t[0] == '#') continue;
    // The untrimmed line goes in because a "type" step keeps its trailing blanks.
    steps.push_back(ParseLine(line, n));
  }
  return steps;
}

// ---- the runner ---------------------------------------------------------------

THostScriptRunner::THostScriptRunner(std::vector<THostStep> steps) : FSteps(steps.begin(), steps.end()) {
  // Puts this object behind the system layer's hooks and saves what was there. The hooks get the
  // address of this object, so it must not move and must stay alive for as long as they are set.
  const KeloSysTable& sys = Sys();
  // Boxes shown before the script started are left out of what "expect box" can match.
  FBoxSeen = sys.MessageBoxCount();
  sys.SetModalDriver(&THostScriptRunner::Next, this, &FOldDriver, &FOldDriverData);
  sys.SetMessageBoxAnswerer(&THostScriptRunner::AnswerBox, this, &FOldBox, &FOldBoxData);
  sys.SetFolderDialogAnswerer(&THostScriptRunner::AnswerFolder, this, &FOldFolder, &FOldFolderData);
  sys.SetFileDialogAnswerer(&THostScriptRunner::AnswerFile, this, &FOldFile, &FOldFileData);
}

// Puts the saved hooks back; the null arguments drop the ones replaced, which are this object's
// own. Runners that are nested must go in reverse order of creation, or an older hook would
// replace a newer one that is still in use.
THostScriptRunner::~THostScriptRunner() {
  const KeloSysTable& sys = Sys();
  sys.SetModalDriver(FOldDriver, FOldDriverData, nullptr, nullptr);
  sys.SetMessageBoxAnswerer(FOldBox, FOldBoxData, nullptr, nullptr);
  sys.SetFolderDialogAnswerer(FOldFolder, FOldFolderData, nullptr, nullptr);
  sys.SetFileDialogAnswerer(FOldFile, FOldFileData, nullptr, nullptr);
}

void THostScriptRunner::Fail(const THostStep* step, const std::string& reason) {
  if (FFailed) return;
  FFailed = true;
  FFailure = step ? "line " + std::to_string(step->Line) + ": " + step->Source + ": " + reason : reason;
}

// Makes sure FSteps[FPos] exists, asking More for one further step once the list is used up. It
// does not advance FPos. The text shown tells More what is on the screen, and is empty when no
// form is.
bool THostScriptRunner::HasStep(const std::string& shown) {
  if (FPos < FSteps.size()) return true;
  if (!More || FFailed) return false;
  THostStep next;
  if (!More(shown, next)) return false;
  FSteps.push_back(std::move(next));
  return true;
}

// While the entry runs, the forms it shows take steps through Next. Steps still left when it
// returns are then worked off here.
void THostScriptRunner::Run(const std::function<void()>& entry) {
  entry();
  if (FFailed) return;
  // What is left runs with no form shown; a host step may show forms that
  // take the steps after it.
  while (!FFailed && HasStep("")) {
    // FPos still points at this step because DoHostStep advances it; the other kinds are passed by
    // the increment below.
    const THostStep& s = FSteps[FPos];
    if (IsHostStepKind(s.Kind)) {
      DoHostStep();
      continue;
    }
    ++FPos;
    if (s.Kind == THostStepKind::hsWaitClosed) continue;  // nothing is shown any more
    // Without a form DoQuietStep refuses clicks, keys, waits and pictures, which gives this
    // reason. The queued answers and "expect box" still work here.
    if (!DoQuietStep(s, nullptr) && !FFailed) Fail(&s, "no form is shown (the entry has returned)");
  }
  // Answers nobody asked for are a script that went another way.
  if (!FFailed && !FBoxAnswers.empty())
    Fail(FBoxAnswers.front(), "no message box came to take this answer");
  if (!FFailed && !FFolderAnswers.empty())
    Fail(FFolderAnswers.front(), "no folder browser came to take this answer");
  if (!FFailed && !FFileAnswers.empty()) Fail(FFileAnswers.front(), "no file dialog came to take this answer");
}

bool THostScriptRunner::DoHostStep() {
  // FPos moves on before the step is carried out. The callback can show a form whose input comes
  // from NextAction while this call is still running; with FPos unmoved it would find the same
  // host step and start it again.
  const THostStep& s = FSteps[FPos++];
  if (!HostStep) {
    Fail(&s, "this run carries out no host steps");
    return false;
  }
  try {
    HostStep(s);
  } catch (const Exception& e) {
    Fail(&s, GBKToUTF8(e.Message()));
  } catch (const std::exception& e) {
    Fail(&s, e.what());
  }
  // Asks for the run's state rather than the callback's result, since a step taken by a form shown
  // inside the callback may have failed as well.
  return !FFailed;
}

// Handles the steps that send no input to a form. False means either that the step failed or that
// it is of another kind. FPos is left to the caller: Run advances it before the call, NextAction
// after it.
bool THostScriptRunner::DoQuietStep(const THostStep& s, const KeloModalForm* form) {
  switch (s.Kind) {
    // The queues hold addresses of elements of FSteps, so those elements must keep their place
    // when HasStep appends more. Answers are used in the order of the script.
    case THostStepKind::hsAnswerBox: FBoxAnswers.push_back(&s); return true;
    case THostStepKind::hsAnswerFolder:
    case THostStepKind::hsCancelFolder: FFolderAnswers.push_back(&s); return true;
    case THostStepKind::hsAnswerFile:
    case THostStepKind::hsCancelFile: FFileAnswers.push_back(&s); return true;
    case THostStepKind::hsExpectBox: {
      const KeloSysTable& sys = Sys();
      std::string shown;
      // Looks through the boxes from FBoxSeen on and moves it past the match, so a box is matched
      // once and those before it are given up. With boxes A, B and C from 0 on, expecting B sets
      // FBoxSeen to 2; expecting A after that fails.
      for (uint32_t i = FBoxSeen, n = sys.MessageBoxCount(); i < n; ++i) {
        KeloMsgBoxRecord b;
        if (!sys.MessageBoxAt(i, &b)) continue;
        if (s.Text == b.Text) {
          FBoxSeen = i + 1;
          return true;
        }
        // Gathers the texts that did not match, so the failure message lists what was shown
        // instead.
        shown += (shown.empty() ? "" : " | ") + GBKToUTF8(b.Text);
      }
      Fail(&s, shown.empty() ? "no message box was shown" : "the boxes shown were: " + shown);
      return false;
    }
    case THostStepKind::hsRender:
      // A picture needs a shown form; false without a reason lets Run report that there is none.
      if (!form) return false;
      try {
        RenderShownForm(form->Handle, s.Path);
      } catch (const Exception& e) {
        Fail(&s, GBKToUTF8(e.Message()));
      }
      return !FFailed;
    default: return false;
  }
}

// The entry point for the system layer. Exceptions stop here and become the run's failure, so none
// passes through the layer's own calling code. FPos may already be past the last step, in which
// case the failure names no step.
int THostScriptRunner::Next(void* data, const KeloModalForm* form, KeloInputAction* action) {
  auto* self = static_cast<THostScriptRunner*>(data);
  try {
    return self->NextAction(*form, *action);
  } catch (const Exception& e) {
    self->Fail(self->FPos < self->FSteps.size() ? &self->FSteps[self->FPos] : nullptr, GBKToUTF8(e.Message()));
  } catch (const std::exception& e) {
    self->Fail(self->FPos < self->FSteps.size() ? &self->FSteps[self->FPos] : nullptr, e.what());
  }
  return 0;
}

// Goes through the steps until one yields input for the form, fills a and returns 1; 0 means no
// input is given. Answers, expectations, pictures and host steps are worked off inside the loop on
// the way.
int THostScriptRunner::NextAction(const KeloModalForm& form, KeloInputAction& a) {
  if (form.Serial != FLastSerial) {
    // Serials only grow: a higher one is a form shown anew.
    if (form.Serial > FLastSerial) ++FFormsShown;
    // The highest serial is kept rather than the latest one, so returning to a lower form is not
    // counted again: serials 1, 2, 1 count two forms.
    FLastSerial = std::max(FLastSerial, form.Serial);
  }
  // A failed run gives no more input: the layer cancels every shown form.
  if (FFailed) return 0;
  const std::string formName = std::string(GBKToUTF8(form.ClassName)) + " \"" + GBKToUTF8(form.Caption) + "\"";
  for (;;) {
    if (!HasStep(formName)) {
      Fail(nullptr, "the script ended while " + formName + " is still shown");
      return 0;
    }
    THostStep& s = FSteps[FPos];
    // Clears what an earlier pass may have set, so that fields not used by this kind of action
    // hold no leftovers.
    a = KeloInputAction{};
    switch (s.Kind) {
      case THostStepKind::hsWaitClosed:
        // A FWaitSerial of 0 means no wait is under way. The first pass notes which form is
        // awaited and how deep it lies; FPos stays on the step until a form with another serial
        // asks for input.
        if (FWaitSerial == 0) {
          FWaitSerial = form.Serial;
          FWaitDepth = form.Depth;
          FWaited = 0;
        } else if (form.Serial != FWaitSerial) {
          // A deeper form lies on top of the awaited one, which has therefore not closed. The same
          // or a smaller depth means it has gone.
          if (form.Depth > FWaitDepth) {
            Fail(&s, formName + " opened while waiting for the form below it to close");
            return 0;
          }
          // The awaited form closed; this one goes on with the next step.
          FWaitSerial = 0;
          ++FPos;
          continue;
        }
        if (FWaited >= kWaitLimit) {
          Fail(&s, formName + " is still shown after " + std::to_string(kWaitLimit / 1000) + " s");
          return 0;
        }
        // Counts the time asked for, not time measured, so the limit is reached after a fixed
        // number of slices however fast the run is.
        FWaited += kWaitSlice;
        a.Kind = kaWait;
        a.Key = kWaitSlice;
        return 1;
      case THostStepKind::hsWait:
        ++FPos;
        a.Kind = kaWait;
        a.Key = s.Milliseconds;
        return 1;
      case THostStepKind::hsClose:
        ++FPos;
        a.Kind = kaClose;
        return 1;
      case THostStepKind::hsType:
        // The step counts as done when its action is handed out. Left where it is, the next call
        // would send the same input once more.
        ++FPos;
        a.Kind = kaType;
        // Points into the step kept in FSteps, not at a local copy, so the text is still there
        // when the layer reads it after this call has returned.
        a.Text = s.Text.c_str();
        return 1;
      case THostStepKind::hsKey:
        ++FPos;
        a.Kind = kaKeyPress;
        a.Key = s.Key;
        a.Shift = s.Shift;
        return 1;
      case THostStepKind::hsClick:
      case THostStepKind::hsDblClick: {
        TCustomForm* f = FormOfWindow(form.Handle);
        if (!f) {
          Fail(&s, "the shown window " + formName + " is no form");
          return 0;
        }
        TControl* c = FindNamedControl(f, s.Name);
        // A component can belong to this form and yet sit on another one; its position would then
        // mean nothing in this form's coordinates.
        if (!c || GetParentForm(c) != f) {
          Fail(&s, "no control named \"" + GBKToUTF8(s.Name) + "\" on " + formName);
          return 0;
        }
        // Input goes to a position, not to a control, so a hidden or disabled control has to be
        // refused here; the click would otherwise reach whatever lies at that place, or nothing.
        if (!c->Showing()) {
          Fail(&s, "\"" + GBKToUTF8(s.Name) + "\" is not shown");
          return 0;
        }
        if (!EnabledChain(c)) {
          Fail(&s, "\"" + GBKToUTF8(s.Name) + "\" is disabled");
          return 0;
        }
        ++FPos;
        // Clicks apart in time: two are never a double click.
        SysAdvanceClock(1000);
        TPoint o = c->ClientOriginInForm();
        a.Kind = s.Kind == THostStepKind::hsDblClick ? kaDoubleClick : kaClick;
        // Aims at the middle of the client area in form coordinates: an origin of 40 and a width
        // of 75 give 40 + 37 = 77.
        a.X = o.X + c->ClientWidth() / 2;
        a.Y = o.Y + c->ClientHeight() / 2;
        return 1;
      }
      case THostStepKind::hsClickTitle: {
        TgaCustomDBGrid* grid = nullptr;
        TgaColumn* column = nullptr;
        if (const std::string why = FindGridColumn(s, form.Handle, formName, grid, column); !why.empty()) {
          Fail(&s, why);
          return 0;
        }
        // The column's own title: the title row next to the data, where a
        // column under a band header shows its caption.
        TRect r = grid->CellRect(grid->DataToRawColumn(column->Index()), grid->TitleOffset() - 1);
        TPoint p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        // The middle of the cell must lie inside the grid's client area for the click to reach it.
        // Columns are not scrolled into view, unlike the rows of a cell step.
        if (r.IsEmpty() || p.X < 0 || p.X >= grid->ClientWidth()) {
          Fail(&s, "the column of field \"" + GBKToUTF8(s.Field) + "\" is scrolled out of \"" + GBKToUTF8(s.Name) +
                       "\"");
          return 0;
        }
        ++FPos;
        SysAdvanceClock(1000);
        TPoint o = grid->ClientOriginInForm();
        a.Kind = kaClick;
        a.X = o.X + p.X;
        a.Y = o.Y + p.Y;
        return 1;
      }
      case THostStepKind::hsCell:
      case THostStepKind::hsDblClickCell: {
        TgaCustomDBGrid* grid = nullptr;
        TgaColumn* column = nullptr;
        if (const std::string why = FindGridColumn(s, form.Handle, formName, grid, column); !why.empty()) {
          Fail(&s, why);
          return 0;
        }
        const std::string gridName = GBKToUTF8(s.Name);
        Integer rows = grid->DataRowCount();
        if (s.Row > rows) {
          Fail(&s, "the grid \"" + gridName + "\" shows " + std::to_string(rows) + " rows");
          return 0;
        }
        // Counts from 0 like the grid's top row. The raw row adds the title rows above the data:
        // row 12 with the top index at 5 and a title offset of 1 gives 11 - 5 + 1 = 7.
        Integer row = s.Row - 1, top = grid->GetTopRowIndex();
        TRect r = grid->CellRect(grid->DataToRawColumn(column->Index()), row - top + grid->TitleOffset());
        TPoint p{(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2};
        TPoint o = grid->ClientOriginInForm();
        // The middle of the cell has to be visible, not the whole cell, so a row partly cut off at
        // the edge will do as long as its middle shows.
        bool rowShown = row >= top && !r.IsEmpty() && p.Y >= 0 && p.Y < grid->ClientHeight();
        if (!rowShown) {
          // The scroll bar's arrows bring the row into view, a line a click,
          // without taking the focus or moving the grid's current row.
          TScrollBarParts bar;
          // FPos stays on this step, so the next call works out the position again and either
          // clicks the arrow once more or goes on to the cell. FScrolls carries the count of
          // clicks from call to call.
          if (++FScrolls > kScrollLimit || !GetScrollBarParts(grid, SB_VERT, bar)) {
            Fail(&s, "row " + std::to_string(s.Row) + " of \"" + gridName + "\" does not scroll into view");
            return 0;
          }
          const TRect& arrow = row < top ? bar.LineUp : bar.LineDown;
          // Arrow clicks hit the same spot one after another, so the clock moves on between them
          // too.
          SysAdvanceClock(600);
          a.Kind = kaClick;
          a.X = o.X + (arrow.Left + arrow.Right) / 2;
          a.Y = o.Y + (arrow.Top + arrow.Bottom) / 2;
          return 1;
        }
        // The row is in view, so the count starts from 0 for the next cell step.
        FScrolls = 0;
        if (p.X < 0 || p.X >= grid->ClientWidth()) {
          Fail(&s, "the column of field \"" + GBKToUTF8(s.Field) + "\" is scrolled out of \"" + gridName + "\"");
          return 0;
        }
        ++FPos;
        SysAdvanceClock(1000);
        a.Kind = s.Kind == THostStepKind::hsDblClickCell ? kaDoubleClick : kaClick;
        a.X = o.X + p.X;
        a.Y = o.Y + p.Y;
        return 1;
      }
      default:
        if (IsHostStepKind(s.Kind)) {
          if (!DoHostStep()) return 0;
          // No increment here, since DoHostStep has passed the step already; a second one would
          // skip the step after it. The quiet steps below do need it.
          continue;
        }
        if (!DoQuietStep(s, &form)) return 0;
        ++FPos;
        continue;
    }
  }
}

// Gives the box the oldest queued answer, or 0 when none is waiting. The answer is used up even if
// the box lacks that button; the run then fails and 0 is returned, so no button the box does not
// show is reported.
int32_t THostScriptRunner::AnswerBox(void* data, const KeloMsgBoxRecord* box) {
  auto* self = static_cast<THostScriptRunner*>(data);
  if (self->FBoxAnswers.empty()) return 0;
  const THostStep* s = self->FBoxAnswers.front();
  self->FBoxAnswers.pop_front();
  if (!BoxHasButton(box->Flags, s->Answer)) {
    self->Fail(s, std::string("the box \"") + GBKToUTF8(box->Text) + "\" has no button " + ButtonName(s->Answer));
    return 0;
  }
  return s->Answer;
}

// Returns 1 with the path in out, or 0 when nothing is queued or the step says cancel. A cancel
// uses up its place in the queue, so the next browser gets the answer after it.
int THostScriptRunner::AnswerFolder(void* data, const KeloFolderDlgRecord*, char* out, uint32_t outSize) {
  auto* self = static_cast<THostScriptRunner*>(data);
  if (self->FFolderAnswers.empty()) return 0;
  const THostStep* s = self->FFolderAnswers.front();
  self->FFolderAnswers.pop_front();
  if (s->Kind == THostStepKind::hsCancelFolder) return 0;
  self->FAnswerBuf = UTF8ToGBK(s->Path);
  // Checked after the conversion, since out takes GBK bytes, with one more for the closing zero:
  // 259 bytes fit a buffer of 260, and 260 do not. A path too long fails the run instead of being
  // cut short.
  if (self->FAnswerBuf.size() + 1 > outSize) {
    self->Fail(s, "the path is too long for the folder browser");
    return 0;
  }
  std::copy(self->FAnswerBuf.begin(), self->FAnswerBuf.end(), out);
  out[self->FAnswerBuf.size()] = '\0';
  return 1;
}

// Works like AnswerFolder but on a queue of its own, so a file answer can be written before a
// folder answer whichever dialog comes first.
int THostScriptRunner::AnswerFile(void* data, const KeloFileDlgRecord*, char* out, uint32_t outSize) {
  auto* self = static_cast<THostScriptRunner*>(data);
  if (self->FFileAnswers.empty()) return 0;
  const THostStep* s = self->FFileAnswers.front();
  self->FFileAnswers.pop_front();
  if (s->Kind == THostStepKind::hsCancelFile) return 0;
  self->FAnswerBuf = UTF8ToGBK(s->Path);
  if (self->FAnswerBuf.size() + 1 > outSize) {
    self->Fail(s, "the path is too long for the file dialog");
    return 0;
  }
  std::copy(self->FAnswerBuf.begin(), self->FAnswerBuf.end(), out);
  out[self->FAnswerBuf.size()] = '\0';
  return 1;
}

// ---- pictures of shown forms ---------------------------------------------------

namespace {

// A window's client area in its top-level image, as far as its parents'
// client areas show it.
TRect VisibleClient(TWinControl* w, TWinControl* top) {
  // The window's place in the top-level image without its borders, so the areas of different
  // windows can be compared directly.
  auto clientOf = [](TWinControl* c) {
    TPoint o = WindowOriginInSurface(c);
    TRect in = c->NonClientInsets();
    return TRect{o.X + in.Left, o.Y + in.Top, o.X + c->Width() - in.Right, o.Y + c->Height() - in.Bottom};
  };
  TRect r = clientOf(w);
  // Cuts the area by that of each parent up to and including top; for top itself the loop does not
  // run. A child from 10 to 210 in a parent from 20 to 120 leaves 20 to 120. With no overlap the
  // edges cross over, so the caller has to test IsEmpty.
  for (TWinControl* p = w->Parent(); p && w != top; p = p->Parent()) {
    TRect pc = clientOf(p);
    r = TRect{std::max(r.Left, pc.Left), std::max(r.Top, pc.Top), std::min(r.Right, pc.Right),
              std::min(r.Bottom, pc.Bottom)};
    if (p == top) break;
  }
  return r;
}

// Paints the window and its children into the top-level image through
// canvases of this copy handed to the windows' own paint handlers.
void PaintWindowTree(TWinControl* w, TWinControl* top, TRasterSurface* surface) {
  // A hidden window, or one without a handle, ends the walk for its children as well.
  if (!w->HandleAllocated() || !w->Visible()) return;
  RasterPaintNonClient(w);
  TPoint o = WindowOriginInSurface(w);
  TRect in = w->NonClientInsets();
  TPoint client{o.X + in.Left, o.Y + in.Top};
  TRect vis = VisibleClient(w, top);
  if (!vis.IsEmpty()) {
    TOwned<TCanvas> dc = MakeOwned<TCanvas>();
    // With the origin at the client area the paint handlers can draw in their own client
    // coordinates. The clip is given in those too: a client area at 30 whose visible part starts
    // at 50 is clipped from 20.
    dc->SetOrigin(client);
    dc->SetSurface(surface);
    dc->SetDeviceSize(RasterSize(surface));
    dc->IntersectClipRect(TRect{vis.Left - client.X, vis.Top - client.Y, vis.Right - client.X, vis.Bottom - client.Y});
    for (Integer i = 0; i < w->ControlCount(); ++i) {
      auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
      // Areas covered by visible child windows are kept out, so the parent does not draw there;
      // the children paint them in the loop below. Hidden children stay in, because the parent
      // shows through at their place.
      if (c && c->Visible() && !c->IsPopup()) dc->ExcludeClipRect(c->BoundsRect());
    }
    // Converted to HDC before it becomes a number, so that a handler casting the number back to
    // HDC gets the right pointer.
    auto hdc = reinterpret_cast<intptr_t>(static_cast<HDC>(dc.get()));
    // The background comes first, as erasing after WM_PAINT would wipe out what was drawn. The
    // canvas must live until both messages have been handled.
    Sys().SendMessage(w->Handle(), WM_ERASEBKGND, hdc, 0);
    Sys().SendMessage(w->Handle(), WM_PAINT, hdc, 0);
  }
  // Children follow their parent so that they lie on top of it. They are visited even when the
  // parent has no visible client area, and each works out its own.
  for (Integer i = 0; i < w->ControlCount(); ++i) {
    auto* c = dynamic_cast<TWinControl*>(w->Controls(i));
    if (c && !c->IsPopup()) PaintWindowTree(c, top, surface);
  }
}

}  // namespace

// Draws the form into a retained surface with raster painting switched on for the time of the
// call, then writes that surface as a PNG. Each failure throws EHostScriptError, which DoQuietStep
// turns into a failed step.
void RenderShownForm(uint32_t formHandle, const std::string& fileUtf8) {
  TCustomForm* form = FormOfWindow(formHandle);
  if (!form) throw EHostScriptError("The shown window is no form");
  bool wasRaster = RasterPainting();
  SetRasterPainting(true);
  // Restores in its destructor, so the window is forgotten and the earlier painting mode comes
  // back when one of the throws below leaves the function, too. The mode was read before it was
  // switched on.
  struct TRestore {
    HWND H;
    bool Was;
    ~TRestore() {
      RasterForgetWindow(H);
      SetRasterPainting(Was);
    }
  } restore{form->Handle(), wasRaster};
  RasterForgetWindow(form->Handle());
  RasterWindowShown(form);
  TRasterSurface* surface = RetainedSurface(form);
  if (!surface) throw EHostScriptError("No picture can be made of the form");
  PaintWindowTree(form, form, surface);
  if (!RasterWritePng(surface, UTF8ToGBK(fileUtf8))) throw EHostScriptError("Cannot write the picture " + UTF8ToGBK(fileUtf8));
}

// ---- host steps -------------------------------------------------------------------

namespace {

// A packed parameter list (or a data packet) as NAME=VALUE lines.
void PrintPacked(std::ostream& out, const OleVariant& v) {
  // Tries the two packet forms before the plain value, since VarToStr is meant for a single value.
  // Empty and Null print nothing, which suits methods that hand out no data.
  if (IsParamPacket(v)) {
    for (const TPacketParam& p : DecodeParamPacket(v))
      out << "  " << GBKToUTF8(p.Name) << "=" << GBKToUTF8(VarToStr(p.Value)) << '\n';
    return;
  }
  if (IsDataPacket(v)) {
    TDataPacket rows = DecodeDataPacket(v);
    for (const auto& rec : rows.Records) {
      std::string line;
      // Stops at the shorter of record and field list, so a record of another length does not read
      // past either end.
      for (size_t c = 0; c < rec.size() && c < rows.Fields.size(); ++c)
        line += (c ? " " : "") + GBKToUTF8(rows.Fields[c].Name) + "=" + GBKToUTF8(VarToStr(rec[c]));
      out << "  " << line << '\n';
    }
    return;
  }
  if (!v.IsEmpty() && !v.IsNull()) out << "  " << GBKToUTF8(VarToStr(v)) << '\n';
}

// The unsaved sale of "sale new": two insured products, one without an
// insurance code and the product whose typeid holds a quote.
std::vector<THostRetailDocument::TLine> NewSaleLines() {
  // The last number of a line is the product of the two before it: 2 times 18.5 is 37. Keep that
  // when changing a line; the four lines add up to 66.30.
  return {{"00001", 2, 18.5, 37}, {"00002", 1, 12, 12}, {"00003", 1, 10.5, 10.5}, {"00009'A", 1, 6.8, 6.8}};
}

}  // namespace

// The demo data goes into the session's database before a step can use it. The stream is held by
// reference and has to outlive this object.
THostSessionSteps::THostSessionSteps(THostSession& session, std::ostream& out) : FSession(session), FOut(out) {
  CreateInsuranceDemoData(session.Database());
}

THostSessionSteps::~THostSessionSteps() {
  // The plug-in is taken off the sale before the sale is let go, so it is not left holding a
  // document that this object has released.
  if (FDocument && FSession.RetailPlug()) FSession.RetailPlug()->InitTransPlugin(nullptr);
  FDocument = nullptr;
  FreeLibraryFile(FCentre);
}

void THostSessionSteps::Run(const THostStep& s) {
  switch (s.Kind) {
    case THostStepKind::hsSale: Sale(s.Name); return;
    case THostStepKind::hsPlug: Plug(s.Name); return;
    case THostStepKind::hsCentre: Centre(s.Text); return;
    case THostStepKind::hsCall:
      FOut << "call " << s.Name << '\n';
      FSession.Call(s.Name);
      return;
    case THostStepKind::hsHostFail:
      // Faults can be set only on a started host, so the session must have its Main by the time
      // this step comes.
      if (!FSession.Main()) throw EHostScriptError("the host is not started");
      // A Field other than "after" and "kill" counts as before; the parser lets through just these
      // three words. Row carries the count of the script line.
      FSession.Main()->Faults().FailNext(
          s.Name,
          s.Field == "after"  ? THostFaults::TWhen::After
          : s.Field == "kill" ? THostFaults::TWhen::Kill
                              : THostFaults::TWhen::Before,
          s.Row);
      FOut << "host fail " << GBKToUTF8(s.Name) << ' ' << s.Field << ' ' << s.Row << '\n';
      return;
    case THostStepKind::hsAccount:
      if (s.Answer == 2) {
        // Asked when the window shows: the next "account yes|no" given by
        // More answers it (steps between them act elsewhere).
        if (!More) throw EHostScriptError("account ask needs steps given one at a time");
        // The function reads through this object's More, so it may be called only while this
        // object lives. A further "account ask" does not count as an answer, and when More has no
        // more steps the answer is no.
        FAccountAsk = [this] {
          THostStep next;
          while (More("account", next))
            if (next.Kind == THostStepKind::hsAccount && next.Answer != 2) return next.Answer != 0;
          return false;
        };
      } else {
        // Clears an earlier "ask", so that the fixed answer holds from here on.
        FAccountAsk = nullptr;
        FAccountAnswer = s.Answer != 0;
      }
      // A sale already open learns of the change at once; one opened later gets both values in
      // Sale.
      if (FDocument) {
        FDocument->SetAccountAnswer(FAccountAnswer);
        FDocument->SetAccountAsk(FAccountAsk);
      }
      FOut << "account " << (s.Answer == 2 ? "ask" : FAccountAnswer ? "yes" : "no") << '\n';
      return;
    default: throw EHostScriptError("not a host step");
  }
}

// "save" and "collect" act on the open sale; other codes open a sale and make it the current one.
void THostSessionSteps::Sale(const String& code) {
  IRetailPlugin* plug = FSession.RetailPlug();
  if (!plug) throw EHostScriptError("the plug-in has no retail plug object");
  if (code == "save") {
    // The open sale saved, then the plug-in told, as the host does.
    if (!FDocument) throw EHostScriptError("no sale to save");
    OleVariant data = FDocument->GetIndexData();
    // A refusal leaves the sale unsaved and open but does not fail the step: the outcome is
    // printed and the script goes on.
    if (!plug->BeforeSave(data)) {
      FOut << "Sale " << GBKToUTF8(FDocument->GetBillCode()) << " not saved: BeforeSave False\n";
      return;
    }
    FDocument->Save(FSession.Database());
    // Fetched again so that AfterSave gets the data as it stands after saving, not what BeforeSave
    // was given.
    data = FDocument->GetIndexData();
    const bool after = plug->AfterSave(data);
    FOut << "Sale " << GBKToUTF8(FDocument->GetBillCode()) << " saved: bill " << FDocument->GetBillID()
         << ", AfterSave " << TrueFalse(after) << '\n';
    return;
  }
  if (code == "collect") {
    // The till takes what ssBalaInfo hands out as the sale's insurance
    // payment, as a cashier told to collect by a settlement does.
    if (!FDocument) throw EHostScriptError("no sale to collect");
    FDocument->CollectSettlement(*plug);
    FOut << "Sale " << GBKToUTF8(FDocument->GetBillCode()) << " collects insurance " << FDocument->InsurancePaid()
         << '\n';
    return;
  }
  std::vector<THostRetailDocument::TLine> lines = NewSaleLines();
  // "sale new insured": two goods insurance pays for (43.80), so fund and
  // account may cover the whole sale.
  if (code == "new insured")
    std::erase_if(lines, [](const auto& l) { return l.TypeID == "00003" || l.TypeID == "00002"; });
  ComPtr<THostRetailDocument> doc =
      code == "new" || code == "new insured"
          ? ComPtr<THostRetailDocument>(
                Create<THostRetailDocument>(FSession.Database(), FSession.Screen(), lines, FSession.PosCode()))
                    : ComPtr<THostRetailDocument>(
                          Create<THostRetailDocument>(FSession.Database(), FSession.Screen(), code));
  // The account answers are in place before the plug-in gets the document, so it finds them even
  // if it asks at once.
  doc->SetAccountAnswer(FAccountAnswer);
  doc->SetAccountAsk(FAccountAsk);
  plug->InitTransPlugin(doc.Get());
  // The sale before this one is released here, after the plug-in has been given the new one, so
  // the plug-in does not hold a released document in between.
  FDocument = doc;
  // A new sale is named by the number the host gave it.
  FOut << "Sale " << GBKToUTF8(code) << (code.rfind("new", 0) == 0 ? " " + GBKToUTF8(doc->GetBillCode()) : "")
       << ": bill " << doc->GetBillID() << ", type " << doc->BillType() << ", "
       << doc->Lines().size() << " lines\n";
}

// Calls one method by name and prints its outcome. Depending on the method that is True or False,
// a text, a packed value, or nothing but the name.
void THostSessionSteps::Plug(const std::string& method) {
  IRetailPlugin* p = FSession.RetailPlug();
  if (!p) throw EHostScriptError("the plug-in has no retail plug object");
  OleVariant packed;
  std::string answer;
  auto b = [&](bool v) { answer = TrueFalse(v); };
  if (method == "GetSBCard") b(p->GetSBCard(packed));
  else if (method == "ShowSBCard") p->ShowSBCard();
  else if (method == "ClearCardInfo") b(p->ClearCardInfo());
  else if (method == "ssEvaluateBalance") b(p->ssEvaluateBalance());
  else if (method == "ssBalance") {
    const bool settled = p->ssBalance();
    // The till takes what insurance paid as the sale's payment.
    if (settled && FDocument) FDocument->CollectSettlement(*p);
    b(settled);
  }
  else if (method == "ssClearEvaluateBalance") b(p->ssClearEvaluateBalance());
  else if (method == "ssClearCloseMulAccount") b(p->ssClearCloseMulAccount());
  else if (method == "CanelBalance") b(p->CanelBalance());
  else if (method == "CheckCanUseSS") b(p->CheckCanUseSS());
  else if (method == "ssNeedEvaluateBalance") b(p->ssNeedEvaluateBalance());
  else if (method == "IsNeedReadCard") b(p->IsNeedReadCard());
  else if (method == "IsNeedPtypDZ") b(p->IsNeedPtypDZ());
  else if (method == "ssPtypeDz") p->ssPtypeDz();
  else if (method == "ssPrintItems") packed = p->ssPrintItems();
  else if (method == "IsNeedRetailBack") b(p->IsNeedRetailBack());
  else if (method == "ssBalaInfo") p->ssBalaInfo(packed);
  else if (method == "ssInit") b(p->ssInit());
  else if (method == "ssFree") b(p->ssFree());
  else if (method == "ssConfig") b(p->ssConfig());
  else if (method == "GetConfigPostCode") answer = GBKToUTF8(p->GetConfigPostCode());
  else throw EHostScriptError("unknown retail plug method " + UTF8ToGBK(method));
  // A method without an answer prints its name alone. A packed value follows on lines of its own,
  // and one left empty adds none.
  FOut << "plug " << method << (answer.empty() ? std::string() : ": " + answer) << '\n';
  PrintPacked(FOut, packed);
}

void THostSessionSteps::Centre(const String& command) {
  // Loaded at the first centre command and kept until the destructor, so what the library holds
  // between calls carries over from one command to the next. It is looked for in the folder of the
  // session's plug-in library.
  if (!FCentre) {
    const String file = UTF8ToGBK(ExtractFileDir(FSession.LibraryPath())) + "/libYbCentre.so";
    String why;
    FCentre = LoadLibraryFile(file, why);
    if (!FCentre) throw EHostScriptError("Cannot load the centre " + file + ": " + why);
  }
  // GetProcAddress knows nothing of types, so this signature has to agree with the one the library
  // exports under that name.
  auto control = reinterpret_cast<int (*)(const char*, const char**)>(GetProcAddress(FCentre, "YbCentreControl"));
  if (!control) throw EHostScriptError("The centre library has no YbCentreControl");
  const char* answer = nullptr;
  const int rc = control(command.c_str(), &answer);
  // Copied at once, because the text belongs to the library and this code has no say in how long
  // it stays valid. A null answer becomes an empty text.
  const String text = answer ? String(answer) : String();
  // A negative result is a refusal and its text gives the reason; the exception makes the step
  // fail. 0 and above count as done.
  if (rc < 0) throw EHostScriptError("the centre refused \"" + command + "\": " + text);
  FOut << "centre " << GBKToUTF8(command) << ": " << GBKToUTF8(text) << '\n';
}
