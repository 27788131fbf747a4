// The standard controls the system's forms use: TLabel, TEdit, TButton.
//
// Each plays its native window in DefaultHandler:
// - TCustomEdit keeps the text, the caret and the selection; typed
//   characters replace the selection (a double-byte character arrives as two
//   character messages and is inserted whole), Backspace and Delete remove a
//   whole character, Left/Right/Home/End move the caret; MaxLength counts
//   bytes (0: no limit) and refuses what would exceed it; ReadOnly refuses
//   every change. A click places the caret; entering by keyboard selects all
//   when AutoSelect is on. Every change of the text runs Change (OnChange),
//   except while loading.
// - TButton clicks when the left button goes up over it after going down
//   on it, on Space, and as the form's default button (Enter) or cancel
//   button (Escape); Click sets the parent form's ModalResult first.
// - TLabel sizes itself to its caption while AutoSize is on and paints it.
#pragma once

#include "platform/ui/Forms.h"

class TCustomLabel : public TGraphicControl {
 public:
  explicit TCustomLabel(TComponent* owner);
  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize(bool v);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment v);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool v);
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* v) { FFocusControl = v; }
  void Paint() override;
  void Loaded() override;
  void Dispatch(TMessage& message) override;

 protected:
  void AdjustBounds();

 private:
  bool FAutoSize = true;
  TAlignment FAlignment = TAlignment::taLeftJustify;
  bool FTransparent = false;
  TWinControl* FFocusControl = nullptr;
};

class TLabel : public TCustomLabel {
 public:
  using TCustomLabel::TCustomLabel;
};

class TCustomEdit : public TWinControl {
 public:
  explicit TCustomEdit(TComponent* owner);

  Integer MaxLength() const { return FMaxLength; }
  void SetMaxLength(Integer v) { FMaxLength = v < 0 ? 0 : v; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool v) { FReadOnly = v; }
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool v) { FAutoSelect = v; }
  Integer SelStart() const { return FSelStart; }
  void SetSelStart(Integer v);
  Integer SelLength() const { return FSelLength; }
  void SetSelLength(Integer v);
  String SelText() const;
  void SetSelText(const String& v);
  void SelectAll();
  void Clear() { SetText(String()); }
  bool Modified() const { return FModified; }
  void SetModified(bool v) { FModified = v; }

  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

  TNotifyEvent OnChange;

 protected:
  virtual void Change();

 private:
  // Replaces the selection by text as typing does (limits and read-only
  // checked by the caller).
  void ReplaceSelection(const String& text);
  void DeleteChar(bool forward);
  // Byte index of the character boundary before/after pos.
  Integer PrevCharPos(Integer pos) const;
  Integer NextCharPos(Integer pos) const;
  void NormaliseSelection();

  Integer FMaxLength = 0;
  bool FReadOnly = false;
  bool FAutoSelect = true;
  bool FModified = false;
  Integer FSelStart = 0;
  Integer FSelLength = 0;
  int FPendingLead = -1;  // first byte of a double-byte character being typed
};

class TEdit : public TCustomEdit {
 public:
  using TCustomEdit::TCustomEdit;
};

class TButtonControl : public TWinControl {
 public:
  using TWinControl::TWinControl;
};

class TButton : public TButtonControl {
 public:
  explicit TButton(TComponent* owner);

  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult v) { FModalResult = v; }
  bool Default() const { return FDefault; }
  void SetDefault(bool v) { FDefault = v; }
  bool Cancel() const { return FCancel; }
  void SetCancel(bool v) { FCancel = v; }

  void Click() override;
  bool TakesFocusOnClick() const override { return true; }
  void Dispatch(TMessage& message) override;
  void DefaultHandler(TMessage& message) override;

 private:
  // The button that Enter presses: the focused button, or the default
  // button while no other button has the focus.
  bool IsActive() const;

  TModalResult FModalResult = 0;
  bool FDefault = false;
  bool FCancel = false;
  bool FPressed = false;
};

void StdCtrlsInitialize();
