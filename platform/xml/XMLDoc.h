// The XML document: a small DOM over libxml2, as far as the system's code
// uses the platform's XML document component.
//
// Texts are GBK on this side and UTF-8 inside libxml2; every get and set
// converts. A document is reached through IXMLDocument and its elements
// through IXMLNode; both are reference-counted and a node keeps its document
// alive. Saving writes the declared encoding (GBK for the system's files)
// with the declaration at the top.
//
// Reproduced: LoadFromXML/LoadFromFile, Active (activating an empty
// document gives one without root; deactivating drops the tree), Encoding
// and Version of the declaration, DocumentElement, AddChild (on the document
// it makes the root), Text of an element (its character content), the child
// element by name (ChildNodes.FindNode) and ChildValues (the text, Null for
// an element without text, "Node "%s" not found" for a missing one),
// the document text (XML) and SaveToFile. Malformed text raises
// EDOMParseError naming libxml2's reason; an empty text loads as an empty
// document. A node used after its document was deactivated or reloaded
// raises instead of touching freed memory.
// Left out: attributes, namespaces, node types other than elements and
// text, formatting options.
#pragma once

#include "platform/rtl/Object.h"
#include "platform/rtl/Variant.h"

KELO_EXCEPTION(EDOMParseError, Exception);
KELO_EXCEPTION(EXMLDocError, Exception);

class IXMLNode : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{6E0C1D2A-4B8F-4F47-9C1E-2D7A5B3E9F10}");
  virtual String NodeName() = 0;
  // The character content of the element and its descendants.
  virtual String Text() = 0;
  // Replaces the element's content with one text (empty: no content).
  virtual void SetText(const String& text) = 0;
  // Text, or Null when the element has no text.
  virtual Variant NodeValue() = 0;
  // Element children only.
  virtual Integer ChildCount() = 0;
  virtual ComPtr<IXMLNode> ChildNode(Integer index) = 0;
  // The first child element of that name (exact match); empty when none.
  virtual ComPtr<IXMLNode> FindNode(const String& name) = 0;
  // NodeValue of the child element of that name; raises EXMLDocError when
  // there is none.
  virtual Variant ChildValues(const String& name) = 0;
  // Appends a child element and answers it.
  virtual ComPtr<IXMLNode> AddChild(const String& name) = 0;

 protected:
  ~IXMLNode() = default;
};

class IXMLDocument : public virtual IInterface {
 public:
  static constexpr TGUID IID = MakeGUID("{A3B1C9E4-7D25-4E6B-8F0A-51C2D3E4F607}");
  virtual bool Active() = 0;
  virtual void SetActive(bool value) = 0;
  virtual String Encoding() = 0;
  virtual void SetEncoding(const String& encoding) = 0;
  virtual String Version() = 0;
  virtual void SetVersion(const String& version) = 0;

  // Parses a GBK text (whatever its declaration says) and activates.
  virtual void LoadFromXML(const String& xml) = 0;
  // Parses a file in the encoding its declaration names and activates.
  virtual void LoadFromFile(const String& fileName) = 0;
  // Drops the tree and the loaded text; the document stays as active as it was.
  virtual void ClearXML() = 0;

  // The root element; empty when there is none.
  virtual ComPtr<IXMLNode> DocumentElement() = 0;
  // Makes the root element (activating the document); raises when there
  // is one already.
  virtual ComPtr<IXMLNode> AddChild(const String& name) = 0;

  // The document's text with its declaration, as a GBK String.
  virtual String XML() = 0;
  // Writes the document in its declared encoding, whole or not at all.
  virtual void SaveToFile(const String& fileName) = 0;

 protected:
  ~IXMLDocument() = default;
};

// A new, inactive, empty document (no owner).
ComPtr<IXMLDocument> NewXMLDocument();
