// The clipboard: one text (GBK) for the whole process, kept by the system
// layer so that host and plug-in copy and paste to each other.
#pragma once

#include "platform/rtl/SysUtils.h"

class TClipboard {
 public:
  String AsText() const;
  void SetAsText(const String& text);
  bool HasText() const;
  void Clear() { SetAsText(String()); }
};

// This copy's clipboard object (stateless: everything lives in the layer).
TClipboard& Clipboard();
