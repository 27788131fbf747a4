/*
 * Lets a user compose a column formula from buttons and typing, and decides whether it is
 * acceptable. The memo holds the working text: clicks paste captions into it, and InnerExpress
 * translates it through the caption and variable lists whenever the inner form is needed. The
 * editor's CheckPress refuses blank text, forbidden variables and unknown bracket groups, then
 * hands the inner text to TRkExpress for parsing. TRkExpress may ask back through OnSetVarValue,
 * which the editor answers from the same variable list, so the lists must be filled before a
 * formula is set or checked. Scans step by whole GBK characters.
 */
#include "bizcontrols/RkExpress.h"

#include <algorithm>

#include "bizcontrols/rkbasiccomponentPickers.h"
#include "foundation/rkbasicfun.h"
#include "foundation/uvqExpressions.h"
#include "griddata/uvqExpressionCalculator.h"
#include "platform/os/Clipboard.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Memo.h"
#include "platform/ui/StdCtrls.h"

namespace {

constexpr const char* RkExprLeft = "【";
constexpr const char* RkExprRight = "】";

// Case-free equality of bytes at a character boundary (Latin letters fold;
// a double-byte character compares whole, so "A" never meets a trail byte).
bool RkExprMatchAt(const String& AText, size_t APos, const String& AWhat, bool ACaseFree) {
  // An empty pattern matches nowhere, so blank list entries can neither match nor stall a scan
  // that advances by the match length.
  if (AWhat.empty() || APos + AWhat.size() > AText.size()) return false;
  std::string_view piece(AText.data() + APos, AWhat.size());
  if (!ACaseFree) return piece == AWhat;
  // The piece must end on a character boundary of the text.
  size_t i = APos;
  while (i < APos + AWhat.size()) i += GBKCharLength(AText, i);
  if (i != APos + AWhat.size()) return false;
  return AnsiSameText(piece, AWhat);
}

// The character-boundary positions where AWhat occurs in AText.
std::vector<size_t> RkExprFindAll(const String& AText, const String& AWhat, bool ACaseFree) {
  std::vector<size_t> found;
  // Advances by one character even after a hit, so overlapping occurrences are reported too.
  for (size_t i = 0; i < AText.size(); i += GBKCharLength(AText, i))
    if (RkExprMatchAt(AText, i, AWhat, ACaseFree)) found.push_back(i);
  return found;
}

// AFrom must lie on a character boundary; starting on a trail byte would shift every following
// step.
size_t RkExprFind(const String& AText, const String& AWhat, size_t AFrom) {
  for (size_t i = AFrom; i < AText.size(); i += GBKCharLength(AText, i))
    if (RkExprMatchAt(AText, i, AWhat, false)) return i;
  return String::npos;
}

String RkExprRemove(const String& AText, std::initializer_list<const char*> AWhat) {
  String out;
  for (size_t i = 0; i < AText.size();) {
    bool skipped = false;
    for (const char* w : AWhat) {
      // The first listed piece that matches wins. Text that only comes together through a removal
      // is not looked at again.
      if (RkExprMatchAt(AText, i, w, false)) {
        i += std::char_traits<char>::length(w);
        skipped = true;
        break;
      }
    }
    if (skipped) continue;
    size_t n = GBKCharLength(AText, i);
    out.append(AText, i, n);
    i += n;
  }
  return out;
}

// A character of an identifier in the expression language.
bool RkExprIdentByte(unsigned char c) { return c > '@' || (c >= '0' && c <= '9'); }

void RkExprIllegal(const char* AText) { SelfMessage(AText, "提示", TMsgStype::sInfo); }

}  // namespace

// ---------------------------------------------------------------- TRkExpress

bool TRkExpress::CheckPress(const String& AExpress) {
  // The text is stored before the blank test, so Express() returns the last text handed in, even a
  // refused one.
  FExpress = AExpress;
  if (Trim(AExpress).empty()) return false;
  FRow = 1;
  try {
    if (FCalculator) {
      // The calculator gets the text without brackets. If it returns null, the expression language
      // tries the original text with brackets, because its identifiers are compared with the
      // variable list entries as they stand.
      TvqExpressionPtr e = FCalculator->Parse(RkExprRemove(AExpress, {RkExprLeft, RkExprRight}));
      if (e) return true;
    }
    TvqExpressionPtr e = CreateExpression(AExpress, TIdentifierFunction(this, &TRkExpress::GetVarValue));
    return e != nullptr;
  } catch (const EExpression&) {
    RkExprIllegal("公式非法，请检查！");
    return false;
  }
}

// Throws when the identifier is written with parameters, since variables take none. An unknown
// name, or no handler at all, gives nullptr; a known one becomes a literal holding the handler's
// value.
TvqExpression* TRkExpress::GetVarValue(const String& AName, TvqParameterList* AParams) {
  if (AParams) throw EExpression(Format("Identifier %s does not require parameters", {AName}));
  Extended value = 0;
  bool found = false;
  if (OnSetVarValue) OnSetVarValue(this, AName, FRow, value, found);
  if (!found) return nullptr;
  return Create<TvqFloatLiteral>(double(value));
}

// ------------------------------------------------------------- TRkExpressSet

TRkExpressSet::TRkExpressSet(TComponent* AOwner)
    : TWinControl(AOwner),
      FVarList(MakeOwned<TStringList>()),
      FCapList(MakeOwned<TStringList>()),
      FVisibleList(MakeOwned<TStringList>()),
      FIsNumberList(MakeOwned<TStringList>()) {
  // This already runs the SetBounds override while the scroll box and memo are still null, which
  // PlaceInFrames tolerates.
  SetBounds(0, 0, 400, 400);
  FRkExpress = Create<TRkExpress>(this);
  FRkExpress->OnSetVarValue = TSetVarValueEvent(this, &TRkExpressSet::DoGetVarValue);

  for (Integer i = 0; i < 3; ++i) {
    FPanel[i] = Create<TRkPanel>(this);
    FPanel[i]->SetBevelOuter(TBevelCut::bvNone);
    FPanel[i]->SetCaption(String());
  }
  FPanel[0]->SetParent(this);
  FPanel[0]->SetAlign(TAlign::alTop);
  // The bottom panel is 175 high: 65 for the operator group at its top and 90 for the formula
  // group at its bottom, which leaves a gap of 20 between them.
  FPanel[2]->SetParent(this);
  FPanel[2]->SetHeight(175);
  FPanel[2]->SetAlign(TAlign::alBottom);
  FPanel[1]->SetParent(this);
  FPanel[1]->SetAlign(TAlign::alClient);

  for (Integer i = 0; i < 2; ++i) {
    FLabel[i] = Create<TLabel>(this);
    FLabel[i]->SetParent(FPanel[0]);
  }
  FLabel[0]->SetBounds(10, 10, 0, 0);
  FLabel[0]->Font()->SetSize(6);
  FLabel[0]->SetCaption("公式设置     ");
  FLabel[1]->SetAutoSize(false);
  FLabel[1]->SetBounds(145, 15, 200, 13);
  FLabel[1]->SetVisible(false);
  FLabel[1]->SetCaption("  单据公式设置     ");

  const char* titles[3] = {"变量", "运算符号", "公式内容"};
  for (Integer i = 0; i < 3; ++i) {
    FGroupBox[i] = Create<TGroupBox>(this);
    FGroupBox[i]->SetCaption(titles[i]);
  }
  FGroupBox[1]->SetParent(FPanel[2]);
  FGroupBox[1]->SetHeight(65);
  FGroupBox[1]->SetAlign(TAlign::alTop);
  FGroupBox[2]->SetParent(FPanel[2]);
  FGroupBox[2]->SetHeight(90);
  FGroupBox[2]->SetAlign(TAlign::alBottom);
  FMemo = Create<TMemo>(this);
  FMemo->SetParent(FGroupBox[2]);
  FMemo->SetScrollBars(TScrollStyle::ssVertical);

  FPanel20 = Create<TRkPanel>(this);
  FPanel20->SetBevelOuter(TBevelCut::bvNone);
  FPanel20->SetCaption(String());
  FPanel20->SetParent(FPanel[1]);
  FPanel20->SetHeight(20);
  FPanel20->SetAlign(TAlign::alBottom);
  FGroupBox[0]->SetParent(FPanel[1]);
  FGroupBox[0]->SetAlign(TAlign::alClient);
  FScrollBox = Create<TScrollBox>(this);
  FScrollBox->SetParent(FGroupBox[0]);
  FScrollBox->SetBorderStyle(TBorderStyle::bsNone);

  const String ops = "+-*/()";
  for (Integer j = 0; j < 6; ++j) {
    TRKBitbtn* b = Create<TRKBitbtn>(this);
    b->SetParent(FGroupBox[1]);
    b->SetCaption(ops.substr(size_t(j), 1));
    b->SetTag(100 + j);
    // With the default width of 40 the buttons start at 15, 70, 125 and so on, 55 apart. SetPos
    // repeats this formula, so change both together.
    b->SetBounds(j * (FCalcbtnWidth + 15) + 15, 22, FCalcbtnWidth, 25);
    SetFont(b->Font());
    b->OnClick = TNotifyEvent(this, &TRkExpressSet::DoClick);
    FCalcBtn[j] = b;
  }
  // The earlier call found no children to place; from here on both exist and get their size.
  PlaceInFrames();
}

void TRkExpressSet::SetBounds(Integer ALeft, Integer ATop, Integer AWidth, Integer AHeight) {
  TWinControl::SetBounds(ALeft, ATop, AWidth, AHeight);
  PlaceInFrames();
}

void TRkExpressSet::PlaceInFrames() {
  auto inside = [](TControl* c, TGroupBox* box) {
    if (!c || !box) return;
    // Leaves 8 pixels at the left, right and bottom and 16 at the top. A group 90 high gives a
    // child 66 high, from 16 to 82. The sizes stop at 0 for a group smaller than its margins.
    c->SetBounds(8, 16, std::max(0, box->Width() - 16), std::max(0, box->Height() - 24));
  };
  inside(FScrollBox, FGroupBox[0]);
  inside(FMemo, FGroupBox[2]);
}

void TRkExpressSet::Loaded() {
  TWinControl::Loaded();
  // Only parts still marked as loading are told, so one that has finished is not loaded a second
  // time.
  for (Integer i = 0; i < ComponentCount(); ++i)
    if (Components(i)->IsLoading()) Components(i)->Loaded();
}

// These three setters leave the buttons as they are; the change shows once SetCapList or
// SetVarBtnCaption runs.
void TRkExpressSet::SetVarList(TStrings* v) { FVarList->Assign(v); }
void TRkExpressSet::SetVisibleList(TStrings* v) { FVisibleList->Assign(v); }
void TRkExpressSet::SetIsNumberList(TStrings* v) { FIsNumberList->Assign(v); }
void TRkExpressSet::SetCapList(TStrings* v) {
  FCapList->Assign(v);
  SetVarBtnCaption();
}

void TRkExpressSet::SetVarbtnCount(Integer v) {
  // SetPos divides by this count, so it must not drop below 1.
  FVarbtnCount = v < 1 ? 1 : v;
  SetPos();
}
void TRkExpressSet::SetVarbtnWidth(Integer v) {
  FVarbtnWidth = v;
  SetPos();
}
void TRkExpressSet::SetCalcbtnWidth(Integer v) {
  FCalcbtnWidth = v;
  SetPos();
  SetVarBtnCaption();
}

// The caption is kept in the second label, which the constructor hides.
String TRkExpressSet::Caption() const { return FLabel[1]->Caption(); }
void TRkExpressSet::SetCaption(const String& v) { FLabel[1]->SetCaption(v); }
String TRkExpressSet::Express() const { return FMemo->Text(); }
void TRkExpressSet::SetExpress(const String& v) { FMemo->SetText(v); }

void TRkExpressSet::SetCalculator(TvqExprCalculator* ACalculator) { FRkExpress->SetCalculator(ACalculator); }

Integer TRkExpressSet::ListCount() const {
  return std::min({FVarList->Count(), FCapList->Count(), FVisibleList->Count(), FIsNumberList->Count()});
}

String TRkExpressSet::ConvertText(const String& AText, TStrings* AFrom, TStrings* ATo) {
  const Integer n = std::min(AFrom->Count(), ATo->Count());
  String out;
  out.reserve(AText.size());
  for (size_t i = 0; i < AText.size();) {
    Integer best = -1;
    size_t bestLen = 0;
    for (Integer k = 0; k < n; ++k) {
      const String& from = AFrom->Get(k);
      // The strict comparison lets the lowest index win between equal entries. Matching is
      // case-sensitive. With "A" and "AB" both listed, the text "ABA" converts as "AB" followed by
      // "A".
      if (from.size() > bestLen && RkExprMatchAt(AText, i, from, false)) {
        best = k;
        bestLen = from.size();
      }
    }
    if (best >= 0) {
      out += ATo->Get(best);
      i += bestLen;
      continue;
    }
    // Unmatched characters are copied whole, so the next comparison cannot begin inside a
    // double-byte character.
    size_t len = GBKCharLength(AText, i);
    out.append(AText, i, len);
    i += len;
  }
  return out;
}

// Worked out afresh from the memo on each call. Text matching no caption passes through unchanged,
// so internal names typed by hand survive. Captions need to be unique: with two equal ones, the
// first variable is the one that comes back.
String TRkExpressSet::InnerExpress() const { return ConvertText(FMemo->Text(), FCapList.get(), FVarList.get()); }

void TRkExpressSet::SetInnerExpress(const String& v) {
  if (v.empty()) {
    FInnerExpress.clear();
    FMemo->SetText(String());
    return;
  }
  FInnerExpress = v;
  FMemo->SetText(ConvertText(v, FVarList.get(), FCapList.get()));
}

void TRkExpressSet::SetVarBtnCaption() {
  // The old buttons are freed and the vector emptied before new ones are added, so SetPos works
  // only on live buttons.
  for (TRKBitbtn* b : FVarBtn) FreeObject(b);
  FVarBtn.clear();
  // A hidden label with the same font as the buttons measures each caption, and its width becomes
  // the button's width.
  TOwned<TLabel> measure(Create<TLabel>(nullptr));
  measure->SetVisible(false);
  SetFont(measure->Font());
  const Integer n = ListCount();
  auto add = [&](Integer i) {
    TRKBitbtn* b = Create<TRKBitbtn>(this);
    b->SetParent(FScrollBox);
    SetFont(b->Font());
    b->SetCaption(FCapList->Get(i));
    b->SetTag(i);
    b->OnClick = TNotifyEvent(this, &TRkExpressSet::DoClick);
    measure->SetCaption(FCapList->Get(i));
    b->SetWidth(measure->Width());
    FVarBtn.push_back(b);
  };
  // Two passes give the order: flag "-1" is added in the first, "0" in the second. The flags must
  // be one of these two, since other text passes both tests and would yield two buttons.
  for (Integer i = 0; i < n; ++i)
    if (FVisibleList->Get(i) == "1" && FIsNumberList->Get(i) != "0") add(i);
  for (Integer i = 0; i < n; ++i)
    if (FVisibleList->Get(i) == "1" && FIsNumberList->Get(i) != "-1") add(i);
  SetPos();
}

void TRkExpressSet::SetPos() {
  for (Integer j = 0; j < 6; ++j)
    if (FCalcBtn[j]) FCalcBtn[j]->SetBounds(j * (FCalcbtnWidth + 15) + 15, 22, FCalcbtnWidth, FCalcBtn[j]->Height());
  if (FVarBtn.empty()) return;
  const Integer step = FVarBtn[0]->Height() + 10;
  // Buttons flow left to right, each placed from the right edge of the one before, so they must be
  // handled in order. With 5 per row and a height of 25, button 7 lands in row 1, its top at 1 *
  // 35 + 5 = 40, just right of button 6.
  for (size_t k = 0; k < FVarBtn.size(); ++k) {
    const Integer row = Integer(k) / FVarbtnCount;
    const Integer left =
        Integer(k) % FVarbtnCount == 0 ? 10 : FVarBtn[k - 1]->Left() + FVarBtn[k - 1]->Width() + 10;
    FVarBtn[k]->SetBounds(left, row * step + 5, FVarBtn[k]->Width(), FVarBtn[k]->Height());
  }
}

void TRkExpressSet::DoClick(TObject* Sender) {
  auto* b = dynamic_cast<TRKBitbtn*>(Sender);
  if (!b) return;
  // Pasting puts the caption at the caret or over the selection. It also replaces whatever the
  // user had on the clipboard.
  Clipboard().SetAsText(b->Caption());
  FMemo->PasteFromClipboard();
  if (FMemo->CanFocus()) FMemo->SetFocus();
}

// AFound is left untouched when no entry matches, so the caller must pass it in as false. Visible
// flags are not consulted here; Illegal has to reject forbidden variables beforehand.
void TRkExpressSet::DoGetVarValue(TObject*, const String& AName, Integer, Extended& AValue, bool& AFound) {
  for (Integer i = 0; i < FVarList->Count(); ++i)
    if (AnsiSameText(FVarList->Get(i), AName)) {
      AValue = 1.0;
      AFound = true;
      return;
    }
}

// A variable the user may not use appears in the inner text: in brackets,
// or by its bare name as an identifier of its own.
bool TRkExpressSet::Illegal() {
  // Testing the converted text covers both picked captions and internal names typed by hand.
  const String inner = InnerExpress();
  const String bare = RkExprRemove(inner, {RkExprLeft, RkExprRight});
  const Integer n = std::min(FVarList->Count(), FVisibleList->Count());
  for (Integer i = 0; i < n; ++i) {
    if (FVisibleList->Get(i) == "1") continue;
    const String& var = FVarList->Get(i);
    if (!RkExprFindAll(inner, var, true).empty()) return true;
    const String name = RkExprRemove(var, {RkExprLeft, RkExprRight});
    if (name.empty()) continue;
    for (size_t at : RkExprFindAll(bare, name, true)) {
      bool before = false;
      // The scan restarts from the front because GBK cannot be read backwards: the byte before a
      // position may be a trail byte. A double-byte character counts as part of an identifier
      // through its lead byte.
      for (size_t j = 0; j < at; j += GBKCharLength(bare, j))
        before = RkExprIdentByte(uint8_t(bare[j]));  // the character just before
      const size_t end = at + name.size();
      const bool after = end < bare.size() && RkExprIdentByte(uint8_t(bare[end]));
      // For a forbidden "qty", the text "2*qty" is refused because "*" and the end of the text
      // delimit it, while "qty2" passes as a different name.
      if (!before && !after) return true;
    }
  }
  return false;
}

bool TRkExpressSet::CheckPress() {
  // The checker refuses blanks silently; the user is told.
  if (Trim(InnerExpress()).empty()) {
    RkExprIllegal("公式非法，请检查！");
    return false;
  }
  // This has to come before the group test and the parse, since both accept every entry of the
  // variable list, forbidden ones included.
  if (Illegal()) {
    RkExprIllegal("公式非法。");
    return false;
  }
  const String inner = InnerExpress();
  // Every bracket group must name a variable; a closing bracket before the
  // next opening one is a broken group.
  size_t pos = 0;
  for (;;) {
    const size_t open = RkExprFind(inner, RkExprLeft, pos);
    const size_t close = RkExprFind(inner, RkExprRight, pos);
    // Stops as soon as either bracket is absent from the rest, so a single unpaired bracket at the
    // end is left to the parser.
    if (open == String::npos || close == String::npos) break;
    bool known = false;
    if (close > open) {
      // The group keeps both brackets, as list entries are compared complete. An opening bracket
      // nested inside stays in the group, which then matches only an entry spelled exactly that
      // way.
      const String group = inner.substr(open, close - open + std::char_traits<char>::length(RkExprRight));
      for (Integer i = 0; i < FVarList->Count() && !known; ++i) known = AnsiSameText(FVarList->Get(i), group);
    }
    if (!known) {
      RkExprIllegal("公式非法。");
      return false;
    }
    pos = close + std::char_traits<char>::length(RkExprRight);
  }
  return FRkExpress->CheckPress(inner);
}

void RkExpressInitialize() { RegisterMetaClass<TRkExpressSet, TWinControl>("TRkExpressSet"); }
