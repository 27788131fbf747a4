/*
 * Builds the result text in GBK and turns it into bytes only at the end, so the layout is
 * independent of the chosen encoding. ResultText comes first and EncodeResult takes its output;
 * the caller also prints from the unencoded text.
 */
#include "host/invoicer/ResultFile.h"

#include <cstdio>

#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Replaces byte for byte, so a CR LF pair becomes two blanks.
std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\r' || c == '\n') c = ' ';
  return s;
}

}  // namespace

bool ParseResultEncoding(std::string_view name, TResultEncoding& out) {
  struct Entry {
    const char* Name;
    TResultEncoding Encoding;
  };
  for (const Entry& e : {Entry{"gbk", TResultEncoding::GBK}, Entry{"utf-8", TResultEncoding::UTF8},
                         Entry{"utf-8-bom", TResultEncoding::UTF8Bom}, Entry{"utf-16", TResultEncoding::UTF16}})
    if (SameText(name, e.Name)) {
      out = e.Encoding;
      return true;
    }
  return false;
}

// invoiceNumber is used only for a valid check.
std::string ResultText(const TInvoiceCheck& check, uint32_t invoiceNumber) {
  std::string text = "[澄星开票结果]\r\n单据号:" + OneLine(check.Bills) + ",开具结果:";
  if (check.Valid) {
    char number[16];
    // Pads to eight digits: 42 gives "00000042". A longer number is printed whole.
    std::snprintf(number, sizeof number, "%08u", invoiceNumber);
    text += "成功 发票号码:" + std::string(number);
  } else {
    text += "失败：" + OneLine(check.Error);
  }
  return text + "\r\n";
}

std::string EncodeResult(const std::string& gbkText, TResultEncoding encoding) {
  switch (encoding) {
    case TResultEncoding::GBK: return gbkText;
    case TResultEncoding::UTF8: return GBKToUTF8(gbkText);
    case TResultEncoding::UTF8Bom: return "\xEF\xBB\xBF" + GBKToUTF8(gbkText);
    case TResultEncoding::UTF16: {
      std::string bytes = "\xFF\xFE";
      // Low byte first, as the mark announces: "[" becomes 5B 00.
      for (char16_t c : GBKToWide(gbkText)) {
        bytes += char(c & 0xFF);
        bytes += char(c >> 8);
      }
      return bytes;
    }
  }
  return gbkText;
}
