#include "host/invoicer/InvoiceCheck.h"

#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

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
  for (char& c : msg)
    if (c == '\r' || c == '\n' || c == '\t') c = ' ';
  while (!msg.empty() && msg.back() == ' ') msg.pop_back();
  std::string text = UTF8ToGBK(msg);
  if (e && e->line > 0) return "第" + std::to_string(e->line) + "行：" + text;
  return text;
}

// Keeps the first error the validation reports.
void FirstError(void* data, xmlErrorPtr error) {
  auto* first = static_cast<std::string*>(data);
  if (first->empty()) first->assign(Describe(error));
}

// The parsed schema, once per process.
xmlSchema* Schema() {
  static xmlSchema* schema = [] {
    std::unique_ptr<xmlSchemaParserCtxt, void (*)(xmlSchemaParserCtxt*)> ctxt(
        xmlSchemaNewMemParserCtxt(kKpSchema, int(std::strlen(kKpSchema))), xmlSchemaFreeParserCtxt);
    return ctxt ? xmlSchemaParse(ctxt.get()) : nullptr;
  }();
  return schema;
}

std::string FindBills(xmlNode* node) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (xmlStrEqual(node->name, BAD_CAST "Djh") && node->parent && xmlStrEqual(node->parent->name, BAD_CAST "Fp")) {
      xmlChar* text = xmlNodeGetContent(node);
      std::string bills = text ? reinterpret_cast<const char*>(text) : "";
      xmlFree(text);
      return bills;
    }
    std::string inner = FindBills(node->children);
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
    r.Error = bytes.empty() ? "文件为空" : Describe(e ? e : xmlGetLastError());
    return r;
  }
  r.Bills = UTF8ToGBK(FindBills(xmlDocGetRootElement(doc.get())));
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
    r.Error = first.empty() ? "schema validation failed" : first;
    return r;
  }
  r.Valid = true;
  return r;
}
