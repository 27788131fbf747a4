// The mask edit (the original's unit Mask): an edit whose text follows an
// edit mask, and the mask functions.
//
// A mask is "picture;save;blank": the picture, then optionally whether the
// literals are kept in Text ('0' drops them, anything else keeps them;
// default keep) and the blank character shown in empty positions (default
// '_'). Picture characters:
//   '0'  a digit, required        '9'  a digit or blank, optional
//   'L'  a letter, required        'l'  a letter, optional
//   'A'  a letter or digit, req.   'a'  a letter or digit, optional
//   'C'  any character, required   'c'  any character, optional
//   '!'  optional positions are filled from the right (leading blanks)
//   '>'  '<' upper/lower case for what follows ('<>' ends it)
//   '\'  the next character is a literal
// Every other character is a literal, shown as it is. A double-byte
// character of the picture is one literal.
//
// The edit with a mask: its text always has the mask's length, empty
// positions show the blank character; typing fills the position at the
// caret (skipping literals) when the character suits it and is refused with
// a beep otherwise (a double-byte character is refused whole); Backspace
// and Delete blank positions. A paste fills positions as typing does, up to
// the first line break, but is never taken as keys: control characters in
// it are left out. A text set that
// does not have the mask's form is put through FormatMaskText. EditText is what
// the edit shows; Text is EditText with the literals and blanks removed
// when the mask says so. Without a mask it is a plain edit.
#pragma once

#include "platform/ui/StdCtrls.h"

// The picture part, whether literals are saved, and the blank character.
String MaskPicture(const String& editMask);
bool MaskGetMaskSave(const String& editMask);
char MaskGetMaskBlank(const String& editMask);
// Applies the mask to a value: the value's characters fill the mask's
// positions in order (literals of the value where the mask has literals are
// taken as such when the mask saves literals), empty positions get the blank
// character; an empty value gives the mask's bare literals and blanks.
String FormatMaskText(const String& editMask, const String& value);

class TCustomMaskEdit : public TCustomEdit {
 public:
  explicit TCustomMaskEdit(TComponent* owner);

  const String& EditMask() const { return FEditMask; }
  void SetEditMask(const String& v);
  bool IsMasked() const { return !FEditMask.empty(); }
  // What the edit shows (with literals and blanks).
  const String& EditText() const { return TControl::Text(); }
  void SetEditText(const String& v);
  // The text as stored: without literals when the mask does not save them,
  // blanks of optional positions removed.
  String MaskedText() const;

  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

 protected:
  // Whether the text may change now (the in-place editor asks its host);
  // typing, deleting, cutting, pasting and clearing ask it first.
  virtual bool EditCanModify() { return !ReadOnly(); }
  // Whether character c may stand at picture position pos.
  bool CharFits(Integer pos, unsigned char c) const;

 private:
  String FEditMask;
  // A refused lead byte was typed: its trail byte is refused with it.
  bool FTrailPending = false;
};

class TMaskEdit : public TCustomMaskEdit {
 public:
  using TCustomMaskEdit::TCustomMaskEdit;
};

void MaskInitialize();
