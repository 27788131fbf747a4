/*
 * Keeps a multi-line edit's text and its line list equal, and draws the lines. A change of the
 * list arrives in LinesChanged and goes on to SetText; a change of the text arrives in Change and
 * goes on to the list. Both share FSyncing, so the echo of one update does not start another.
 */
#include "platform/ui/Memo.h"

TCustomMemo::TCustomMemo(TComponent* owner) : TCustomEdit(owner), FLines(MakeOwned<TStringList>()) {
  FWidth = 185;
  FHeight = 89;
  SetAutoSelect(false);
  FLines->OnChange = TNotifyEvent(this, &TCustomMemo::LinesChanged);
}

void TCustomMemo::BeforeDestruction() {
  // Detached first, so that a change to the list during destruction no longer reaches SetText.
  FLines->OnChange = TNotifyEvent();
  TCustomEdit::BeforeDestruction();
}

void TCustomMemo::CreateParams(TCreateParams& params) {
  TCustomEdit::CreateParams(params);
  params.Style = (params.Style & ~ES_AUTOHSCROLL) | ES_MULTILINE;
}

void TCustomMemo::LinesChanged(TObject*) {
  if (FSyncing) return;
  FSyncing = true;
  // Clears FSyncing on every way out, also when SetText throws; a flag left set would stop all
  // later syncing.
  struct TDone {
    bool& F;
    ~TDone() { F = false; }
  } done{FSyncing};
  String text = FLines->Text();
  // The lines' text ends every line; the memo's text has no end after the
  // last one.
  if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
  SetText(text);
}

void TCustomMemo::Change() {
  if (!FSyncing) {
    FSyncing = true;
    struct TDone {
      bool& F;
      ~TDone() { F = false; }
    } done{FSyncing};
    FLines->SetText(Text());
  }
  TCustomEdit::Change();
}

void TCustomMemo::PaintWindow(HDC dc) {
  TOwned<TCanvas> c = MakeOwned<TCanvas>();
  c->SetHandle(dc);
  c->Font()->Assign(Font());
  // Disabled: the button face and grey text, as the edit.
  c->Brush()->SetColor(Enabled() ? Color() : clBtnFace);
  if (!Enabled()) c->Font()->SetColor(clGrayText);
  c->FillRect(ClientRect());
  TRect r = TextRect();
  Integer saved = dc->SaveState();
  dc->IntersectClipRect(r);
  c->Brush()->SetStyle(TBrushStyle::bsClear);
  Integer lineHeight = c->TextHeight("Wg");
  Integer y = r.Top;
  // The last line may start above r.Bottom and end below it; the clip cuts it.
  for (Integer i = 0; i < FLines->Count() && y < r.Bottom; ++i, y += lineHeight) c->TextOut(r.Left, y, FLines->Strings(i));
  dc->RestoreState(saved);
  c->SetHandle(nullptr);
}

void MemoInitialize() {
  RegisterMetaClass<TCustomMemo, TCustomEdit>("TCustomMemo");
  RegisterMetaClass<TMemo, TCustomMemo>("TMemo");
}
