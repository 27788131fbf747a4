// The invoicing client's reading of one invoice import file: parsed by
// libxml2 (no network, no entity expansion), the declared encoding GBK,
// validated against the client's schema (Kp.xsd), and every line's amount
// checked against its quantity times its price (at most 0.01 apart, as the
// client allows; no amount without a quantity). The outcome carries the
// bill numbers of the invoice (the text of Kp/Fpxx/Fpsj/Fp/Djh), also for a
// file that fails the schema, so that the failure can be reported to the
// bills; a file that cannot be parsed has none.
#pragma once

#include <string>

// The schema's text (Kp.xsd, built in).
extern const char kKpSchema[];

struct TInvoiceCheck {
  bool Valid = false;
  std::string Bills;  // GBK
  std::string Error;  // GBK: the first error, with its line; empty when valid
};

TInvoiceCheck CheckInvoice(const std::string& bytes);
