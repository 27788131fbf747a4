// The grid's filter as other components see it (IgaFilterList over the
// grid's criteria), the builder's criteria over the controller's fields,
// and the filter streams: ".flt" files through the file dialogs and the
// grid's current filter under the default name.
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "grids/tests/DbGridTestUtil.h"
#include "grids/uvqFilterStream.h"
#include "grids/uvqGridFilter.h"
#include "platform/os/Files.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Dialogs.h"

namespace {

using K = TvqFilterOperatorKind;
using B = TvqFilterBoolOperatorKind;

// A scratch folder, removed with the fixture.
struct TScratchDir {
  String Path;
  TScratchDir() {
    // The counter separates fixtures within one process and the process id separates processes
    // running at once, so no two folders share a path.
    static int run = 0;
    Path = GetTempDir() + "kelo-gridfilter-" + std::to_string(getpid()) + "-" + std::to_string(++run);
    ForceDirectories(Path);
  }
  ~TScratchDir() {
    // The overload taking an error code reports a failed removal through ec, since an exception
    // leaving a destructor would end the program.
    std::error_code ec;
    std::filesystem::remove_all(Path, ec);
  }
  String File(const String& AName) const { return Path + "/" + AName; }
};

// Runs the work and gives back the message of a platform Exception. The marker text for a quiet
// run lets success and failure be checked with the same string comparison. Exceptions of other
// types pass through to the test framework.
String ExceptionText(const std::function<void()>& AWork) {
  try {
    AWork();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "(no exception)";
}

// Reads in pieces of 256 bytes from the stream's current position until a read fails or brings
// nothing, so an error ends the result just as the end of the data does. The caller keeps the
// stream alive; a temporary ComPtr in the argument lives until the call has returned.
std::vector<uint8_t> StreamBytes(IStream* AStream) {
  std::vector<uint8_t> bytes;
  uint8_t buffer[256];
  uint32_t got = 0;
  while (AStream->Read(buffer, sizeof buffer, &got) >= 0 && got > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  return bytes;
}

class GridFilterTest : public DbGridTest {
 protected:
  // Columns follow the fields of the test data: 0 is ID, 1 is Name and 2 is Amount.
  TgaColumn* Column(Integer AIndex) { return grid->Columns()->GetColumn(AIndex); }
  // Counts the rows left after filtering. The tests call Process() between changing a filter and
  // asking for this number.
  Integer Rows() { return grid->DataController()->GetRowCount(); }
  // The criteria data of a filter "ID > AValue".
  TOwned<TMemoryStream> IdAbove(Integer AValue) {
    // A criteria object of its own builds the data, so the grid's current filter stays untouched
    // and the result can serve as the expected bytes.
    auto owned = MakeOwned<TvqGridFilterCriteria>();
    TvqGridFilterCriteria& criteria = *owned;
    criteria.SetDataController(grid->DataController());
    criteria.AddItem(criteria.Root(), Column(0)->DataField(), K::foGreater, Variant(AValue), IntToStr(AValue));
    auto data = MakeOwned<TMemoryStream>();
    criteria.WriteData(*data);
    // Writing leaves the position at the end. Rewinding here lets callers pass the stream straight
    // to a reader.
    data->SetPosition(0);
    return data;
  }
};

}  // namespace

// Fills a group up to its limit and checks what counts towards it: direct members do, a sub-group
// as one, and the members inside that sub-group do not.
TEST_F(GridFilterTest, AGroupTakesAThousandMembersAndNestedGroupsCountOnce) {
  Open(3);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  root->BeginUpdate();
  ComPtr<IgaFilterList> sub = root->AddItemList(B::fboOr);
  for (Integer i = 0; i < 3; ++i) sub->AddItem(Column(0), K::foEqual, Variant(i), IntToStr(i));
  // The loop adds 998 conditions, 1 to 998. With the sub-group that makes 999 members, leaving
  // room for one more before the limit.
  for (Integer i = 1; i < 999; ++i) root->AddItem(Column(0), K::foEqual, Variant(i), IntToStr(i));
  EXPECT_EQ(root->GetCount(), 999);
  EXPECT_TRUE(root->AddItem(Column(1), K::foEqual, Variant("N1"), "N1"));
  EXPECT_EQ(ExceptionText([&] { root->AddItem(Column(0), K::foEqual, Variant(0), "0"); }),
            "过滤条件不能超过1000条");
  // The limit holds for conditions only: a group added to a root with 1000 members is accepted and
  // becomes member 1001, at index 1000, which the next line deletes.
  EXPECT_EQ(ExceptionText([&] { root->AddItemList(B::fboAnd)->GetCount(); }), "(no exception)");
  root->Delete(1000);
  EXPECT_EQ(root->GetCount(), 1000);
  // The sub-group's own members count apart from its parent's.
  EXPECT_EQ(sub->GetCount(), 3);
  // The root is emptied before the update ends, so the thousand conditions are gone by the time
  // the change is closed.
  root->Clear();
  root->EndUpdate();
}

// The handles are counted references to objects whose criteria items can go away first. After that
// a call has to raise an error instead of reaching the freed item.
TEST_F(GridFilterTest, DeadHandlesRefuseEveryCallButQueryInterface) {
  Open(3);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  ComPtr<IgaFilterList> sub = root->AddItemList(B::fboAnd);
  ComPtr<IgaFilterItem> cond = sub->AddItem(Column(0), K::foEqual, Variant(1), "1");
  // Clearing the root frees the nested group and the condition inside it, while sub and cond still
  // hold their interfaces.
  root->Clear();
  const char* dead = "内部错误，接口实现者已释放！";
  EXPECT_EQ(ExceptionText([&] { sub->GetActive(); }), dead);
  EXPECT_EQ(ExceptionText([&] { sub->AddItem(Column(0), K::foEqual, Variant(1), "1"); }), dead);
  EXPECT_EQ(ExceptionText([&] { sub->SaveToStream(); }), dead);
  EXPECT_EQ(ExceptionText([&] { cond->GetName(); }), dead);
  EXPECT_EQ(ExceptionText([&] { cond->GetParent(); }), dead);
  // QueryInterface still answers its own interface, and nothing of the group.
  EXPECT_TRUE(Supports<IgaFilterList>(sub));
  EXPECT_FALSE(Supports<IgaFilterItem>(sub));
}

// Conditions on a data field anywhere in the tree.
Integer ConditionsOn(TvqFilterCriteriaItemList* AGroup, TObject* AField) {
  // Counts through nested groups by recursion. A group adds only what it contains, not itself, and
  // a null field matches every condition.
  Integer n = 0;
  for (Integer i = 0; i < AGroup->Count(); ++i) {
    TvqCustomFilterCriteriaItem* m = AGroup->Items(i);
    // The group check has to come first, because the static_cast in the other branch relies on the
    // member being a condition.
    if (auto* g = dynamic_cast<TvqFilterCriteriaItemList*>(m)) n += ConditionsOn(g, AField);
    else if (!AField || static_cast<TvqFilterCriteriaItem*>(m)->ItemLink() == AField) ++n;
  }
  return n;
}

// The tree holds seven conditions: ID > 1 in the root, one on ID and two on Name in group a, and
// one on ID and two on Amount in the group nested in b.
TEST_F(GridFilterTest, RemovingByColumnSearchesTheWholeTreeFromAnyGroup) {
  Open(5);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  root->AddItem(Column(0), K::foGreater, Variant(1), "1");
  ComPtr<IgaFilterList> a = root->AddItemList(B::fboOr);
  a->AddItem(Column(0), K::foEqual, Variant(2), "2");
  a->AddItem(Column(1), K::foEqual, Variant("N3"), "N3");
  a->AddItem(Column(1), K::foEqual, Variant("N4"), "N4");
  ComPtr<IgaFilterList> b = root->AddItemList(B::fboAnd);
  ComPtr<IgaFilterList> deep = b->AddItemList(B::fboAnd);
  deep->AddItem(Column(0), K::foLess, Variant(9), "9");
  deep->AddItem(Column(2), K::foLess, Variant(9.0), "9");
  deep->AddItem(Column(2), K::foGreater, Variant(0.0), "0");
  TvqFilterCriteriaItemList* tree = grid->DataController()->Filter()->Root();
  ASSERT_EQ(ConditionsOn(tree, Column(0)->DataField()), 3);
  // Asked of the innermost group, it reaches the root's and the sibling's.
  deep->RemoveByItemLink(Column(0));
  // The caller passes the column, while the tree stores the column's data field, so the removal
  // has to translate one into the other before it compares.
  EXPECT_EQ(ConditionsOn(tree, Column(0)->DataField()), 0);
  // Seven conditions less the three on ID leave four: two on Name in a and two on Amount in the
  // innermost group. The groups themselves stay.
  EXPECT_EQ(ConditionsOn(tree, nullptr), 4);
  EXPECT_EQ(a->GetCount(), 2);
  EXPECT_EQ(deep->GetCount(), 2);
  // The grid is an object but not one of its columns. The call raises an error, and the count
  // below shows that no condition was removed.
  EXPECT_EQ(ExceptionText([&] { b->RemoveByItemLink(grid); }), "接口使用错误");
  EXPECT_EQ(ConditionsOn(tree, nullptr), 4);
}

// A sub-group offers two ways of writing that differ in scope: SaveToStream covers the whole
// criteria, WriteData only the group it is called on.
TEST_F(GridFilterTest, ASubGroupWritesItselfAndReadsIntoAnotherGroup) {
  Open(10);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  root->BeginUpdate();
  root->AddItem(Column(0), K::foGreater, Variant(2), "2");
  ComPtr<IgaFilterList> sub = root->AddItemList(B::fboOr);
  sub->AddItem(Column(0), K::foEqual, Variant(4), "4");
  sub->AddItem(Column(0), K::foEqual, Variant(7), "7");
  ComPtr<IgaFilterList> other = root->AddItemList(B::fboAnd);
  other->AddItem(Column(1), K::foEqual, Variant("N1"), "N1");
  root->SetActive(true);
  root->EndUpdate();

  // SaveToStream of the sub-group gives the whole criteria.
  std::vector<uint8_t> whole = StreamBytes(sub->SaveToStream().Get());
  TMemoryStream rootData;
  grid->DataController()->Filter()->WriteData(rootData);
  EXPECT_EQ(whole, rootData.Data());

  // WriteData of the sub-group gives only it, with its own marker.
  TMemoryStream subData;
  sub->WriteData(subData);
  // Nine bytes are the fixed head of a group: four for the marker, one for the combination and
  // four for the member count.
  ASSERT_GE(subData.Size(), 9);
  int32_t marker = 0, count = 0;
  // The count starts at offset 5, which is not aligned for an int32_t, so the values are copied
  // out instead of read through a cast pointer.
  std::memcpy(&marker, subData.Memory(), 4);
  std::memcpy(&count, subData.Memory() + 5, 4);
  EXPECT_EQ(marker, -1);
  EXPECT_EQ(subData.Memory()[4], Byte(B::fboOr));
  EXPECT_EQ(count, 2);

  // Read into the other group, it replaces that group's members and combination.
  subData.SetPosition(0);
  other->ReadData(subData);
  EXPECT_EQ(other->GetCount(), 2);
  EXPECT_EQ(other->GetBoolOperatorKind(), B::fboOr);
  // Reading replaced only what was inside the other group. The root still has its condition and
  // two sub-groups.
  EXPECT_EQ(root->GetCount(), 3);
  Process();
  EXPECT_EQ(Rows(), 2);  // ID > 2 and (4 or 7) twice
}

// ReadData2 and WriteData2 take an IStream, and the bytes going in and coming out have to equal
// those of the stream class.
TEST_F(GridFilterTest, TheIStreamFormsReadAndWriteTheSameData) {
  Open(10);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  TOwned<TMemoryStream> data = IdAbove(6);
  // The adapter takes over the stream, so release() gives up the ownership held by data, which is
  // empty from here on.
  ComPtr<IStream> in = OwnedStreamAdapter(data.release());
  root->BeginUpdate();
  root->ReadData2(in.Get());
  // The filter is switched on explicitly after ReadData2, inside the same update, so that the rows
  // below are filtered.
  root->SetActive(true);
  root->EndUpdate();
  Process();
  // IDs start at 1, so of ten records ID > 6 keeps 7, 8, 9 and 10.
  EXPECT_EQ(Rows(), 4);
  // The plain pointer is kept to look at the bytes afterwards. It stays valid as long as outIntf
  // holds the adapter that owns the stream.
  auto* out = Create<TMemoryStream>();
  ComPtr<IStream> outIntf = OwnedStreamAdapter(out);
  root->WriteData2(outIntf.Get());
  EXPECT_EQ(out->Data(), IdAbove(6)->Data());
}

TEST_F(GridFilterTest, LoadingAnEmptyFilterLeavesItActiveAndShowsEveryRow) {
  Open(6);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  TOwned<TMemoryStream> above = IdAbove(4);
  root->LoadFromStream(*above);
  Process();
  // No SetActive call came before this: LoadFromStream switches the filter on itself. ID > 4 of
  // six records leaves 5 and 6.
  EXPECT_TRUE(root->GetActive());
  EXPECT_EQ(Rows(), 2);
  // Switched off so that the check after the second load shows that loading an empty filter turns
  // it on again.
  root->SetActive(false);

  // The default stream of a grid without conditions reads as an empty filter.
  root->Clear();
  ComPtr<IgaFilterStream> stream(Create<TvqDbGridFilterStream>(grid));
  String name = stream->GetDefaultName();
  EXPECT_EQ(name, "__DefaultGridFilter");
  ComPtr<IStream> current = stream->GetOpenStream(name);
  ASSERT_TRUE(current);
  // LoadFromStream wants the platform's stream class, so the IStream is wrapped for reading.
  TvqStreamOverIStream reader(current);
  root->LoadFromStream(reader);
  Process();
  EXPECT_TRUE(root->GetActive());
  EXPECT_EQ(root->GetCount(), 0);
  // An active filter without conditions lets every record pass, so all six rows are back.
  EXPECT_EQ(Rows(), 6);
  EXPECT_EQ(stream->GetOptions(), TgaFilterDlgOptions{TgaFilterDlgOption::fdoOkBtn});
}

// Works on a criteria object bound to the grid's controller but separate from the grid's own
// filter, so records are tested by direct calls and the rows shown play no part.
TEST_F(GridFilterTest, TheBuilderCriteriaNamesFieldsByTheControllersIdentifiers) {
  Open(5);
  auto owned = MakeOwned<TvqGridFilterCriteria>();
  TvqGridFilterCriteria& criteria = *owned;
  criteria.SetDataController(grid->DataController());
  TObject* amount = Column(2)->DataField();
  // Field and identifier must convert both ways, since written data has to find its field again.
  // An unknown identifier gives null and no exception.
  EXPECT_EQ(criteria.GetIDByItemLink(amount), grid->DataController()->GetItemID(amount));
  EXPECT_EQ(criteria.GetItemLinkByID(criteria.GetIDByItemLink(amount)), amount);
  EXPECT_EQ(criteria.GetItemLinkByID("NoSuchField"), nullptr);

  TvqFilterCriteriaItem* item = criteria.AddItem(criteria.Root(), amount, K::foGreater, Variant(3.0), "3");
  // AddItem returns the general item type. The cast checks that this criteria creates its own kind
  // of item, which can read values from the controller.
  auto* gridItem = dynamic_cast<TvqGridFilterCriteriaItem*>(item);
  ASSERT_NE(gridItem, nullptr);
  EXPECT_EQ(gridItem->GetField(), amount);
  EXPECT_EQ(gridItem->GetFieldName(), grid->DataController()->GetFilterItemFieldName(Column(2)->DataField()));
  // The argument is a record index: record 3 holds 3 * 1.5 = 4.5.
  EXPECT_DOUBLE_EQ(gridItem->GetDataValue(3).AsDouble(), 4.5);
  // Records 0..4 hold Amount 0, 1.5, 3, 4.5, 6.
  criteria.SetActive(true);
  std::vector<bool> passes;
  for (Integer r = 0; r < 5; ++r) passes.push_back(criteria.DoFilterData(r));
  // The comparison is strict. Record 2 holds exactly 3 and fails, while records 3 and 4 with 4.5
  // and 6 pass.
  EXPECT_EQ(passes, (std::vector<bool>{false, false, false, true, true}));

  // A condition without a field reads Null and names nothing; a link that
  // is no data field is a cast error.
  TvqFilterCriteriaItem* bare = criteria.AddItem(criteria.Root(), nullptr, K::foEqual, Variant(1), "1");
  auto* bareItem = static_cast<TvqGridFilterCriteriaItem*>(bare);
  EXPECT_TRUE(bareItem->GetDataValue(0).IsNull());
  EXPECT_EQ(bareItem->GetFieldName(), "");
  // The grid is accepted as a link when the condition is added. The cast error comes only when the
  // field is asked for.
  TvqFilterCriteriaItem* wrong = criteria.AddItem(criteria.Root(), grid, K::foEqual, Variant(1), "1");
  EXPECT_THROW(static_cast<TvqGridFilterCriteriaItem*>(wrong)->GetField(), EInvalidCast);
}

// Conditions are written with field identifiers, and reading looks each one up in the controller
// as it is then, so data can outlive the fields it was made for.
TEST_F(GridFilterTest, AFieldTheGridNoLongerHasDropsItsConditionOnReading) {
  Open(5);
  auto owned = MakeOwned<TvqGridFilterCriteria>();
  TvqGridFilterCriteria& criteria = *owned;
  criteria.SetDataController(grid->DataController());
  criteria.AddItem(criteria.Root(), Column(0)->DataField(), K::foGreater, Variant(1), "1");
  criteria.AddItem(criteria.Root(), Column(1)->DataField(), K::foEqual, Variant("N3"), "N3");
  TMemoryStream data;
  criteria.WriteData(data);

  // The grid moves to data without the Name field: the file still opens,
  // without its condition.
  auto other = MakeOwned<TvqMemDataset>(nullptr);
  other->FieldDefs().Add("ID", TFieldType::ftInteger, 0);
  other->FieldDefs().Add("Amount", TFieldType::ftFloat, 0);
  other->CreateDataset();
  source->SetDataSet(other.get());
  // Lets the grid take over the new dataset before the criteria is read, since the identifiers are
  // looked up in the controller.
  Process();
  data.SetPosition(0);
  auto rereadOwned = MakeOwned<TvqGridFilterCriteria>();
  TvqGridFilterCriteria& reread = *rereadOwned;
  reread.SetDataController(grid->DataController());
  reread.ReadData(data);
  ASSERT_EQ(reread.Root()->Count(), 1);
  // Column(0) is asked again after the switch, so the remaining condition must point to the ID
  // field of the new dataset and not to the earlier one.
  EXPECT_EQ(static_cast<TvqFilterCriteriaItem*>(reread.Root()->Items(0))->ItemLink(), Column(0)->DataField());
  // The dataset belongs to this test and is destroyed at its end, while the source belongs to the
  // fixture. Detaching keeps the source from holding a dead pointer.
  source->SetDataSet(nullptr);
}

TEST_F(GridFilterTest, FilesAreChosenThroughTheDialogsAndHoldTheBareCriteriaData) {
  Open(10);
  TScratchDir dir;
  ComPtr<IgaFilterStream> stream(Create<TvqFilterStream>());
  EXPECT_EQ(stream->GetDefaultName(), "");
  // Dialog records may remain from earlier work. Clearing them makes the count of two below cover
  // only this test's save and open.
  ClearRecordedFileDialogs();
  String name = "keep";
  {
    TFileDialogAnswers answers({dir.File("a")});
    ComPtr<IStream> out = stream->GetSaveStream(name);
    ASSERT_TRUE(out);
    EXPECT_EQ(name, dir.File("a.flt"));  // the default extension is added
    TvqStreamOverIStream writer(out);
    TOwned<TMemoryStream> data = IdAbove(7);
    // A count of 0 copies the whole source stream.
    writer.CopyFrom(*data, 0);
    // Nothing is on disk before the commit.
    EXPECT_FALSE(FileExists(name));
    // The commit creates the file. Until then the written bytes do not appear under the chosen
    // name.
    CommitFilterStream(out.Get());
  }
  std::vector<uint8_t> saved = ReadFileBytes(dir.File("a.flt"));
  // The file is byte for byte the criteria data, with no header or trailer, so it can be read
  // straight back by the grid's filter.
  EXPECT_EQ(saved, IdAbove(7)->Data());

  // Opening: the same file, read back into the grid's filter.
  {
    TFileDialogAnswers answers({dir.File("a.flt")});
    String openName;
    ComPtr<IStream> in = stream->GetOpenStream(openName);
    ASSERT_TRUE(in);
    EXPECT_EQ(openName, dir.File("a.flt"));
    TvqStreamOverIStream reader(in);
    grid->GetFilter()->LoadFromStream(reader);
    Process();
    // ID > 7 of ten records leaves 8, 9 and 10.
    EXPECT_EQ(Rows(), 3);
  }
  // Taken before the cancelled dialogs below, so the list holds the save first and the open
  // second.
  std::vector<TRecordedFileDialog> shown = RecordedFileDialogs();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[0].Save);
  EXPECT_FALSE(shown[1].Save);
  for (const TRecordedFileDialog& d : shown) {
    EXPECT_EQ(d.DefaultExt, "flt");
    EXPECT_EQ(d.Filter, "*.flt|*.flt|*.*|*.*");
  }

  // Cancelled dialogs give no stream and keep the name.
  {
    // An empty answer stands for a cancelled dialog.
    TFileDialogAnswers answers({""});
    String kept = "kept";
    EXPECT_FALSE(stream->GetOpenStream(kept));
    EXPECT_FALSE(stream->GetSaveStream(kept));
    EXPECT_EQ(kept, "kept");
  }
  // A missing file is the platform's open error.
  {
    TFileDialogAnswers answers({dir.File("missing.flt")});
    String missing;
    EXPECT_THROW(stream->GetOpenStream(missing), EFOpenError);
    // The name is handed back only when the file could be opened, so the caller's string is still
    // empty.
    EXPECT_EQ(missing, "");
  }
}

// Saving has three possible ends: given up, failed at the commit, or committed. Only the last may
// change what is on disk.
TEST_F(GridFilterTest, AFailedOrAbandonedSaveLeavesTheOldFilterIntact) {
  Open(10);
  TScratchDir dir;
  const String target = dir.File("old.flt");
  TOwned<TMemoryStream> old = IdAbove(2);
  WriteFileBytes(target, old->Memory(), size_t(old->Size()));
  ComPtr<IgaFilterStream> stream(Create<TvqFilterStream>());

  // Released without a commit: the old file stays, no temporary is left.
  {
    TFileDialogAnswers answers({target});
    String name;
    ComPtr<IStream> out = stream->GetSaveStream(name);
    TvqStreamOverIStream writer(out);
    // Writes only the marker, an incomplete filter that would not read back if it replaced the old
    // file. Leaving the block then releases the stream without a commit.
    writer.WriteValue<int32_t>(-1);
  }
  EXPECT_EQ(ReadFileBytes(target), old->Data());
  // One file in the folder is the old filter itself, so nothing else was left behind.
  EXPECT_EQ(ListFiles(dir.Path, "*").size(), 1u);

  // A folder that does not exist: the commit raises, nothing is written.
  {
    TFileDialogAnswers answers({dir.File("gone/new.flt")});
    String name;
    ComPtr<IStream> out = stream->GetSaveStream(name);
    TvqStreamOverIStream writer(out);
    writer.WriteValue<int32_t>(-1);
    // Asking for the stream succeeds even for a folder that does not exist. The error appears at
    // the commit, so callers have to be ready for it there.
    EXPECT_THROW(CommitFilterStream(out.Get()), EFCreateError);
  }
  // The failed commit does not create the folder on the way either.
  EXPECT_FALSE(DirectoryExists(dir.File("gone")));

  // Replacing: the new data takes the old file's place without a question.
  {
    TFileDialogAnswers answers({target});
    String name;
    ComPtr<IStream> out = stream->GetSaveStream(name);
    TvqStreamOverIStream writer(out);
    TOwned<TMemoryStream> data = IdAbove(8);
    writer.CopyFrom(*data, 0);
    CommitFilterStream(out.Get());
  }
  EXPECT_EQ(ReadFileBytes(target), IdAbove(8)->Data());
}

// Each broken input is read into a fresh criteria, so an empty root afterwards shows that nothing
// of a half-read filter stays behind.
TEST_F(GridFilterTest, BrokenFilterFilesRaiseTheReadersErrors) {
  Open(10);
  TOwned<TMemoryStream> good = IdAbove(3);
  std::vector<uint8_t> bytes = good->Data();
  // The third entry announces 0x7FFFFFFF members, stored low byte first, with no data following.
  // The reader has to report a read error for it like the others.
  const std::vector<std::vector<uint8_t>> broken = {
      std::vector<uint8_t>(bytes.begin(), bytes.begin() + Integer(bytes.size()) / 2),  // cut short
      {0xFF, 0xFF, 0xFF, 0xFF, 0x09, 0x01, 0, 0, 0},                                 // bad combination
      {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x7F},                         // absurd count
      {'T', 'P', 'F', '0', 'x', 'y', 'z'},                                             // not a filter
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    auto owned = MakeOwned<TvqGridFilterCriteria>();
    TvqGridFilterCriteria& criteria = *owned;
    criteria.SetDataController(grid->DataController());
    TMemoryStream data;
    data.WriteBuffer(broken[i].data(), Int64(broken[i].size()));
    // Writing left the position at the end, where a read would fail for any content. Rewinding
    // makes the broken bytes themselves the cause of the error.
    data.SetPosition(0);
    EXPECT_THROW(criteria.ReadData(data), EReadError);
    EXPECT_EQ(criteria.Root()->Count(), 0);
  }
}

// The text shown is built from the values and differs from the text given when adding: \"1;3\" is
// shown as \"(1, 3)\". Saving must not feed the shown form back in, or brackets would pile up.
TEST_F(GridFilterTest, RangesAndListsKeepTheirTextThroughRepeatedSaves) {
  Open(5);
  auto criteria = MakeOwned<TvqGridFilterCriteria>();
  criteria->SetDataController(grid->DataController());
  TObject* id = Column(0)->DataField();
  criteria->AddItem(criteria->Root(), id, K::foBetween, VarArrayOf({Variant(2), Variant(4)}), "2;4");
  criteria->AddItem(criteria->Root(), id, K::foInList, VarArrayOf({Variant(1), Variant(3)}), "1;3");
  criteria->AddItem(criteria->Root(), id, K::foNotInList, VarArrayOf({Variant(5)}), "5");
  const std::vector<String> shown = {"2 与 4", "(1, 3)", "(5)"};
  // Three trips through the grid's filter, as three saves and opens would.
  auto data = MakeOwned<TMemoryStream>();
  criteria->WriteData(*data);
  // Each trip loads what the previous one saved, so a small change to the text would grow from
  // trip to trip and show up by the third.
  for (int trip = 0; trip < 3; ++trip) {
    SCOPED_TRACE(trip);
    data->SetPosition(0);
    grid->GetFilter()->LoadFromStream(*data);
    TvqFilterCriteriaItemList* root = grid->DataController()->Filter()->Root();
    ASSERT_EQ(root->Count(), 3);
    for (Integer i = 0; i < 3; ++i)
      EXPECT_EQ(static_cast<TvqFilterCriteriaItem*>(root->Items(i))->GetDisplayValue(), shown[size_t(i)]);
    // A new stream for each save, so that no bytes of the previous trip remain in the next input.
    data = MakeOwned<TMemoryStream>();
    grid->DataController()->Filter()->WriteData(*data);
  }
  Process();
  EXPECT_EQ(Rows(), 1);  // ID 3: between 2 and 4, in (1, 3), not in (5)
}

// The two ways to get the grid's filter as a stream, from the filter list and from the
// default-named filter stream, have to agree for an empty and for a filled filter.
TEST_F(GridFilterTest, AFilterWithoutConditionsSavesAsAnEmptyStream) {
  Open(4);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  ComPtr<IgaFilterStream> stream(Create<TvqDbGridFilterStream>(grid));
  auto saved = [&] { return StreamBytes(root->SaveToStream().Get()); };
  auto opened = [&] {
    String name = stream->GetDefaultName();
    return StreamBytes(stream->GetOpenStream(name).Get());
  };
  EXPECT_TRUE(saved().empty());
  EXPECT_TRUE(opened().empty());
  // Whatever the root's combination, as long as it holds nothing.
  root->SetBoolOperatorKind(B::fboNotOr);
  EXPECT_TRUE(saved().empty());
  EXPECT_TRUE(opened().empty());
  // With a condition, the whole criteria data.
  root->AddItem(Column(0), K::foGreater, Variant(1), "1");
  TMemoryStream data;
  grid->DataController()->Filter()->WriteData(data);
  EXPECT_EQ(saved(), data.Data());
  EXPECT_EQ(opened(), data.Data());
}

// A failed load must leave the previous conditions, the active state and the shown rows as they
// were, not a partly read or empty filter.
TEST_F(GridFilterTest, AStreamThatDoesNotReadKeepsTheGridsFilter) {
  Open(6);
  ComPtr<IgaFilterList> root = grid->GetFilter();
  TOwned<TMemoryStream> above = IdAbove(4);
  root->LoadFromStream(*above);
  Process();
  ASSERT_EQ(Rows(), 2);
  // The broken data comes from ID > 1, which would show five of the six rows. Two rows afterwards
  // can therefore only come from the old ID > 4.
  std::vector<uint8_t> good = IdAbove(1)->Data();
  const std::vector<std::vector<uint8_t>> broken = {
      std::vector<uint8_t>(good.begin(), good.end() - 1),  // cut short in the value
      {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02, 0, 0, 0},        // two members announced, none there
  };
  for (size_t i = 0; i < broken.size(); ++i) {
    SCOPED_TRACE(i);
    TMemoryStream data;
    // The bytes are set directly, which leaves the new stream's position at the start, so no
    // rewind is needed.
    data.Data() = broken[i];
    EXPECT_THROW(root->LoadFromStream(data), EReadError);
    Process();
    EXPECT_EQ(root->GetCount(), 1);
    EXPECT_TRUE(root->GetActive());
    EXPECT_EQ(Rows(), 2);
  }
}
