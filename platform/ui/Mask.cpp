/*
 * Implements an edit whose text follows a mask of literals and single-character input positions.
 * Parse turns the mask string into positions and Offsets gives their byte places in the text; both
 * run afresh on each use, so FEditMask is the only mask state kept. The edit's text holds the
 * literals and a blank character in unfilled positions, and FormatMaskText builds that form from a
 * value while MaskedText turns it back. DefaultHandler edits by overwriting or blanking positions,
 * so characters never shift and the length stays the mask's.
 */
#include "platform/ui/Mask.h"

#include <cctype>

#include "platform/rtl/Encoding.h"
#include "platform/os/Clipboard.h"
#include "platform/ui/Windows.h"

namespace {

// One position of a mask's picture.
struct TMaskPos {
  enum TKind { mpLiteral, mpDigit, mpLetter, mpAlnum, mpAny } Kind = mpLiteral;
  bool Required = false;
  String Literal;  // mpLiteral: its bytes (a double-byte character is one literal)
  char Case = 0;   // '>' upper, '<' lower, 0 as typed
};

struct TParsedMask {
  std::vector<TMaskPos> Positions;
  bool LeadingBlanks = false;  // '!'
  bool SaveLiterals = true;
  char Blank = '_';
};

// Splits "picture;save;blank" at unescaped semicolons.
TParsedMask Parse(const String& mask) {
  TParsedMask p;
  size_t i = 0;
  char caseMode = 0;
  for (; i < mask.size(); ++i) {
    char c = mask[i];
    // An escaped semicolon doesn't get here, since the backslash case below steps over it together
    // with its backslash.
    if (c == ';') break;
    TMaskPos pos;
    pos.Case = caseMode;
    switch (c) {
      case '\\':
        if (i + 1 < mask.size()) {
          size_t len = GBKCharLength(mask, i + 1);
          pos.Literal = mask.substr(i + 1, len);
          // The loop's own increment steps past the backslash, so the full length is added here;
          // the default case below adds one less. A backslash that ends the mask is dropped.
          i += len;
          p.Positions.push_back(pos);
        }
        continue;
      // Marks such as this one continue the loop instead of breaking, so they skip the push below
      // and take up no position in the text.
      case '!': p.LeadingBlanks = true; continue;
      case '>':
        if (i + 1 < mask.size() && mask[i + 1] == '<') {
          caseMode = 0;
          ++i;
        } else {
          caseMode = '>';
        }
        continue;
      case '<': caseMode = '<'; continue;
      case '0': pos.Kind = TMaskPos::mpDigit; pos.Required = true; break;
      case '9': pos.Kind = TMaskPos::mpDigit; break;
      case 'L': pos.Kind = TMaskPos::mpLetter; pos.Required = true; break;
      case 'l': pos.Kind = TMaskPos::mpLetter; break;
      case 'A': pos.Kind = TMaskPos::mpAlnum; pos.Required = true; break;
      case 'a': pos.Kind = TMaskPos::mpAlnum; break;
      case 'C': pos.Kind = TMaskPos::mpAny; pos.Required = true; break;
      case 'c': pos.Kind = TMaskPos::mpAny; break;
      default: {
        size_t len = GBKCharLength(mask, i);
        pos.Literal = mask.substr(i, len);
        i += len - 1;
        break;
      }
    }
    p.Positions.push_back(pos);
  }
  // For "00/00;0;_" rest is "0;_": the '0' turns SaveLiterals off and the '_' becomes Blank. A
  // missing or empty save field leaves literals saved, and a missing blank field keeps the
  // default.
  if (i < mask.size()) {
    String rest = mask.substr(i + 1);
    size_t semi = rest.find(';');
    String save = rest.substr(0, semi);
    p.SaveLiterals = save.empty() || save[0] != '0';
    if (semi != String::npos && semi + 1 < rest.size()) p.Blank = rest[semi + 1];
  }
  return p;
}

// Literals fall to the default and accept nothing. The character comes in unsigned because the
// ctype functions are undefined for negative values.
bool Fits(const TMaskPos& pos, unsigned char c) {
  switch (pos.Kind) {
    case TMaskPos::mpDigit: return std::isdigit(c) != 0;
    case TMaskPos::mpLetter: return std::isalpha(c) != 0;
    case TMaskPos::mpAlnum: return std::isalnum(c) != 0;
    case TMaskPos::mpAny: return c >= 32 && c < 0x80;
    default: return false;
  }
}

char Cased(const TMaskPos& pos, char c) {
  if (pos.Case == '>') return char(std::toupper(static_cast<unsigned char>(c)));
  if (pos.Case == '<') return char(std::tolower(static_cast<unsigned char>(c)));
  return c;
}

// Byte offset of each position in the edit text.
std::vector<Integer> Offsets(const TParsedMask& p) {
  std::vector<Integer> o;
  Integer at = 0;
  for (const TMaskPos& pos : p.Positions) {
    o.push_back(at);
    at += pos.Kind == TMaskPos::mpLiteral ? Integer(pos.Literal.size()) : 1;
  }
  // One entry more than there are positions: the total length, which callers read with back().
  // "00/00" gives 0, 1, 2, 3, 4, 5, and an empty picture still gives one 0.
  o.push_back(at);
  return o;
}

}  // namespace

String MaskPicture(const String& editMask) {
  for (size_t i = 0; i < editMask.size(); ++i) {
    if (editMask[i] == '\\') {
      ++i;
      continue;
    }
    if (editMask[i] == ';') return editMask.substr(0, i);
  }
  return editMask;
}

bool MaskGetMaskSave(const String& editMask) { return Parse(editMask).SaveLiterals; }
char MaskGetMaskBlank(const String& editMask) { return Parse(editMask).Blank; }

String FormatMaskText(const String& editMask, const String& value) {
  TParsedMask p = Parse(editMask);
  String out;
  size_t vi = 0;
  for (const TMaskPos& pos : p.Positions) {
    if (pos.Kind == TMaskPos::mpLiteral) {
      // A literal in the value is consumed only if it stands there, so with literals saved both
      // "12/3" and "123" become "12/3_" under "00/00". vi never passes the value's end, which
      // compare would answer with an exception.
      if (p.SaveLiterals && value.compare(vi, pos.Literal.size(), pos.Literal) == 0) vi += pos.Literal.size();
      out += pos.Literal;
      continue;
    }
    if (vi < value.size()) {
      out += Cased(pos, value[vi]);
      ++vi;
    } else {
      out += p.Blank;
    }
  }
  return out;
}

TCustomMaskEdit::TCustomMaskEdit(TComponent* owner) : TCustomEdit(owner) {}

void TCustomMaskEdit::SetEditMask(const String& v) {
  if (FEditMask == v) return;
  // Read before FEditMask changes, because MaskedText needs the old mask to take the old text
  // apart.
  String value = IsMasked() ? MaskedText() : Text();
  FEditMask = v;
  if (IsMasked()) {
    SetMaxLength(Offsets(Parse(v)).back());
    SetEditText(FormatMaskText(v, value));
  } else {
    SetMaxLength(0);
    SetText(value);
  }
}

void TCustomMaskEdit::SetEditText(const String& v) { SetText(v); }

String TCustomMaskEdit::MaskedText() const {
  const String& t = TControl::Text();
  if (!IsMasked()) return t;
  TParsedMask p = Parse(FEditMask);
  std::vector<Integer> at = Offsets(p);
  String out;
  for (size_t i = 0; i < p.Positions.size(); ++i) {
    const TMaskPos& pos = p.Positions[i];
    // The text can be shorter than the mask; positions beyond its end add nothing.
    if (size_t(at[i]) >= t.size()) break;
    if (pos.Kind == TMaskPos::mpLiteral) {
      if (p.SaveLiterals) out += t.substr(size_t(at[i]), pos.Literal.size());
      continue;
    }
    // An unfilled position becomes a space so that later characters keep their places: "1_/34"
    // gives "1 /34", while in "12/3_" the space ends up last and is trimmed below.
    out += t[size_t(at[i])] == p.Blank ? ' ' : t[size_t(at[i])];
  }
  // Optional positions left empty: leading blanks with '!', else trailing.
  if (p.LeadingBlanks) {
    size_t first = out.find_first_not_of(' ');
    out.erase(0, first == String::npos ? out.size() : first);
  } else {
    size_t last = out.find_last_not_of(' ');
    out.erase(last == String::npos ? 0 : last + 1);
  }
  return out;
}

bool TCustomMaskEdit::CharFits(Integer pos, unsigned char c) const {
  TParsedMask p = Parse(FEditMask);
  std::vector<Integer> at = Offsets(p);
  // The position has to start exactly at pos; an offset at the text's end or inside a double-byte
  // literal matches none and gives false.
  for (size_t i = 0; i < p.Positions.size(); ++i)
    if (at[i] == pos) return Fits(p.Positions[i], c);
  return false;
}

void TCustomMaskEdit::Dispatch(TMessage& m) {
  if (m.Msg == CM_TEXTCHANGED && IsMasked()) {
    TParsedMask p = Parse(FEditMask);
    // Runs before the inherited handling, so that sees the formatted text. A text that already has
    // the mask's length is taken as it stands.
    if (Integer(FText.size()) != Offsets(p).back()) FText = FormatMaskText(FEditMask, FText);
  }
  TCustomEdit::Dispatch(m);
}

void TCustomMaskEdit::DefaultHandler(TMessage& m) {
  // Asks EditCanModify once for each message that could change the text, masked or not. Character
  // 3 (Ctrl+C) only copies and is let through; a refused cut still copies the selection.
  bool changes = m.Msg == WM_CUT || m.Msg == WM_PASTE || m.Msg == WM_CLEAR ||
                 (m.Msg == WM_CHAR && m.WParam != 3) ||
                 (m.Msg == WM_KEYDOWN && (m.WParam == VK_DELETE || m.WParam == VK_BACK));
  if (changes && !EditCanModify()) {
    if (m.Msg == WM_CUT) CopyToClipboard();
    return;
  }
  if (!IsMasked()) return TCustomEdit::DefaultHandler(m);
  TParsedMask p = Parse(FEditMask);
  std::vector<Integer> at = Offsets(p);
  // Index of the first input position at or after (before) a byte offset.
  auto inputAtOrAfter = [&](Integer off) -> Integer {
    for (size_t i = 0; i < p.Positions.size(); ++i)
      if (at[i] >= off && p.Positions[i].Kind != TMaskPos::mpLiteral) return Integer(i);
    return -1;
  };
  auto inputBefore = [&](Integer off) -> Integer {
    for (Integer i = Integer(p.Positions.size()) - 1; i >= 0; --i)
      if (at[size_t(i)] < off && p.Positions[size_t(i)].Kind != TMaskPos::mpLiteral) return i;
    return -1;
  };
  // Blanks the input positions in [from, to).
  auto blank = [&](String& t, Integer from, Integer to) {
    for (size_t i = 0; i < p.Positions.size(); ++i)
      if (at[i] >= from && at[i] < to && p.Positions[i].Kind != TMaskPos::mpLiteral) t[size_t(at[i])] = p.Blank;
  };
  // Puts one character at the input position at or after the caret,
  // blanking the selection first, and moves the caret past it; false when it
  // does not fit there (nothing changed).
  Integer caret = SelStart(), selLength = SelLength();
  auto typeOne = [&](String& t, unsigned char c) {
    Integer i = inputAtOrAfter(caret);
    // Tested before anything is blanked, so a refused character leaves the selection's text in
    // place. With "00/00" and the caret at 1, a digit goes to offset 1 and the caret jumps the '/'
    // to 3; after the last position it rests at 5, where nothing more fits.
    if (i < 0 || !Fits(p.Positions[size_t(i)], c)) return false;
    if (selLength > 0) blank(t, caret, caret + selLength);
    selLength = 0;
    t[size_t(at[size_t(i)])] = Cased(p.Positions[size_t(i)], char(c));
    Integer next = inputAtOrAfter(at[size_t(i)] + 1);
    caret = next < 0 ? at.back() : at[size_t(next)];
    return true;
  };
  switch (m.Msg) {
    case WM_CHAR: {
      auto c = static_cast<unsigned char>(m.WParam);
      bool trail = FTrailPending;
      // Cleared at once, so the flag affects only the character right after a lead byte.
      FTrailPending = false;
      if (c == 3 || c == 22 || c == 24) return TCustomEdit::DefaultHandler(m);
      if (ReadOnly()) return;
      String t = TControl::Text();
      if (c == '\b') {
        // Without a selection the nearest input position before the caret is blanked, passing over
        // literals: at 3 in "12/34" the result is "1_/34" with the caret at 1.
        Integer i = SelLength() > 0 ? inputAtOrAfter(SelStart()) : inputBefore(SelStart());
        if (i < 0) return;
        Integer end = SelLength() > 0 ? SelStart() + SelLength() : at[size_t(i)] + 1;
        blank(t, at[size_t(i)], end);
        SetText(t);
        SetSelStart(at[size_t(i)]);
        return;
      }
      if (c < 32) return;
      // A double-byte character fits no position: its trail byte, which may
      // look like a letter, goes with it.
      if (trail && c >= 0x40 && c != 0x7F) return;
      if (IsGBKLeadByte(c)) {
        FTrailPending = true;
        MessageBeep(0);
        return;
      }
      if (!typeOne(t, c)) {
        MessageBeep(0);
        return;
      }
      SetModified(true);
      SetText(t);
      SetSelStart(caret);
      return;
    }
    case WM_KEYDOWN:
      // A negative key state means Shift is down; Shift+Delete is left to the inherited handler. A
      // plain Delete blanks in place, and on a literal it changes nothing.
      if (Word(m.WParam) == VK_DELETE && Sys().GetKeyState(VK_SHIFT) >= 0) {
        if (ReadOnly()) return;
        String t = TControl::Text();
        blank(t, caret, SelLength() > 0 ? caret + SelLength() : caret + 1);
        SetText(t);
        SetSelStart(caret);
        return;
      }
      return TCustomEdit::DefaultHandler(m);
    case WM_PASTE: {
      if (ReadOnly() || !Clipboard().HasText()) return;
      // The pasted characters fill the positions as typed ones would, but
      // are never keys: a control character (Ctrl+V among them) is not
      // typed, nor is a double-byte character; the paste ends at the first
      // line break, as a plain edit's does.
      String clip = Clipboard().AsText();
      String t = TControl::Text();
      bool refused = false, changed = false;
      for (size_t k = 0; k < clip.size(); k += GBKCharLength(clip, k)) {
        auto c = static_cast<unsigned char>(clip[k]);
        if (c == '\r' || c == '\n') break;
        if (c < 32) continue;
        // typeOne works on the local text and caret, so the control is updated once after the
        // loop. A character that doesn't fit is skipped and the paste goes on: "12/34" pasted at
        // the start of "00/00" refuses the '/', yet fills all four digits.
        if (GBKCharLength(clip, k) == 1 && typeOne(t, c))
          changed = true;
        else
          refused = true;
      }
      if (refused) MessageBeep(0);
      if (!changed) return;
      SetModified(true);
      SetText(t);
      SetSelStart(caret);
      return;
    }
    case WM_CUT:
    case WM_CLEAR: {
      // Copies before the read-only test, so a cut in a read-only edit still fills the clipboard.
      if (m.Msg == WM_CUT) CopyToClipboard();
      if (ReadOnly() || SelLength() == 0) return;
      String t = TControl::Text();
      blank(t, caret, caret + SelLength());
      SetText(t);
      SetSelStart(caret);
      return;
    }
    default:
      TCustomEdit::DefaultHandler(m);
  }
}

void MaskInitialize() {
  RegisterMetaClass<TCustomMaskEdit, TCustomEdit>("TCustomMaskEdit");
  RegisterMetaClass<TMaskEdit, TCustomMaskEdit>("TMaskEdit");
}
