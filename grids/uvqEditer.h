// uvqEditer: the grid-view interfaces through which an in-place editor
// talks to its host, the base grid's adapter and the null view, and the
// editors: TgaInplaceEdit (a mask edit bound to a view), TgaInplaceListEdit
// (adds a drop-down pick list or an ellipsis button) and TgaPopupListbox
// (the drop-down list with incremental search).
//
// An editor is hosted when its view answers True to ControlEditor: then it
// is borderless, no tab stop, shown and hidden by the grid, and hands
// navigation keys, wheel messages and the focus to the grid. Otherwise it
// is free and behaves as a bordered edit box. An editor never refers to a
// grid class; a missing view is replaced by the null view, which answers
// every question, so an editor never fails for want of a host.
#pragma once

#include "platform/classes/StringList.h"
#include "platform/ui/Mask.h"

enum class TgaEditStyle : uint8_t { gesSimple, gesEllipsis, gesPickList, gesDate };

class IgaGuiView : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{9316AD68-50C5-49D9-90EB-242AD7F868A8}");
  virtual void DblClick() = 0;
  virtual bool Focused() = 0;
  virtual HWND GetHwnd() = 0;
  virtual void KeyDown(Word& key, TShiftState shift) = 0;
  virtual void KeyPress(char& key) = 0;
  virtual void KeyUp(Word& key, TShiftState shift) = 0;
  virtual bool UseRightToLeftAlignment() = 0;
  virtual void WndProc(TMessage& message) = 0;

 protected:
  ~IgaGuiView() = default;
};

class IgaGridView : public IgaGuiView {
 public:
  static constexpr TGUID IID = MakeGUID("{2C148596-AAA0-4890-985C-CB6A465720F0}");
  virtual bool CanEditAcceptKey(char key) = 0;
  virtual bool CanEditModify() = 0;
  virtual bool ControlEditor() = 0;
  virtual bool ForwardMovement() = 0;
  virtual Integer GetCol() = 0;
  virtual Integer GetEditLimit() = 0;
  virtual String GetEditMask(Integer aCol, Integer aRow) = 0;
  virtual TgaEditStyle GetEditStyle(Integer aCol, Integer aRow) = 0;
  virtual String GetEditText(Integer aCol, Integer aRow) = 0;
  virtual Integer GetRow() = 0;
  virtual void KeyEvent(Word& key, TShiftState shift) = 0;
  virtual void SetEditText(Integer aCol, Integer aRow, const String& value) = 0;
  virtual void UpdateText() = 0;

 protected:
  ~IgaGridView() = default;
};

class TgaCustomGrid;

// The base grid's adapter. Reference counting does not free it: the grid
// owns it and frees it with itself.
class TgaCustomGridView : public TInterfacedPersistent, public IgaGridView {
 public:
  explicit TgaCustomGridView(TgaCustomGrid* grid) : FGrid(grid) {}
  TgaCustomGrid* Grid() const { return FGrid; }

  HRESULT QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedPersistent::QueryInterface(iid, obj); }
  int32_t AddRef() override { return TInterfacedPersistent::AddRef(); }
  int32_t Release() override { return TInterfacedPersistent::Release(); }

  void DblClick() override;
  bool Focused() override;
  HWND GetHwnd() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  bool UseRightToLeftAlignment() override;
  void WndProc(TMessage& message) override;
  bool CanEditAcceptKey(char key) override;
  bool CanEditModify() override;
  bool ControlEditor() override { return true; }
  bool ForwardMovement() override;
  Integer GetCol() override;
  Integer GetEditLimit() override;
  String GetEditMask(Integer aCol, Integer aRow) override;
  TgaEditStyle GetEditStyle(Integer aCol, Integer aRow) override;
  String GetEditText(Integer aCol, Integer aRow) override;
  Integer GetRow() override;
  void KeyEvent(Word& key, TShiftState shift) override;
  void SetEditText(Integer aCol, Integer aRow, const String& value) override;
  void UpdateText() override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IgaGridView>(this, iid, obj) || Offer<IgaGuiView>(this, iid, obj) ||
           TInterfacedPersistent::GetInterface(iid, obj);
  }
  template <class I, class Self>
  static bool Offer(Self* self, const TGUID& iid, void** obj) {
    if (!(iid == I::IID)) return false;
    *obj = static_cast<I*>(self);
    return true;
  }

 private:
  TgaCustomGrid* FGrid;
};

// The fixed answers of a view without host, for any view interface that
// extends the grid view.
template <class TView>
class TgaEmptyGridViewOf : public TInterfacedObject, public TView {
 public:
  void DblClick() override {}
  bool Focused() override { return false; }
  HWND GetHwnd() override { return 0; }
  void KeyDown(Word&, TShiftState) override {}
  void KeyPress(char&) override {}
  void KeyUp(Word&, TShiftState) override {}
  bool UseRightToLeftAlignment() override { return false; }
  void WndProc(TMessage&) override {}
  bool CanEditAcceptKey(char) override { return true; }
  bool CanEditModify() override { return true; }
  bool ControlEditor() override { return false; }
  bool ForwardMovement() override { return false; }
  Integer GetCol() override { return 0; }
  Integer GetEditLimit() override { return -1; }
  String GetEditMask(Integer, Integer) override { return String(); }
  TgaEditStyle GetEditStyle(Integer, Integer) override { return TgaEditStyle::gesSimple; }
  String GetEditText(Integer, Integer) override { return String(); }
  Integer GetRow() override { return 0; }
  void KeyEvent(Word&, TShiftState) override {}
  void SetEditText(Integer, Integer, const String&) override {}
  void UpdateText() override {}
};

// The view of an editor without host: fixed answers, does nothing.
class TgaEmptyGridView : public TgaEmptyGridViewOf<IgaGridView> {
 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IgaGridView>(this, iid, obj) || Offer<IgaGuiView>(this, iid, obj) ||
           TInterfacedObject::GetInterface(iid, obj);
  }
};

struct TgaSelection {
  Integer StartPos = 0, EndPos = 0;
};

// The in-place editor: a mask edit bound to a grid view.
class TgaInplaceEdit : public TCustomMaskEdit {
 public:
  explicit TgaInplaceEdit(TComponent* owner);
  void BeforeDestruction() override;

  IgaGridView* GridView();
  void SetGridView(IgaGridView* value);
  bool HasOwnView() const { return bool(FGridView); }
  bool HaveView();
  Integer ClickTime() const { return FClickTime; }
  void SetClickTime(Integer v) { FClickTime = v; }
  // The limit the view gave (-1: read-only), as MaxLength cannot hold -1.
  Integer EditLimit() const { return FEditLimit; }

  virtual void UpdateContents();
  virtual void BoundsChanged();
  void Deselect();
  void Hide();
  void Invalidate() override;
  void Move(const TRect& loc);
  void UpdateLoc(const TRect& loc);
  bool EditorVisible();
  void SetFocus() override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;

 protected:
  void KeyDown(Word& key, TShiftState shift) override;
  void KeyPress(char& key) override;
  void KeyUp(Word& key, TShiftState shift) override;
  void DblClick() override;
  bool EditCanModify() override;
  // The caret at the start (end) of the text with nothing or all selected.
  bool CaretAtLeftSide() const;
  bool CaretAtRightSide() const;
  virtual ComPtr<IgaGridView> CreateEmptyGridView();
  void CreateParams(TCreateParams& params) override;
  void SetBounds(Integer left, Integer top, Integer width, Integer height) override;
  void InternalMove(const TRect& loc, bool redraw);

  Integer FClickTime = 0;
  ComPtr<IgaGridView> FGridView;
  Integer FEditLimit = 0;
};

using TgaOnGetPickListItems = Delegate<void(Integer ACol, Integer ARow, TStrings* Items)>;

class TgaInplaceListEdit;

// The drop-down list: a top-level pop-up with incremental search.
class TgaPopupListbox : public TCustomListBox {
 public:
  explicit TgaPopupListbox(TComponent* owner) : TCustomListBox(owner) {}
  const String& SearchText() const { return FSearchText; }

 protected:
  void CreateParams(TCreateParams& params) override;
  void KeyPress(char& key) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;

 private:
  String FSearchText;
  uint32_t FSearchTickCount = 0;
  bool FExpectTrail = false;  // a lead byte came: the next byte completes it
  bool FDropTrail = false;    // that lead byte did not fit: its trail goes too
};

// The editor with a button: a pick list that drops down, or an ellipsis.
class TgaInplaceListEdit : public TgaInplaceEdit {
 public:
  explicit TgaInplaceListEdit(TComponent* owner);

  TWinControl* ActiveList() const { return FActiveList; }
  Integer ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(Integer v) { FButtonWidth = v; }
  Integer DropDownRows() const { return FDropDownRows; }
  void SetDropDownRows(Integer v) { FDropDownRows = v; }
  TgaEditStyle EditStyle() const { return FEditStyle; }
  void SetEditStyle(TgaEditStyle v) { FEditStyle = v; }
  bool ListVisible() const { return FListVisible; }
  TCustomListBox* PickList();
  bool PickListLoaded() const { return FPickListLoaded; }
  bool Pressed() const { return FPressed; }

  TNotifyEvent OnEditButtonClick;
  TNotifyEvent OnPressReturnKeyEvent;
  TgaOnGetPickListItems OnGetPickListitems;

  virtual void CloseUp(bool accept);
  virtual void DropDown();
  virtual void DoGetPickListItems();
  void UpdateContents() override;
  void BoundsChanged() override;
  void WndProc(TMessage& message) override;
  void Dispatch(TMessage& message) override;
  // The list's mouse release: a left release closes it, accepting inside.
  void ListMouseUp(TObject* sender, TMouseButton button, TShiftState shift, Integer x, Integer y);
  TRect ButtonRect();

 protected:
  virtual void DoDropDownKeys(TMessage& message, Word& key, TShiftState shift);
  virtual void DoEditButtonClick();
  virtual void UpdatePickListHeight();
  void DblClick() override;
  void KeyDown(Word& key, TShiftState shift) override;
  void MouseDown(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void MouseMove(TShiftState shift, Integer x, Integer y) override;
  void MouseUp(TMouseButton button, TShiftState shift, Integer x, Integer y) override;
  void PaintWindow(HDC dc) override;
  void ChangeTextLength();
  void StopTracking();
  void TrackButton(Integer x, Integer y);

  TWinControl* FActiveList = nullptr;
  Integer FButtonWidth;
  Integer FDropDownRows = 0;
  TgaEditStyle FEditStyle = TgaEditStyle::gesSimple;
  bool FListVisible = false;
  bool FNeedChangeEditRect = false;
  TgaPopupListbox* FPickList = nullptr;
  bool FPickListLoaded = false;
  bool FPressed = false;
  bool FTracking = false;
};

// Removes one pending message of that number for the window; a quit
// message removed with it is posted again.
void KillMessage(HWND wnd, uint32_t msg);
