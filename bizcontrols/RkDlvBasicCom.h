// RkDlvBasicCom: the product-flavoured bound controls that the plug-in's
// forms place.
//
// - TVmGLabelBtnEdit: the bound button edit that tells whether its text
//   changed during the current visit (Modified, case-sensitive), carries
//   any object the form links to it (freed with it unless told otherwise)
//   and shows its text black while focused.
// - TVmGLabelEdit: the same without its browse button.
// - TVmGLabelEmptyDate, TVmGLabelComBox: the bound date and combo box; the
//   combo box paints itself in FocusColor while focused, and with a flat
//   bevel draws its own drop-down button that lights up while focused or
//   under the mouse.
// - TVmGRkBitbtn, TVmGRkLabelLabel: the bound bit button and the caption-
//   and-value label under the product's names.
//
// The three labelled controls lay out with their caption label through
// ILabelCompIntf. The linked object goes before the edit's own parts do,
// so a linked object that looks at the edit while it goes still finds it
// whole.
#pragma once

#include "bizcontrols/VmCompInterface.h"
#include "bizcontrols/rkBasicinfoComponent.h"

enum class TFrameWork : uint8_t { fwNo, fwConcatInfo, fwResetTop, fwfwResetTop2 };

class TVmGLabelBtnEdit : public TGLabelBtnEdit, public ILabelCompIntf {
 public:
  explicit TVmGLabelBtnEdit(TComponent* AOwner);
  void BeforeDestruction() override;

  // Frees the linked object when AutoFreeLinkObject is on and one is linked.
  void FreeLinkObject();
  // Answers the text; Modified tells whether it differs from the text
  // remembered on entering (or at the last check), which it then becomes.
  virtual String CheckValue(const String& AText);

  bool AutoFreeLinkObject() const { return FAutoFreeLinkObject; }
  void SetAutoFreeLinkObject(bool AValue) { FAutoFreeLinkObject = AValue; }
  bool blank() { return Blank(); }
  bool CheckBlank() const { return FCheckBlank; }
  void SetCheckBlank(bool AValue) { FCheckBlank = AValue; }
  const String& CheckErrorMsg() const { return FCheckErrorMsg; }
  void SetCheckErrorMsg(const String& AValue) { FCheckErrorMsg = AValue; }
  String LabelCaption() const { return Caption(); }
  void SetLabelCaption(const String& ACaption) override { SetCaption(ACaption); }
  TObject* LinkObject() const { return FLinkObject; }
  void SetLinkObject(TObject* AValue) { FLinkObject = AValue; }
  bool Modified() const { return FModified; }
  void SetModified(bool AValue) { FModified = AValue; }
  TFrameWork FrameWork() const { return FFrameWork; }
  void SetFrameWork(TFrameWork AValue) { FFrameWork = AValue; }

  // ILabelCompIntf (no reference counting: the form owns the control).
  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  String GetLabelCaption() override;
  Integer GetLabelLeft() override;
  Integer GetLabelWidth() override;
  Integer GetWidthWithLabel() override;
  bool GetCaptionHasHotKey() override;
  void SetWidthWithLabel(Integer W, Integer ALabelWidth) override;
  void SetLabelLeft(Integer X) override;

  void Dispatch(TMessage& message) override;

 private:
  bool FAutoFreeLinkObject = true;
  bool FCheckBlank = true;
  String FCheckErrorMsg;
  String FFieldValue;  // the text when the control was entered
  TFrameWork FFrameWork = TFrameWork::fwNo;
  TObject* FLinkObject = nullptr;
  bool FModified = false;
  TColor FOldFontColor = clWindowText;
};

class TVmGLabelEdit : public TVmGLabelBtnEdit {
 public:
  explicit TVmGLabelEdit(TComponent* AOwner);
};

class TVmGLabelEmptyDate : public TGLabelEmptyDate, public ILabelCompIntf {
 public:
  explicit TVmGLabelEmptyDate(TComponent* AOwner);

  String LabelCaption() const { return Caption(); }
  void SetLabelCaption(const String& ACaption) override { SetCaption(ACaption); }
  TFrameWork FrameWork() const { return FFrameWork; }
  void SetFrameWork(TFrameWork AValue) { FFrameWork = AValue; }
  bool IniEnable() const { return FIniEnable; }
  void SetIniEnable(bool AValue) { FIniEnable = AValue; }

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  String GetLabelCaption() override;
  Integer GetLabelLeft() override;
  Integer GetLabelWidth() override;
  Integer GetWidthWithLabel() override;
  bool GetCaptionHasHotKey() override;
  void SetWidthWithLabel(Integer W, Integer ALabelWidth) override;
  void SetLabelLeft(Integer X) override;

 private:
  TFrameWork FFrameWork = TFrameWork::fwNo;
  bool FIniEnable = false;
};

class TVmGLabelComBox : public TGLabelComBox, public ILabelCompIntf {
 public:
  explicit TVmGLabelComBox(TComponent* AOwner);

  String LabelCaption() const { return Caption(); }
  void SetLabelCaption(const String& ACaption) override { SetCaption(ACaption); }
  TFrameWork FrameWork() const { return FFrameWork; }
  void SetFrameWork(TFrameWork AValue) { FFrameWork = AValue; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool AValue);
  // Focused or under the mouse.
  bool InFocus() const { return FInFocus; }
  // The drop-down button's area that the flat look draws (client
  // coordinates).
  TRect FlatButtonRect() const;

  HRESULT QueryInterface(const TGUID& iid, void** obj) override;
  int32_t AddRef() override { return -1; }
  int32_t Release() override { return -1; }
  String GetLabelCaption() override;
  Integer GetLabelLeft() override;
  Integer GetLabelWidth() override;
  Integer GetWidthWithLabel() override;
  bool GetCaptionHasHotKey() override;
  void SetWidthWithLabel(Integer W, Integer ALabelWidth) override;
  void SetLabelLeft(Integer X) override;

  void Dispatch(TMessage& message) override;

 protected:
  void PaintWindow(HDC dc) override;

 private:
  bool FFlat = false;
  TFrameWork FFrameWork = TFrameWork::fwNo;
  bool FInFocus = false;
};

class TVmGRkBitbtn : public TGRkBitbtn {
 public:
  explicit TVmGRkBitbtn(TComponent* AOwner) : TGRkBitbtn(AOwner) {}
};

class TVmGRkLabelLabel : public TRKLabelLabel {
 public:
  explicit TVmGRkLabelLabel(TComponent* AOwner) : TRKLabelLabel(AOwner) {}
  TFrameWork FrameWork() const { return FFrameWork; }
  void SetFrameWork(TFrameWork AValue) { FFrameWork = AValue; }

 private:
  TFrameWork FFrameWork = TFrameWork::fwNo;
};

void RkDlvBasicComInitialize();
