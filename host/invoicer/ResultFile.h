// The result text file the invoicing client leaves for each import file.
//
// Layout (lines end in CR LF):
//
//   [澄星开票结果]
//   单据号:<Djh of the invoice>,开具结果:成功 发票号码:<8 digits>
//
// or, for a file that failed,
//
//   [澄星开票结果]
//   单据号:<Djh, empty when unknown>,开具结果:失败：<the first error>
//
// Joined without line ends (as the export form reads it) the head is
// everything up to the first "]", the bill numbers lie between "单据号:"
// and ",开具结果", and the result text runs from "开具结果" to the end. Line
// breaks inside the bill numbers or the error become blanks, so each part
// stays on its line.
//
// Encodings: GBK (the client's own), UTF-8 without or with a byte-order
// mark, UTF-16 little-endian with its mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/invoicer/InvoiceCheck.h"

enum class TResultEncoding { GBK, UTF8, UTF8Bom, UTF16 };

// "gbk", "utf-8", "utf-8-bom", "utf-16" (letter case ignored).
bool ParseResultEncoding(std::string_view name, TResultEncoding& out);

// The file's text in GBK, lines ended by CR LF.
std::string ResultText(const TInvoiceCheck& check, uint32_t invoiceNumber);
// The file's bytes in the encoding.
std::string EncodeResult(const std::string& gbkText, TResultEncoding encoding);
