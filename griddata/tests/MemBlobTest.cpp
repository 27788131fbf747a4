// Blob and memo fields of the in-memory dataset and their streams.
#include "griddata/tests/MemTestUtil.h"

using enum TFieldType;

namespace {

// ID is no blob, so B gets blob offset 0 and M offset 1. The tests below pass these offsets to
// GetBlobData, so a new blob field belongs at the end.
TOwned<TvqMemDataset> BlobSet() { return MakeMem({{"ID", ftInteger}, {"B", ftBlob}, {"M", ftMemo}}); }

// Sizes the buffer from the stream, rewinds, and then cuts the result to the count Read returned,
// so a short read leaves no padding zeros.
String ReadAll(TStream& s) {
  String r(size_t(s.Size()), '\0');
  s.SetPosition(0);
  r.resize(size_t(s.Read(r.data(), Int64(r.size()))));
  return r;
}

}  // namespace

TEST(MemBlob, WrittenBytesSurvivePostAndNavigation) {
  auto ds = BlobSet();
  auto* b = static_cast<TBlobField*>(ds->FieldByName("B"));
  EXPECT_EQ(b->Offset(), 0);
  EXPECT_EQ(ds->FieldByName("M")->Offset(), 1);
  ds->Append();
  ds->FieldByName("ID")->SetAsInteger(1);
  {
    // The inner scope destroys the write stream before Post runs.
    TOwned<TStream> s(ds->CreateBlobStream(b, TBlobStreamMode::bmWrite));
    s->WriteBuffer("abc", 3);
  }
  ds->Post();
  ASSERT_EQ(ds->BlobList().size(), 1u);
  EXPECT_EQ(ds->GetBlobData(ds->BlobList()[0], 0), "abc");
  // The new row sets ID alone and moves the cursor onto itself, so First has to fetch the blob
  // from the stored record again.
  AddRow(*ds, {2});
  ds->First();
  EXPECT_EQ(b->AsString(), "abc");
  TOwned<TStream> r(ds->CreateBlobStream(b, TBlobStreamMode::bmRead));
  EXPECT_EQ(ReadAll(*r), "abc");
  ds->Next();
  EXPECT_TRUE(b->IsNull());
  // Letter case tells the two states apart: "(Blob)" for a null field, "(BLOB)" for one with data.
  EXPECT_EQ(b->DisplayText(), "(Blob)");
  ds->First();
  EXPECT_EQ(b->DisplayText(), "(BLOB)");
}

TEST(MemBlob, EmptyMemoHasNoValue) {
  auto ds = BlobSet();
  ds->Append();
  ds->FieldByName("M")->SetAsString("");
  ds->Post();
  EXPECT_TRUE(ds->FieldByName("M")->IsNull());
  // The posted record is still there, so a count of 0 shows that an empty text takes no handle at
  // all.
  EXPECT_EQ(ds->Handles().LiveCount(), 0u);
}

TEST(MemBlob, StreamRules) {
  auto ds = BlobSet();
  auto* m = static_cast<TBlobField*>(ds->FieldByName("M"));
  AddRow(*ds, {1});
  // Writing outside edit, or to a read-only field, is refused.
  EXPECT_THROW(TOwned<TStream>(ds->CreateBlobStream(m, TBlobStreamMode::bmWrite)), EDatabaseError);
  ds->Edit();
  // The dataset is in edit by now, so the refusal can come from the field's flag alone.
  m->SetReadOnly(true);
  try {
    TOwned<TStream> s(ds->CreateBlobStream(m, TBlobStreamMode::bmWrite));
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Field 'M' cannot be modified");
  }
  m->SetReadOnly(false);
  {
    TOwned<TStream> s(ds->CreateBlobStream(m, TBlobStreamMode::bmReadWrite));
    s->WriteBuffer("xyz", 3);
    // Three bytes are written, so 10 past the end is 3 + 10 = 13. Seeking does not grow the
    // stream: the read gets nothing, and the write at 13 makes the size 14.
    EXPECT_EQ(s->Seek(10, soEnd), 13);
    char c;
    EXPECT_EQ(s->Read(&c, 1), 0);
    s->WriteBuffer("!", 1);  // past the end: the gap is zero-filled
    EXPECT_EQ(s->Size(), 14);
    EXPECT_THROW(s->Seek(-1, soBeginning), EStreamError);
    // The refused seek must leave the position where the last write ended.
    EXPECT_EQ(s->Position(), 14);
  }
  ds->Post();
  String v = m->AsString();
  ASSERT_EQ(v.size(), 14u);
  EXPECT_EQ(v.substr(0, 3), "xyz");
  EXPECT_EQ(v.substr(3, 10), String(10, '\0'));
  EXPECT_EQ(v.back(), '!');
}

TEST(MemBlob, CancelRestoresThePreviousBlob) {
  auto ds = BlobSet();
  ds->Append();
  ds->FieldByName("M")->SetAsString("before");
  ds->Post();
  ds->Edit();
  // Both texts exist until Cancel drops the new one. The handle count after Close shows that
  // neither stays behind.
  ds->FieldByName("M")->SetAsString("after");
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "after");
  ds->Cancel();
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "before");
  ds->Delete();
  ds->Close();
  EXPECT_EQ(ds->Handles().LiveCount(), 0u);
}

// Clearing a blob or memo field while editing makes it null, in the
// record buffer and, after the post, in the stored record; Cancel brings
// the old bytes back instead. A Null variant clears the same way.
TEST(MemBlob, ClearedBlobIsNull) {
  for (const char* how : {"Clear", "Null"}) {
    SCOPED_TRACE(how);
    auto ds = BlobSet();
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(1);
    ds->FieldByName("B")->SetAsString("old bytes");
    ds->FieldByName("M")->SetAsString("old memo");
    ds->Post();
    auto clear = [&](TField* f) {
      if (String(how) == "Clear")
        f->Clear();
      else
        f->SetAsVariant(Variant::Null());
    };
    ds->Edit();
    clear(ds->FieldByName("M"));
    EXPECT_TRUE(ds->FieldByName("M")->IsNull());
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("M")->AsString(), "old memo");
    ds->Edit();
    clear(ds->FieldByName("B"));
    clear(ds->FieldByName("M"));
    EXPECT_TRUE(ds->FieldByName("B")->IsNull());
    ds->Post();
    EXPECT_TRUE(ds->FieldByName("B")->IsNull());
    EXPECT_TRUE(ds->FieldByName("M")->IsNull());
    EXPECT_TRUE(ds->FieldByName("M")->AsVariant().IsNull());
    // The record keeps its entry in BlobList with both blobs empty; clearing does not remove the
    // entry.
    ASSERT_EQ(ds->BlobList().size(), 1u);
    EXPECT_EQ(ds->GetBlobData(ds->BlobList()[0], 0), "");
    EXPECT_EQ(ds->GetBlobData(ds->BlobList()[0], 1), "");
    EXPECT_EQ(ds->FieldByName("ID")->AsInteger(), 1);
    ds->Close();
    EXPECT_EQ(ds->Handles().LiveCount(), 0u);
  }
}

TEST(MemBlob, BlobsMoveWithTheirRecordsWhenSorted) {
  auto ds = BlobSet();
  // Posted out of order on purpose: blobs that stayed in place during the sort would read m3, m1,
  // m2.
  for (int i : {3, 1, 2}) {
    ds->Append();
    ds->FieldByName("ID")->SetAsInteger(i);
    ds->FieldByName("M")->SetAsString("m" + std::to_string(i));
    ds->Post();
  }
  ds->SetSortedField("ID");
  EXPECT_EQ(Column(*ds, "M"), (Strings{"m1", "m2", "m3"}));
  EXPECT_EQ(ds->Lookup("ID", 2, "M").AsString(), "m2");
}
