// VmCompInterface: the interface through which the host lays out a
// labelled control (its caption label beside it), and the helpers for
// captions that end in a bracketed hot-key mark such as "[F2]".
#pragma once

#include "platform/rtl/Object.h"
#include "platform/rtl/SysUtils.h"

class ILabelCompIntf : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{0A00D962-F78A-4E0F-9341-2EA7C17F1827}");
  // The label's text without its hot-key mark.
  virtual String GetLabelCaption() = 0;
  virtual Integer GetLabelLeft() = 0;
  virtual Integer GetLabelWidth() = 0;
  // The width of control and label together as they stand.
  virtual Integer GetWidthWithLabel() = 0;
  virtual bool GetCaptionHasHotKey() = 0;
  // Gives control and label together the width W (the label keeps its own).
  virtual void SetWidthWithLabel(Integer W, Integer ALabelWidth) = 0;
  virtual void SetLabelCaption(const String& ACaption) = 0;
  // Moves control and label so that the pair starts at X.
  virtual void SetLabelLeft(Integer X) = 0;

 protected:
  ~ILabelCompIntf() = default;
};

// The caption's last character is "]" (a trail byte 0x5D of a double-byte
// character is no "]").
bool CheckCaptionHasHotKey(const String& ACaption);
// Without its hot-key mark: the last four bytes go, and a double-byte
// character the cut would split goes with them; a caption shorter than
// four bytes that ends in "]" gives "". Others come back unchanged.
String GetCaptionNoHotKey(const String& ACaption);
