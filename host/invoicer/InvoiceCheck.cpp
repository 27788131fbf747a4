/*
 * Runs the bytes of one import file through a chain that stops at the first failure: parse,
 * declared encoding, schema, then arithmetic. The bill numbers are read straight after the parse,
 * so the later failures still carry them. The libxml2 objects of a call sit in unique_ptrs with
 * the small deleters below, so an early return frees them. The parsed schema is shared by all
 * calls and stays alive until the process ends.
 */
#include "host/invoicer/InvoiceCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/rtl/Encoding.h"

namespace {

struct DocFree {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
struct ParserFree {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};
struct SchemaFree {
  void operator()(xmlSchema* s) const { xmlSchemaFree(s); }
};
struct ValidFree {
  void operator()(xmlSchemaValidCtxt* v) const { xmlSchemaFreeValidCtxt(v); }
};

// libxml2's message on one line: "第N行：message".
std::string Describe(const xmlError* e) {
  std::string msg = e && e->message ? e->message : "unknown error";
  // libxml2 ends its messages with a line feed, which becomes a blank here and is then trimmed.
  for (char& c : msg)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!msg.empty() && msg.back() == ' ') msg.pop_back();
  std::string text = UTF8ToGBK(msg);
  if (e && e->line > 0) return "第" + std::to_string(e->line) + "行：" + text;
  return text;
}

// Keeps the first error the validation reports.
void FirstError(void* data, xmlErrorPtr error) {
  // data is the string CheckInvoice registers with the validation context. A non-empty string
  // marks that an error is already held.
  auto* first = static_cast<std::string*>(data);
  if (first->empty()) first->assign(Describe(error));
}

// The parsed schema, once per process.
xmlSchema* Schema() {
  // Initialised on the first call. A failed parse is kept as null too, so later calls do not try
  // again.
  static xmlSchema* schema = [] {
    std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxt*)> ctxt(
        xmlSchemaNewMemParserCtxt(kKpSchema, int(std::strlen(kKpSchema))), xmlSchemaFreeParserCtxt);
    return ctxt ? xmlSchemaParse(ctxt.get()) : nullptr;
  }();
  return schema;
}

// Searches depth first in document order for a Djh directly under an Fp. An empty match counts as
// not found one level up, where the search goes on.
std::string FindBills(xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(node->name, BAD_CAST "Djh") && node->parent && xmlStrEqual(node->parent->name, BAD_CAST "Fp")) {
      xmlChar* text = xmlNodeGetContent(node);
      std::string bills = text ? reinterpret_cast<const char*>(text) : "";
      // xmlNodeGetContent hands over a copy that the caller must free.
      xmlFree(text);
      return bills;
    }
    std::string inner = FindBills(node->children);
    if (!inner.empty()) return inner;
  }
  return std::string();
}

// Looks at direct children only. A missing element and an empty one both give "".
std::string ChildText(xmlNode* parent, const char* name) {
  for (xmlNode* c = parent->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, BAD_CAST name)) {
      xmlChar* text = xmlNodeGetContent(c);
      std::string s = text ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      return s;
    }
  return std::string();
}

// The client takes a line only when its amount is its quantity times its
// price to the cent: |Sl x Dj - Je| <= 0.01, and not an amount without a
// quantity (no sale). Empty "" when every line does.
std::string CheckAmounts(xmlNode* node, int& line) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(node->name, BAD_CAST "Sph")) {
      // line is passed by reference through the recursion, so the count runs on across the whole
      // document.
      ++line;
      const std::string dj = ChildText(node, "Dj"), sl = ChildText(node, "Sl"), je = ChildText(node, "Je");
      // A line lacking one of the three values is not checked but keeps its place in the count.
      if (dj.empty() || sl.empty() || je.empty()) continue;
      char* end = nullptr;
      const long double p = std::strtold(dj.c_str(), &end), q = std::strtold(sl.c_str(), nullptr),
                        a = std::strtold(je.c_str(), nullptr);
      // Must come before the tolerance test: quantity 0 with amount 0.01 differs by just 0.01 and
      // would pass there.
      if (q == 0 && a != 0) return "第" + std::to_string(line) + "个商品行：数量为0，金额为" + je;
      const long double diff = std::fabs(q * p - a);
      // The 1e-9 absorbs binary rounding. 3 x 33.33 = 99.99 against 100.00 differs by 0.01 and
      // passes; against 100.01 it differs by 0.02 and fails.
      if (diff > 0.01L + 1e-9L) {
        char product[64];
        std::snprintf(product, sizeof product, "%.6Lf", q * p);
        return "第" + std::to_string(line) + "个商品行：数量" + sl + "乘单价" + dj + "得" + product + "，与金额" + je +
               "相差超过0.01";
      }
      continue;
    }
    std::string inner = CheckAmounts(node->children, line);
    if (!inner.empty()) return inner;
  }
  return std::string();
}

}  // namespace

TInvoiceCheck CheckInvoice(const std::string& bytes) {
  TInvoiceCheck r;
  std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
  if (!parser) {
    r.Error = "out of memory";
    return r;
  }
  std::unique_ptr<xmlDoc, DocFree> doc(xmlCtxtReadMemory(parser.get(), bytes.data(), int(bytes.size()), "invoice.xml",
                                                         nullptr, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (!doc) {
    const xmlError* e = xmlCtxtGetLastError(parser.get());
    // The parser context's own error is preferred, with the library's last error as the fallback.
    r.Error = bytes.empty() ? "文件为空" : Describe(e ? e : xmlGetLastError());
    return r;
  }
  r.Bills = UTF8ToGBK(FindBills(xmlDocGetRootElement(doc.get())));
  // A document that declares no encoding is refused as well.
  if (!doc->encoding || xmlStrcasecmp(doc->encoding, BAD_CAST "GBK") != 0) {
    r.Error = "文件编码不是GBK";
    return r;
  }
  xmlSchema* schema = Schema();
  if (!schema) {
    r.Error = "Kp.xsd cannot be read";
    return r;
  }
  std::unique_ptr<xmlSchemaValidCtxt, ValidFree> valid(xmlSchemaNewValidCtxt(schema));
  std::string first;
  xmlSchemaSetValidStructuredErrors(valid.get(), &FirstError, &first);
  int rc = xmlSchemaValidateDoc(valid.get(), doc.get());
  if (rc != 0) {
    // Validation can also fail without reporting an error to the handler, which leaves first
    // empty.
    r.Error = first.empty() ? "schema validation failed" : first;
    return r;
  }
  int line = 0;
  std::string amounts = CheckAmounts(xmlDocGetRootElement(doc.get()), line);
  if (!amounts.empty()) {
    r.Error = amounts;  // the schema let only digits into the numbers: GBK as it is
    return r;
  }
  r.Valid = true;
  return r;
}
