/*
 * Exercises the XML document through its interfaces alone: a tree is built, saved and read back,
 * texts are fetched by element name, empty and malformed input is loaded, and nodes are used after
 * their tree has changed or their document variable is gone. The tests share no document, so they
 * can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/xml/XMLDoc.h"

namespace {

// The document has no root yet, so the caller's first AddChild makes it.
ComPtr<IXMLDocument> GbkDocument() {
  auto doc = NewXMLDocument();
  doc->SetActive(true);
  doc->SetEncoding("GBK");
  doc->SetVersion("1.0");
  return doc;
}

}  // namespace

TEST(XMLDoc, BuildsAndWritesGbkWithItsDeclaration) {
  auto doc = GbkDocument();
  auto root = doc->AddChild("Kp");
  root->AddChild("Version")->SetText("2.0");
  auto fp = root->AddChild("Fpxx")->AddChild("Fp");
  fp->AddChild("Gfmc")->SetText("澄星药房 & <分店>");
  fp->AddChild("Bz")->SetText("");

  String xml = doc->XML();
  // Searching backwards from position 0 can match only at the very start, so 0 proves the text
  // begins with the declaration.
  EXPECT_EQ(xml.rfind("<?xml version=\"1.0\" encoding=\"GBK\"?>", 0), 0u) << xml;
  EXPECT_NE(xml.find("<Gfmc>澄星药房 &amp; &lt;分店&gt;</Gfmc>"), String::npos) << xml;  // GBK bytes, escaped
  EXPECT_NE(xml.find("<Bz/>"), String::npos);

  // The file holds the same GBK bytes.
  String file = GetTempDir() + "/xmldoc_test.xml";
  doc->SaveToFile(file);
  EXPECT_EQ(ReadFileText(file), xml);

  // A fresh document, so the values below can come only from the file.
  auto back = NewXMLDocument();
  back->LoadFromFile(file);
  EXPECT_EQ(back->Encoding(), "GBK");
  auto gf = back->DocumentElement()->FindNode("Fpxx")->FindNode("Fp")->FindNode("Gfmc");
  ASSERT_TRUE(gf);
  EXPECT_EQ(gf->Text(), "澄星药房 & <分店>");
  DeleteFile(file);
}

TEST(XMLDoc, ReadsElementTextsByNameFromAGbkText) {
  auto doc = NewXMLDocument();
  // A GBK String whatever its declaration says.
  doc->LoadFromXML("<?xml version=\"1.0\" encoding=\"GBK\" standalone=\"yes\" ?>"
                   "<output><ykb904>20.5</ykb904><aac003>张三</aac003><empty></empty><nested><x>1</x></nested></output>");
  auto root = doc->DocumentElement();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->NodeName(), "output");
  // Only direct children count: ykb904, aac003, empty and nested make 4, while x sits one level
  // deeper. The index is zero-based, so ChildNode(3) below is nested.
  EXPECT_EQ(root->ChildCount(), 4);
  EXPECT_EQ(root->ChildValues("ykb904").AsString(), "20.5");
  EXPECT_EQ(root->ChildValues("aac003").AsString(), "张三");
  EXPECT_TRUE(root->ChildValues("empty").IsNull());
  EXPECT_EQ(root->ChildNode(3)->FindNode("x")->Text(), "1");
  try {
    root->ChildValues("missing");
    FAIL();
  } catch (const EXMLDocError& e) {
    EXPECT_EQ(e.Message(), "Node \"missing\" not found");
  }
}

TEST(XMLDoc, EmptyTextIsAnEmptyDocumentAndMalformedTextRaises) {
  auto doc = NewXMLDocument();
  doc->LoadFromXML("");
  EXPECT_TRUE(doc->Active());
  EXPECT_FALSE(doc->DocumentElement());
  EXPECT_EQ(doc->XML(), "");

  // In order: no element at all, a wrong closing tag, an unclosed root, and a declaration without
  // a root, which unlike the empty text is an error.
  for (const char* bad : {"not xml", "<a><b></a>", "<a>", "<?xml version=\"1.0\"?>"}) {
    auto d = NewXMLDocument();
    EXPECT_THROW(d->LoadFromXML(bad), EDOMParseError) << bad;
  }
  // A failed load leaves the document it had.
  auto d = NewXMLDocument();
  d->LoadFromXML("<a>1</a>");
  EXPECT_THROW(d->LoadFromXML("<a>"), EDOMParseError);
  EXPECT_EQ(d->DocumentElement()->Text(), "1");
}

TEST(XMLDoc, NodesOfADroppedTreeRefuseToWork) {
  auto doc = NewXMLDocument();
  doc->LoadFromXML("<a><b>1</b></a>");
  auto b = doc->DocumentElement()->FindNode("b");
  doc->SetActive(false);
  EXPECT_THROW(b->Text(), EXMLDocError);
  doc->LoadFromXML("<a><b>2</b></a>");
  // The new tree has a b too, but the old node stays tied to the dropped tree and must not answer
  // "2".
  EXPECT_THROW(b->Text(), EXMLDocError);

  auto a = doc->DocumentElement();
  auto b2 = a->FindNode("b");
  a->SetText("plain");  // removes the element b
  EXPECT_THROW(b2->Text(), EXMLDocError);
  EXPECT_EQ(a->Text(), "plain");
  EXPECT_THROW(doc->AddChild("second"), EXMLDocError);
}

TEST(XMLDoc, NodeKeepsItsDocumentAlive) {
  ComPtr<IXMLNode> root;
  {
    auto doc = GbkDocument();
    root = doc->AddChild("input");
  }
  // The document variable has gone out of scope, so the root's own reference is all that holds the
  // tree.
  root->AddChild("aac001")->SetText("123");
  EXPECT_EQ(root->FindNode("aac001")->Text(), "123");
}
