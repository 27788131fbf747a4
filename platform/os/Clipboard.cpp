/*
 * Passes clipboard reads and writes straight to the system layer, so no text is held here.
 */
#include "platform/os/Clipboard.h"

#include "platform/sys/SysLayer.h"

String TClipboard::AsText() const {
  // A first call without a buffer gets the length that sizes the string.
  uint32_t n = Sys().GetClipboardText(nullptr, 0);
  String s(n, '\0');
  if (n > 0) Sys().GetClipboardText(s.data(), n + 1);
  return s;
}

void TClipboard::SetAsText(const String& text) { Sys().SetClipboardText(text.data(), uint32_t(text.size())); }

bool TClipboard::HasText() const { return Sys().HasClipboardText() != 0; }

TClipboard& Clipboard() {
  static TClipboard clipboard;
  return clipboard;
}
