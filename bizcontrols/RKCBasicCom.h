// RKCBasicCom: the product-flavoured bit button, panel and label.
//
// - TVmRkBitBtn: a bit button whose glyph comes from a kind (GlyphType):
//   each kind but kzNone loads its library bitmap (two 16 x 16 images,
//   normal and disabled); kzNone keeps the glyph set on the button.
// - TVmRkPanel: a panel that takes a hover colour while the mouse is over
//   it, stretches its picture over what it paints and then lets OnPaint
//   draw.
// - TVmRkLabel: the framework label under the product's name.
#pragma once

#include "bizcontrols/rkbasiccomponent.h"
#include "platform/ui/Picture.h"

enum class TVmBitbtnType : uint8_t {
  kzNone, kzPrint, kzClose, kzHelp, kzAdd, kzDelete, kzEdit, kzOk, kzCancel, kzQuery, kzList, kzAbort, kzRetry,
  kzALeft, kzARight, kzAUp, kzABottom
};

// The library bitmap of a kind ("" for kzNone).
const char* VmBitbtnResourceName(TVmBitbtnType AType);

class TVmRkBitBtn : public TRKBitbtn {
 public:
  explicit TVmRkBitBtn(TComponent* AOwner) : TRKBitbtn(AOwner) {}
  TVmBitbtnType GlyphType() const { return FGlyphType; }
  void SetGlyphType(TVmBitbtnType AValue);
  // The glyph is stored with a form only for kzNone.
  bool GlyphStored() const { return FGlyphType == TVmBitbtnType::kzNone; }

 private:
  TVmBitbtnType FGlyphType = TVmBitbtnType::kzNone;
};

class TVmRkPanel : public TRkPanel {
 public:
  explicit TVmRkPanel(TComponent* AOwner);
  void BeforeDestruction() override;

  TPicture* Picture() const { return FPicture; }
  void SetPicture(TPicture* AValue);
  TColor MouseEnterColor() const { return FMouseEnterColor; }
  void SetMouseEnterColor(TColor AValue);

  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TNotifyEvent OnPaint;

  void Dispatch(TMessage& message) override;

 protected:
  void Paint() override;
  virtual void MouseEnter();
  virtual void MouseLeave();

 private:
  void PictureChanged(TObject* Sender);

  TPicture* FPicture = nullptr;  // owned
  TColor FMouseEnterColor = clBtnFace;
  TColor FMouseLeaveColor = clBtnFace;
  bool FIsSetMouseEnterColor = false;
};

class TVmRkLabel : public TRKLabel {
 public:
  explicit TVmRkLabel(TComponent* AOwner) : TRKLabel(AOwner) {}
};

void RKCBasicComInitialize();
