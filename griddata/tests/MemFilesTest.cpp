// Text files, the binary stream and the stored data of the in-memory
// dataset, with truncated and hostile input.
#include <cmath>

#include "griddata/tests/MemTestUtil.h"
#include "platform/os/Files.h"

using enum TFieldType;
using enum TDataSetState;

namespace {

// The names are fixed, so two tests that use the same one could disturb each other. Each test here
// picks its own.
String TempFile(const String& name) { return IncludeTrailingPathDelimiter(GetTempDir()) + "kelo_mem_" + name; }

// Counts the change notices that reach a data link, to show that controls are told after a load
// that failed.
class CountChanges : public TDataLink {
 public:
  int Changes = 0;
  void DataSetChanged() override { ++Changes; }
};

// Little builder of binary streams.
struct Bin {
  std::vector<uint8_t> B;
  // Appends the bytes as they lie in memory, so numbers go out in the byte order of the machine.
  // The returned reference allows the chained calls.
  Bin& Raw(const void* p, size_t n) {
    auto* c = static_cast<const uint8_t*>(p);
    B.insert(B.end(), c, c + n);
    return *this;
  }
  Bin& I32(int32_t v) { return Raw(&v, 4); }
  Bin& I16(int16_t v) { return Raw(&v, 2); }
  Bin& U8(uint8_t v) { return Raw(&v, 1); }
  Bin& F64(double v) { return Raw(&v, 8); }
  // Three letters without a terminator and an 8-byte double, 11 bytes in all. Streams without it
  // are read by the older rules.
  Bin& Ver(double v = 1.0) { return Raw("Ver", 3).F64(v); }
  // A column descriptor is size, type, name length and the name without a terminator: "Qty" takes
  // 4 + 2 + 2 + 3 = 11 bytes.
  Bin& Desc(int32_t size, int16_t type, const String& name) {
    return I32(size).I16(type).I16(int16_t(name.size())).Raw(name.data(), name.size());
  }
  // The length includes the terminating zero: "abc" is written as 4 and four bytes. A length of 1
  // therefore means a text without characters.
  Bin& Str(const String& s) { return I32(int32_t(s.size() + 1)).Raw(s.c_str(), s.size() + 1); }
};

void Load(TvqCustomMemData& ds, const std::vector<uint8_t>& bytes) {
  TMemoryStream s;
  // An empty vector may return a null data pointer, so nothing is written for it.
  if (!bytes.empty()) s.WriteBuffer(bytes.data(), Int64(bytes.size()));
  // Writing left the position at the end, where a load would find no bytes.
  s.SetPosition(0);
  ds.LoadFromStream(s);
}

}  // namespace

TEST(MemText, SaveWritesHeaderAndEditTextsWithCrLf) {
  auto ds = MakeMem({{"ID", ftInteger}, {"Name", ftString}});
  AddRow(*ds, {1, "Abc"});
  String f = TempFile("save.txt");
  ds->SaveToTextFile(f);
  EXPECT_EQ(ReadFileText(f), "ID\tName\r\n1\tAbc\r\n");
  ds->Close();
  ds->SaveToTextFile(TempFile("closed.txt"));  // closed: nothing written
  EXPECT_FALSE(FileExists(TempFile("closed.txt")));
  DeleteFile(f);
}

TEST(MemText, RoundTripKeepsValuesAndNulls) {
  auto ds = MakeMem({{"ID", ftInteger}, {"Name", ftString}, {"Amount", ftFloat}, {"Day", ftDate}, {"Ok", ftBoolean}});
  AddRow(*ds, {1, "中文", 1.25, Variant::FromDate(42409), true});
  // Nulls become empty pieces in the file and must come back as nulls; an Amount read as 0 would
  // show up in the column texts. False is a real value and stays "False".
  AddRow(*ds, {2, Variant::Null(), Variant::Null(), Variant::Null(), false});
  String f = TempFile("round.txt");
  ds->SaveToTextFile(f);
  auto back = MakeMem({{"ID", ftInteger}, {"Name", ftString}, {"Amount", ftFloat}, {"Day", ftDate}, {"Ok", ftBoolean}});
  back->LoadFromTextFile(f);
  EXPECT_EQ(back->RecordCount(), 2);
  EXPECT_EQ(Column(*back, "Name"), (Strings{"中文", ""}));
  EXPECT_EQ(Column(*back, "Amount"), (Strings{"1.25", ""}));
  EXPECT_EQ(Column(*back, "Day"), (Strings{"2016-02-09", ""}));
  EXPECT_EQ(Column(*back, "Ok"), (Strings{"True", "False"}));
  EXPECT_EQ(back->State(), dsBrowse);
  EXPECT_FALSE(back->IsLoading());
  DeleteFile(f);
}

TEST(MemText, UnknownColumnsEmptyPiecesAndHeaderOnly) {
  auto ds = MakeMem();
  AddRow(*ds, {9, "old", 0});
  String f = TempFile("cols.txt");
  // In the first row ID is an empty piece. In the second Name and Ghost are empty, ID is 5, and
  // "extra" lies beyond the header. Unknown and surplus pieces are dropped without shifting the
  // others.
  WriteFileText(f, "Name\tGhost\tID\r\nx\ty\t\r\n\t\t5\textra\r\n");
  ds->LoadFromTextFile(f);
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"x", ""}));
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"", "5"}));
  WriteFileText(f, "ID\tName\r\n");
  // A header without rows still replaces the data, so the dataset ends up empty, unlike with the
  // empty file below.
  ds->LoadFromTextFile(f);
  EXPECT_EQ(ds->RecordCount(), 0);
  AddRow(*ds, {1, "keep", 0});
  WriteFileText(f, "");
  ds->LoadFromTextFile(f);  // empty file: nothing changes
  EXPECT_EQ(ds->RecordCount(), 1);
  DeleteFile(f);
  // The file is gone, so the load fails at opening it, and the record must survive: clearing comes
  // later than that.
  EXPECT_THROW(ds->LoadFromTextFile(f), EFOpenError);
  EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(MemText, AMalformedLineKeepsTheRecordsBeforeItAndLeavesTheDatasetUsable) {
  auto ds = MakeMem();
  CountChanges link;
  TOwned<TDataSource> src = MakeOwned<TDataSource>(nullptr);
  src->SetDataSet(ds.get());
  link.SetDataSource(src.get());
  String f = TempFile("bad.txt");
  WriteFileText(f, "ID\tName\r\n1\ta\r\n2\tb\r\nnot-a-number\tc\r\n4\td\r\n");
  // Taken right before the load, so the notices from linking the data source do not count.
  int before = link.Changes;
  EXPECT_THROW(ds->LoadFromTextFile(f), EDatabaseError);
  EXPECT_EQ(ds->State(), dsBrowse);
  EXPECT_FALSE(ds->IsLoading());
  EXPECT_FALSE(ds->ControlsDisabled());
  EXPECT_GT(link.Changes, before);
  // The row "4" after the bad one is not loaded either: the load stops at the first error and
  // drops the row it was working on.
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"1", "2"}));
  AddRow(*ds, {3, "c", 0});  // still usable
  EXPECT_EQ(ds->RecordCount(), 3);
  // Locals are destroyed in reverse order, so src would go before link. Detaching here ends the
  // connection while both exist.
  link.SetDataSource(nullptr);
  DeleteFile(f);
}

TEST(MemStream, WithoutSignatureEveryValueIsPresent) {
  auto ds = MakeMem({{"RecNo", ftInteger}, {"Qty", ftInteger}});
  Bin b;
  // The stream starts with the column count, and the values follow one another without flag bytes.
  // No record count is stored, so the end of the data ends the load.
  b.I32(1).Desc(4, 3, "Qty").I32(7).I32(-3);
  Load(*ds, b.B);
  EXPECT_EQ(Column(*ds, "Qty"), (Strings{"7", "-3"}));
  EXPECT_EQ(Column(*ds, "RecNo"), (Strings{"1", "2"}));  // record numbers
}

TEST(MemStream, VersionOneFlagsNullsAndFirstFieldRules) {
  auto ds = MakeMem({{"Name", ftString}, {"Qty", ftInteger}});
  Bin b;
  // The names differ in letter case from the fields and must still match.
  b.Ver(1.0).I32(2).Desc(21, 1, "NAME").Desc(4, 3, "qty");
  b.Str("abc").U8(1).I32(5);
  // A string has no flag byte, its length says whether it is null. A null number still carries its
  // four value bytes after the flag, and they have to be read over.
  b.I32(1).U8(0).U8(0).I32(0);  // L = 1: null; flag 0: null
  Load(*ds, b.B);
  EXPECT_EQ(Column(*ds, "Name"), (Strings{"abc", ""}));  // first field not an integer: kept
  EXPECT_EQ(Column(*ds, "Qty"), (Strings{"5", ""}));
}

TEST(MemStream, UnknownColumnsAreSkippedByTheirType) {
  auto ds = MakeMem({{"ID", ftInteger}, {"Qty", ftInteger}});
  Bin b;
  b.Ver().I32(3).Desc(0, 20, "Ghost").Desc(4, 3, "Qty").Desc(8, 6, "Gone");
  // The Ghost value is a count of 2 characters, one more byte and 4 bytes of text. In the next
  // record the count is 0 and nothing follows it. A skip that missed this difference would read
  // Qty from the wrong place.
  b.I32(2).U8(1).Raw(u"hi", 4).U8(1).I32(11).U8(1).F64(1.5);
  b.I32(0).U8(1).I32(12).U8(0).F64(0);
  Load(*ds, b.B);
  EXPECT_EQ(Column(*ds, "Qty"), (Strings{"11", "12"}));
}

TEST(MemStream, LongStringsAreCutToTheColumn) {
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Code", ftString, 3);
  ds->CreateDataset();
  Bin b;
  // The value brings its own length, 7 with the terminator. The column takes "abc", and the rest
  // must be consumed too, or it would be read as another record.
  b.Ver().I32(1).Desc(4, 1, "Code").Str("abcdef");
  Load(*ds, b.B);
  EXPECT_EQ(Column(*ds, "Code"), (Strings{"abc"}));
}

TEST(MemStream, WideStringsAndBlobs) {
  auto ds = MakeMem({{"ID", ftInteger}, {"W", ftWideString}, {"M", ftMemo}});
  Bin b;
  b.Ver().I32(2).Desc(0, 20, "W").Desc(0, 14, "M");
  // The two kinds differ in layout: the wide text has an extra byte between count and characters,
  // the memo has its bytes right after the length.
  b.I32(2).U8(1).Raw(u"\u4e2dx", 4).I32(3).Raw("abc", 3);
  b.I32(0).I32(0);
  Load(*ds, b.B);
  ASSERT_EQ(ds->RecordCount(), 2);
  ds->First();
  EXPECT_EQ(ds->FieldByName("W")->AsWideString(), u"\u4e2dx");
  EXPECT_EQ(ds->FieldByName("M")->AsString(), "abc");
  ds->Next();
  EXPECT_TRUE(ds->FieldByName("W")->IsNull());
  EXPECT_TRUE(ds->FieldByName("M")->IsNull());
}

TEST(MemStream, CorruptInputEndsTheLoadAndLeavesTheDatasetUsable) {
  auto fresh = [] { return MakeMem({{"ID", ftInteger}, {"Name", ftString}, {"Qty", ftInteger}}); };
  Bin good;
  // Each record takes 11 bytes: 6 for the string, 1 for the flag and 4 for the number. The cut
  // versions below rely on this layout.
  good.Ver().I32(2).Desc(21, 1, "Name").Desc(4, 3, "Qty").Str("a").U8(1).I32(1).Str("b").U8(1).I32(2);
  struct Case {
    const char* What;
    std::vector<uint8_t> Bytes;
    size_t Records;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}, 0});
  cases.push_back({"short signature", {'V', 'e'}, 0});
  cases.push_back({"signature only", std::vector<uint8_t>(good.B.begin(), good.B.begin() + 5), 0});
  // Three bytes less leave the last Qty with one of its four, so the second record is dropped
  // whole and the first stays.
  cases.push_back({"cut inside the second record", std::vector<uint8_t>(good.B.begin(), good.B.end() - 3), 1});
  Bin negString;
  negString.Ver().I32(1).Desc(21, 1, "Name").I32(-5).Raw("xxxxxxxx", 8);
  cases.push_back({"negative string length", negString.B, 0});
  Bin hugeString;
  // The first record is complete and is kept. The second claims 2147483647 bytes where one is
  // left.
  hugeString.Ver().I32(1).Desc(21, 1, "Name").Str("ok").I32(0x7FFFFFFF).Raw("x", 1);
  cases.push_back({"oversized string length", hugeString.B, 1});
  Bin negSize;
  negSize.Ver().I32(1).Desc(-8, 3, "Qty").U8(1).I32(1);
  cases.push_back({"negative value size", negSize.B, 0});
  Bin negWide;
  // The dataset has no Ghost field, so it is the skipping of a column that meets the negative
  // count.
  negWide.Ver().I32(1).Desc(0, 20, "Ghost").I32(-1);
  cases.push_back({"negative wide count", negWide.B, 0});
  Bin zeroBytes;
  zeroBytes.I32(1).Desc(0, 3, "Qty").U8(1);  // version 0, Size 0: records of no byte
  cases.push_back({"records of no byte", zeroBytes.B, 0});
  Bin manyFields;
  // Claims 2147483647 columns and describes one, so the reader has to stop at the end of the data
  // and not at the count.
  manyFields.I32(0x7FFFFFFF).Desc(4, 3, "Qty");
  cases.push_back({"field count beyond the data", manyFields.B, 0});
  Bin cutDescriptor;  // the second name is cut short: what follows is no record
  // The name claims 20 bytes, but 4 + 10 = 14 are left, so the bytes meant as values must not turn
  // into records.
  cutDescriptor.Ver().I32(2).Desc(4, 3, "Qty").I32(4).I16(3).I16(20).Raw("Name", 4).U8(1).I32(7).U8(1).I32(8);
  cases.push_back({"descriptor cut short", cutDescriptor.B, 0});
  for (const Case& c : cases) {
    auto ds = fresh();
    // The old row is not part of the expected counts: even a load that finds nothing usable clears
    // it.
    AddRow(*ds, {1, "old", 1});
    EXPECT_NO_THROW(Load(*ds, c.Bytes)) << c.What;
    EXPECT_TRUE(ds->Active()) << c.What;
    EXPECT_EQ(size_t(ds->RecordCount()), c.Records) << c.What;
    EXPECT_FALSE(ds->IsLoading()) << c.What;
    EXPECT_FALSE(ds->ControlsDisabled()) << c.What;
    AddRow(*ds, {9, "new", 9});
    EXPECT_EQ(size_t(ds->RecordCount()), c.Records + 1) << c.What;
  }
  Bin longName;
  // All 256 bytes of the name are present, so its length is the reason for the refusal. Unlike the
  // cases above this one throws, yet the dataset stays open and its controls enabled.
  longName.Ver().I32(1).I32(4).I16(3).I16(256);
  longName.B.resize(longName.B.size() + 256, 'a');
  auto ds = fresh();
  try {
    Load(*ds, longName.B);
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The data is incorrect");
  }
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->RecordCount(), 0);
  EXPECT_FALSE(ds->ControlsDisabled());
}

TEST(MemStream, PersistentDataLoadsOnOpen) {
  Bin b;
  b.Ver().I32(1).Desc(4, 3, "Qty").U8(1).I32(42);
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  ds->FieldDefs().Add("ID", ftInteger);
  ds->FieldDefs().Add("Qty", ftInteger);
  TMemoryStream s;
  s.WriteBuffer(b.B.data(), Int64(b.B.size()));
  s.SetPosition(0);
  // Reading keeps the bytes for later, and the dataset is still closed. The records appear when
  // CreateDataset opens it.
  ds->Persistent()->ReadData(s);
  EXPECT_TRUE(ds->Persistent()->HasData());
  ds->CreateDataset();
  EXPECT_EQ(Column(*ds, "Qty"), (Strings{"42"}));
  TMemoryStream out;
  ds->Persistent()->WriteData(out);
  // WriteData gives back the bytes exactly as they were read, not a new stream made from the
  // current records.
  EXPECT_EQ(out.Data(), b.B);
  ds->Persistent()->SetOption(TvqMemPersistentOption::poNone);
  ds->Close();
  ds->Open();
  EXPECT_EQ(ds->RecordCount(), 0);
}

TEST(MemStream, DataPropertyTravelsThroughAComponentImage) {
  Bin b;
  b.Ver().I32(1).Desc(4, 3, "Qty").U8(1).I32(7).U8(1).I32(8);
  auto src = MakeOwned<TvqMemDataset>(nullptr);
  TMemoryStream s;
  s.WriteBuffer(b.B.data(), Int64(b.B.size()));
  s.SetPosition(0);
  src->Persistent()->ReadData(s);
  src->Persistent()->SetOption(TvqMemPersistentOption::poLoad);
  TStreamComponent image;
  image.ClassName = "TvqMemDataset";
  image.Name = "Mem";
  image.Properties.push_back({"Active", TStreamValue::Boolean(true)});
  // The properties go out under the prefix "Persistent.". It has 11 characters, which is what
  // substr(11) cuts off before ReadProperty gets the name.
  src->Persistent()->DefineProperties(image.Properties, "Persistent.");
  TMemoryStream form;
  WriteComponentImage(form, image);
  form.SetPosition(0);
  TStreamComponent back = ReadComponentImage(form);

  // A form builder replays the image under the loading state.
  auto ds = MakeOwned<TvqMemDataset>(nullptr);
  auto* id = Create<TIntegerField>(ds.get());
  id->SetFieldName("ID");
  id->SetDataSet(ds.get());
  auto* qty = Create<TIntegerField>(ds.get());
  qty->SetFieldName("Qty");
  qty->SetDataSet(ds.get());
  // Active comes first in the image, before the stored data. Under the loading state the request
  // to open is put off until Loaded, when the data has been read as well.
  ds->BeginLoading();
  for (const TStreamProperty& p : back.Properties) {
    if (p.Name == "Active") {
      ds->SetActive(p.Value.Kind == vaTrue);
    } else if (p.Name.rfind("Persistent.", 0) == 0) {
      EXPECT_TRUE(ds->Persistent()->ReadProperty(p.Name.substr(11), p.Value));
    }
  }
  EXPECT_FALSE(ds->Active());
  ds->Loaded();
  EXPECT_TRUE(ds->Active());
  EXPECT_EQ(ds->Persistent()->Option(), TvqMemPersistentOption::poLoad);
  EXPECT_EQ(Column(*ds, "Qty"), (Strings{"7", "8"}));
  // The image has no ID column, and as an integer first field ID is filled with the record
  // numbers.
  EXPECT_EQ(Column(*ds, "ID"), (Strings{"1", "2"}));
}
