// TMemo: a multi-line edit. Its text is its lines joined by line ends
// ("\r\n"); Lines and Text stay one: a change of either shows in the other.
// The window has ES_MULTILINE, so it wants Enter and Escape (the form's
// default and cancel buttons do not hear them while it has the focus).
// Painting shows the lines from the top, one text line high each; typed
// keys edit the text as the single-line edit does.
#pragma once

#include "platform/ui/StdCtrls.h"

class TCustomMemo : public TCustomEdit {
 public:
  explicit TCustomMemo(TComponent* owner);
  void BeforeDestruction() override;
  TStrings* Lines() const { return FLines.get(); }
  void SetLines(TStrings* v) { FLines->Assign(v); }
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool v) { FWordWrap = v; Invalidate(); }
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle v) { FScrollBars = v; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void Change() override;
  void PaintWindow(HDC dc) override;

 private:
  void LinesChanged(TObject* sender);

  TOwned<TStringList> FLines;
  bool FWordWrap = true;
  bool FSyncing = false;
  TScrollStyle FScrollBars = TScrollStyle::ssNone;
};

class TMemo : public TCustomMemo {
 public:
  using TCustomMemo::TCustomMemo;
};

void MemoInitialize();
