// The XML document over libxml2. libxml2 keeps UTF-8; the system's texts
// are GBK: names and texts are converted at every get and set.
//
// Parsing never prints (libxml2's error output is switched off per call)
// and never reaches the network. Node wrappers hold their document and the
// document's generation: dropping or replacing the tree advances the
// generation, and a wrapper from an older one refuses to work.
#include "platform/xml/XMLDoc.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"

namespace {

// The pointer leads into the argument's own buffer. In X(GBKToUTF8(name)) the temporary lives
// until the full expression ends, which covers the call it is passed to, but the result must not
// be kept.
const xmlChar* X(const String& utf8) { return reinterpret_cast<const xmlChar*>(utf8.c_str()); }

String FromX(const xmlChar* s) { return s ? UTF8ToGBK(reinterpret_cast<const char*>(s)) : String(); }

// libxml2 allocates what it hands out; this frees it on every path.
struct TXmlFree {
  void operator()(xmlChar* p) const { xmlFree(p); }
};
using TXmlText = std::unique_ptr<xmlChar, TXmlFree>;

bool IsGBKFamily(const String& encoding) {
  return SameText(encoding, "GBK") || SameText(encoding, "GB2312") || SameText(encoding, "GB18030") ||
         SameText(encoding, "CP936");
}

// Reads libxml2's last recorded error, so Parse resets that before parsing and calls this straight
// after a failure. The message ends in a line break, hence the Trim.
String LastParseError() {
  const xmlError* e = xmlGetLastError();
  if (!e || !e->message) return "malformed XML";
  String m = Trim(UTF8ToGBK(e->message));
  return e->line > 0 ? Format("%s (line %d)", {m, e->line}) : m;
}

// The error is still recorded when printing is off, which LastParseError needs. Blanks are kept,
// so the indentation between elements arrives as text nodes; the child walks below therefore test
// each node's type.
constexpr int ParseOptions = XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NONET;

class TXMLDocument;

// A view of one node, made anew by each Wrap, so two wrappers may stand for the same node. The
// tree owns the node; a wrapper never frees its own.
class TXMLNode : public TInterfacedObject, public IXMLNode {
 public:
  TXMLNode(TXMLDocument* doc, xmlNodePtr node);

  String NodeName() override;
  String Text() override;
  void SetText(const String& text) override;
  Variant NodeValue() override;
  Integer ChildCount() override;
  ComPtr<IXMLNode> ChildNode(Integer index) override;
  ComPtr<IXMLNode> FindNode(const String& name) override;
  Variant ChildValues(const String& name) override;
  ComPtr<IXMLNode> AddChild(const String& name) override;

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IXMLNode>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }

 private:
  xmlNodePtr Node();
  ComPtr<IInterface> FDocRef;  // keeps the document alive
  TXMLDocument* FDoc;
  xmlNodePtr FNode;
  uint64_t FGeneration;
};

// Owns the libxml2 tree. FDoc and FActive change together: EnsureTree and Parse set both, FreeTree
// clears both. FEncoding and FVersion live beside the tree and are applied in Dump, so they
// survive ClearXML and may be set while inactive, but a successful Parse overwrites the encoding.
class TXMLDocument : public TInterfacedObject, public IXMLDocument {
 public:
  ~TXMLDocument() override { FreeTree(); }

  bool Active() override { return FActive; }
  // Deactivating discards the content: activating again starts from an empty tree, not from the
  // old one.
  void SetActive(bool value) override {
    if (value == FActive) return;
    if (value) {
      EnsureTree();
    } else {
      FreeTree();
    }
    FActive = value;
  }
  String Encoding() override { return FEncoding; }
  void SetEncoding(const String& encoding) override { FEncoding = encoding; }
  String Version() override { return FVersion; }
  void SetVersion(const String& version) override { FVersion = version; }

  void LoadFromXML(const String& xml) override {
    // Blank text is not well-formed XML and would fail in Parse; here it gives an active document
    // without a root element.
    if (Trim(xml).empty()) {
      ClearXML();
      SetActive(true);
      return;
    }
    String utf8 = GBKToUTF8(xml);
    // The text is GBK whatever its declaration says; libxml2 reads it as
    // the UTF-8 it has become.
    Parse(utf8.data(), utf8.size(), "UTF-8");
  }

  void LoadFromFile(const String& fileName) override {
    std::vector<uint8_t> bytes = ReadFileBytes(fileName);
    if (bytes.empty()) {
      ClearXML();
      SetActive(true);
      return;
    }
    // File bytes are not converted first, so the null encoding lets libxml2 detect it from the
    // byte order mark or the declaration.
    Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), nullptr);
  }

  void ClearXML() override {
    // Read before FreeTree clears it: an active document stays active with an empty tree, an
    // inactive one stays inactive.
    bool wasActive = FActive;
    FreeTree();
    if (wasActive) EnsureTree();
  }

  ComPtr<IXMLNode> DocumentElement() override {
    if (!FActive) return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(FDoc);
    return root ? Wrap(root) : nullptr;
  }

  ComPtr<IXMLNode> AddChild(const String& name) override {
    // Makes the tree if there is none, so a new document can be filled without being activated
    // first.
    SetActive(true);
    if (xmlDocGetRootElement(FDoc)) throw EXMLDocError("Only one root element is allowed in a document");
    xmlNodePtr root = xmlNewDocNode(FDoc, nullptr, X(GBKToUTF8(name)), nullptr);
    xmlDocSetRootElement(FDoc, root);
    return Wrap(root);
  }

  String XML() override {
    if (!FActive || !xmlDocGetRootElement(FDoc)) return String();
    bool gbk = IsGBKFamily(FEncoding);
    String dumped = Dump(FEncoding.empty() ? "UTF-8" : FEncoding);
    // These bytes are already in the system's encoding family; converting them from UTF-8 would
    // garble them.
    if (gbk) return dumped;
    if (FEncoding.empty() || SameText(FEncoding, "UTF-8")) return UTF8ToGBK(dumped);
    // Reached for encodings libxml2 can write but this method does not convert, such as UTF-16.
    throw EXMLDocError(Format("Cannot hand out the text of a document in encoding %s", {FEncoding}));
  }

  void SaveToFile(const String& fileName) override {
    if (!FActive) throw EXMLDocError("XML document is not active");
    String bytes = Dump(FEncoding.empty() ? "UTF-8" : FEncoding);
    WriteFileText(fileName, bytes);
  }

  // For node wrappers.
  uint64_t Generation() const { return FGeneration; }
  bool IsActive() const { return FActive; }
  ComPtr<IXMLNode> Wrap(xmlNodePtr node) { return ComPtr<IXMLNode>(Create<TXMLNode>(this, node)); }
  // The tree changed under existing wrappers: none of them may be used.
  void Invalidate() { ++FGeneration; }

 protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return Offer<IXMLDocument>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
  }

 private:
  void EnsureTree() {
    if (FDoc) return;
    FDoc = xmlNewDoc(X(FVersion.empty() ? String("1.0") : FVersion));
    FActive = true;
  }

  void FreeTree() {
    if (FDoc) xmlFreeDoc(FDoc);
    FDoc = nullptr;
    FActive = false;
    Invalidate();
  }

  void Parse(const char* data, size_t size, const char* encoding) {
    // xmlReadMemory takes the size as an int, so a larger one would not survive the cast below.
    if (size > size_t(INT_MAX)) throw EDOMParseError("XML text too large");
    xmlResetLastError();
    xmlDocPtr doc = xmlReadMemory(data, int(size), nullptr, encoding, ParseOptions);
    if (!doc) throw EDOMParseError(LastParseError());
    // The old tree goes only after the new one has parsed. Malformed text throws above and leaves
    // the content and its wrappers usable.
    FreeTree();
    FDoc = doc;
    FActive = true;
    if (doc->version) FVersion = FromX(doc->version);
    // The declared encoding, as the declaration named it.
    FEncoding = doc->encoding ? FromX(doc->encoding) : String();
  }

  String Dump(const String& encoding) {
    // SetVersion changes only FVersion, so the tree's copy is replaced before writing. libxml2
    // frees this string with the document, so the new one must come from its own allocator.
    xmlFree(const_cast<xmlChar*>(FDoc->version));
    FDoc->version = xmlStrdup(X(FVersion.empty() ? String("1.0") : FVersion));
    xmlChar* mem = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(FDoc, &mem, &size, encoding.c_str());
    TXmlText hold(mem);
    if (!mem) throw EXMLDocError(Format("Cannot write the XML document in encoding %s", {encoding}));
    // The size is passed because encodings such as UTF-16 contain zero bytes, which would end a C
    // string early.
    return String(reinterpret_cast<const char*>(mem), size_t(size));
  }

  xmlDocPtr FDoc = nullptr;
  bool FActive = false;
  String FEncoding;
  String FVersion = "1.0";
  uint64_t FGeneration = 0;
};

TXMLNode::TXMLNode(TXMLDocument* doc, xmlNodePtr node)
    : FDocRef(static_cast<IXMLDocument*>(doc)), FDoc(doc), FNode(node), FGeneration(doc->Generation()) {}

// Every access to the node goes through this check. A wrapper made at generation 1 throws once a
// reload has moved the document to 2, before FNode, by then freed, is touched.
xmlNodePtr TXMLNode::Node() {
  if (!FDoc->IsActive() || FDoc->Generation() != FGeneration)
    throw EXMLDocError("The XML node no longer belongs to an active document");
  return FNode;
}

String TXMLNode::NodeName() { return FromX(Node()->name); }

// Gathers the text of all descendants: for <a>x<b>y</b>z</a> it gives "xyz", where NodeValue gives
// "xz".
String TXMLNode::Text() {
  TXmlText t(xmlNodeGetContent(Node()));
  return FromX(t.get());
}

void TXMLNode::SetText(const String& text) {
  xmlNodePtr n = Node();
  bool hadElements = false;
  for (xmlNodePtr c = n->children; c;) {
    // Taken before the node is freed, since its links go with it.
    xmlNodePtr next = c->next;
    hadElements = hadElements || c->type == XML_ELEMENT_NODE;
    xmlUnlinkNode(c);
    xmlFreeNode(c);
    c = next;
  }
  // Wrappers of removed elements must not reach freed nodes.
  if (hadElements) {
    FDoc->Invalidate();
    // This wrapper's own node survives, so it moves on to the new generation. All other existing
    // wrappers of the document stop working, even those outside this subtree.
    FGeneration = FDoc->Generation();
  }
  // Added as content, not parsed: "&" and "<" stay characters.
  if (!text.empty()) xmlNodeAddContent(n, X(GBKToUTF8(text)));
}

// Joins only the direct text and CDATA children. Null means there were none, which differs from an
// empty string.
Variant TXMLNode::NodeValue() {
  xmlNodePtr n = Node();
  bool any = false;
  String utf8;
  for (xmlNodePtr c = n->children; c; c = c->next) {
    if (c->type != XML_TEXT_NODE && c->type != XML_CDATA_SECTION_NODE) continue;
    any = true;
    if (c->content) utf8 += reinterpret_cast<const char*>(c->content);
  }
  if (!any) return Variant::Null();
  return Variant(UTF8ToGBK(utf8));
}

Integer TXMLNode::ChildCount() {
  Integer count = 0;
  for (xmlNodePtr c = Node()->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) ++count;
  return count;
}

ComPtr<IXMLNode> TXMLNode::ChildNode(Integer index) {
  Integer i = 0;
  for (xmlNodePtr c = Node()->children; c; c = c->next) {
    if (c->type != XML_ELEMENT_NODE) continue;
    // Only elements advance i: with children blank, b, blank, c, index 1 gives c. A negative index
    // matches nothing and ends in the exception below.
    if (i++ == index) return FDoc->Wrap(c);
  }
  throw EListError(Format("List index out of bounds (%d)", {index}));
}

// Returns the first match among the direct children, comparing case-sensitively, or null if there
// is none.
ComPtr<IXMLNode> TXMLNode::FindNode(const String& name) {
  String utf8 = GBKToUTF8(name);
  for (xmlNodePtr c = Node()->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, X(utf8))) return FDoc->Wrap(c);
  return nullptr;
}

// A missing child throws, while a child without text gives Null, so a caller can tell the two
// apart.
Variant TXMLNode::ChildValues(const String& name) {
  ComPtr<IXMLNode> child = FindNode(name);
  if (!child) throw EXMLDocError(Format("Node \"%s\" not found", {name}));
  return child->NodeValue();
}

// Appends after the existing children and frees nothing, so the generation stays and earlier
// wrappers remain usable.
ComPtr<IXMLNode> TXMLNode::AddChild(const String& name) {
  xmlNodePtr n = Node();
  xmlNodePtr child = xmlNewDocNode(n->doc, nullptr, X(GBKToUTF8(name)), nullptr);
  xmlAddChild(n, child);
  return FDoc->Wrap(child);
}

}  // namespace

ComPtr<IXMLDocument> NewXMLDocument() { return ComPtr<IXMLDocument>(Create<TXMLDocument>()); }
