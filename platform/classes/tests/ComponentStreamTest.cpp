/*
 * Checks that component images survive writing and reading, and that a collection keeps its items,
 * ids and notifications in order. ImageOf turns a component into bytes through a memory stream,
 * and Back turns bytes into a component, so tests can compare a round trip, the bytes alone, or
 * the error for a damaged image. The collection test uses a small item class and a collection that
 * counts its Update calls.
 */
#include <gtest/gtest.h>

#include "platform/classes/Collection.h"
#include "platform/classes/ComponentStream.h"

namespace {
std::vector<uint8_t> ImageOf(const TStreamComponent& c) {
  TMemoryStream ms;
  WriteComponentImage(ms, c);
  return ms.Data();
}
TStreamComponent Back(const std::vector<uint8_t>& b) {
  TMemoryStream ms;
  // Filling Data directly leaves the new stream's position at 0, so reading starts at the first
  // byte with no seek.
  ms.Data() = b;
  return ReadComponentImage(ms);
}
}  // namespace

// The integers outgrow 8, 16 and 32 bits in turn, and the 300-character text is longer than a
// one-byte length can state.
TEST(ComponentStreamTest, EveryValueKindRoundTrips) {
  TStreamComponent c;
  c.ClassName = "TvqMemDataset";
  c.Name = "md";
  c.Properties = {{"I8", TStreamValue::Integer(-5)},        {"I16", TStreamValue::Integer(1000)},
                  {"I32", TStreamValue::Integer(100000)},   {"I64", TStreamValue::Integer(int64_t(1) << 40)},
                  {"E", TStreamValue::Float(1.0L / 3.0L)},  {"S", TStreamValue::Text("中文")},
                  {"L", TStreamValue::Text(String(300, 'x'))}, {"B", TStreamValue::Boolean(true)},
                  {"Id", TStreamValue::Ident("clRed")},     {"Set", TStreamValue::SetOf({"a", "b"})},
                  {"Data", TStreamValue::Binary({1, 2, 3})}};
  TStreamComponent child;
  child.ClassName = "TField";
  child.Name = "f";
  c.Children.push_back(child);
  TStreamComponent r = Back(ImageOf(c));
  EXPECT_EQ(r.ClassName, "TvqMemDataset");
  EXPECT_EQ(r.Name, "md");
  ASSERT_EQ(r.Properties.size(), c.Properties.size());
  EXPECT_EQ(r.FindProperty("I8")->Value.Int, -5);
  EXPECT_EQ(r.FindProperty("I64")->Value.Int, int64_t(1) << 40);
  EXPECT_EQ(r.FindProperty("E")->Value.Ext, 1.0L / 3.0L);
  EXPECT_EQ(r.FindProperty("L")->Value.Str, String(300, 'x'));
  EXPECT_EQ(r.FindProperty("Set")->Value.SetMembers, (std::vector<String>{"a", "b"}));
  EXPECT_EQ(r.FindProperty("Data")->Value.Bytes, (std::vector<uint8_t>{1, 2, 3}));
  ASSERT_EQ(r.Children.size(), 1u);
  EXPECT_EQ(r.Children[0].Name, "f");
}

// A round trip would still pass if writer and reader changed in step; comparing with fixed bytes
// catches that.
TEST(ComponentStreamTest, ExactBytes) {
  TStreamComponent c;
  c.ClassName = "T";
  c.Properties = {{"P", TStreamValue::Integer(200)}, {"X", TStreamValue::Float(1.5L)}};
  std::vector<uint8_t> expect = {'T', 'P', 'F', '0', 1, 'T', 0, 1, 'P', 3, 200, 0, 1, 'X', 5,
                                 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F, 0, 0};
  EXPECT_EQ(ImageOf(c), expect);
}

TEST(ComponentStreamTest, ClassNamesThatLookLikePrefixOrEndRoundTrip) {
  // These lengths are where a length byte could be mistaken: 0 for an end mark, 240 and 255 for a
  // prefix, with 239 just below. The Flags check shows that no prefix was seen, and the second
  // child that reading went on past the first.
  for (size_t len : {size_t(0), size_t(239), size_t(240), size_t(255)}) {
    TStreamComponent c;
    c.ClassName = String(len, 'C');
    c.Name = "top";
    TStreamComponent child;
    child.ClassName = String(len, 'K');
    child.Name = "kid";
    c.Children = {child, child};
    TStreamComponent r = Back(ImageOf(c));
    EXPECT_EQ(r.ClassName, c.ClassName) << len;
    EXPECT_EQ(r.Flags, 0) << len;
    ASSERT_EQ(r.Children.size(), 2u) << len;
    EXPECT_EQ(r.Children[1].ClassName, child.ClassName) << len;
    EXPECT_EQ(r.Children[1].Name, "kid") << len;
  }
}

TEST(ComponentStreamTest, RefusesHostileImages) {
  struct { std::vector<uint8_t> bytes; const char* message; } cases[] = {
      {{'T', 'P', 'F', '1', 0, 0, 0, 0}, "Invalid stream format"},
      {{'T', 'P', 'F', '0', 0, 0, 1, 'P', 0x0A, 0xFF, 0xFF, 0xFF, 0x7F, 0, 0}, "输入流错误"},
      {{'T', 'P', 'F', '0', 0, 0, 1, 'P', 0x0C, 0xFF, 0xFF, 0xFF, 0xFF}, "输入流错误"},
      {{'T', 'P', 'F', '0', 0, 0, 1, 'P', 0x30}, "Invalid stream format"},
      {{'T', 'P', 'F', '0', 0, 0, 1, 'P'}, "Stream read error"},
  };
  for (auto& c : cases) {
    try {
      Back(c.bytes);
      // Reached only if Back accepts the damaged image. An exception of another type passes the
      // catch and fails the test too.
      ADD_FAILURE() << c.message;
    } catch (const EReadError& e) {
      EXPECT_EQ(e.Message(), c.message);
    }
  }
  // Deeply nested lists stop at the nesting limit instead of the stack.
  std::vector<uint8_t> deep = {'T', 'P', 'F', '0', 0, 0, 1, 'P'};
  deep.insert(deep.end(), 100000, 0x01);
  EXPECT_THROW(Back(deep), EReadError);
}

namespace {
class TTestItem : public TCollectionItem {
 public:
  using TCollectionItem::TCollectionItem;
  Integer Value = 0;
  // The cast is unchecked, so the source must be a TTestItem.
  void Assign(TPersistent* source) override { Value = static_cast<TTestItem*>(source)->Value; }
};
class TTestCollection : public TCollection {
 public:
  TTestCollection() : TCollection([](TCollection* c) -> TCollectionItem* { return Create<TTestItem>(c); }) {}
  int Updates = 0;

 protected:
  void Update(TCollectionItem*) override { ++Updates; }
};
}  // namespace

TEST(CollectionTest, ItemsIdsMovesAndUpdates) {
  TTestCollection c;
  auto* a = static_cast<TTestItem*>(c.Add());
  auto* b = static_cast<TTestItem*>(c.Add());
  b->Value = 7;
  EXPECT_EQ(b->ID(), 1);
  b->SetIndex(0);
  EXPECT_EQ(c.Items(0), b);
  EXPECT_EQ(a->Index(), 1);
  c.BeginUpdate();
  int before = c.Updates;
  c.Add();
  // Removes b, which SetIndex moved to the front.
  c.Delete(0);
  EXPECT_EQ(c.Updates, before);
  c.EndUpdate();
  EXPECT_EQ(c.Updates, before + 1);
  EXPECT_EQ(c.FindItemID(2)->ID(), 2);
  // The item added during the update took ID 2, and the next gets 3: the ID 1 of the deleted b is
  // not used again.
  EXPECT_EQ(c.Add()->ID(), 3);
  // Frees the item directly, not through the collection; the count falling from 3 to 2 shows that
  // it takes itself out.
  a->Free();
  EXPECT_EQ(c.Count(), 2);
  TTestCollection d;
  d.Assign(&c);
  EXPECT_EQ(d.Count(), 2);
  EXPECT_THROW(c.Items(5), EListError);
}
