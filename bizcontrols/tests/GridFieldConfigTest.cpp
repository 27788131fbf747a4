/*
 * Tests how the grid field service picks and orders visible columns, reads order strings, and
 * forwards load and save requests. The fixture fills a field table with eight hidden product
 * entries and hands it to the service, which reads and changes those same entries. A test
 * therefore sets an entry up, calls the service, and looks at the entry again to see what was
 * written back. The event test uses a recording host in place of the table.
 */
#include <gtest/gtest.h>

#include "bizcontrols/rkGridFieldConfigClass.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "platform/rtl/Numbers.h"

using enum TFieldsList;
using enum TBasicType;

namespace {

// Republishes ReadConfigString so that the tests can feed it strings directly, without a host
// event to deliver them.
class TestConfig : public TGGridFieldConfigClass {
 public:
  using TGGridFieldConfigClass::ReadConfigString;
  using TGGridFieldConfigClass::TGGridFieldConfigClass;
};

// Products 16..23 of the fixture catalogue, captions "A".."H", all hidden.
class GridFieldConfig : public testing::Test {
 protected:
  GridFieldConfig() : catalogue(Create<TFixtureCatalogue>()) {
    table = MakeOwned<TBasicRecordAll_C>(nullptr);
    for (Integer id = Integer(flPTypeid); id <= Integer(flPPYZJM); ++id) {
      auto e = MakeOwned<TBasicFieldType>();
      // The caption letter follows the ordinal: flPTypeid gives 'A', the next id 'B', up to 'H'
      // for flPPYZJM. Entry() reverses this sum, so both must change together.
      e->Caption = String(1, char('A' + id - Integer(flPTypeid)));
      table->SetFieldsArray(TFieldsList(id), std::move(e));
    }
    config = MakeOwned<TestConfig>(nullptr);
    config->SetBasicRecordAll_C(table.get());
  }
  TBasicFieldType* Entry(char caption) { return table->FieldsArray(TFieldsList(Integer(flPTypeid) + caption - 'A')); }
  void Show(char caption, Integer order) {
    Entry(caption)->GridVisible = true;
    Entry(caption)->DisplayOrder = order;
  }
  // Returns the chosen fields as a string of captions in list order, so "GD" means G first, then
  // D. The call may also renumber the DisplayOrder of the entries.
  String List() {
    std::vector<TFieldsList> fields;
    Integer n = config->GetGridFieldConfigList(btPtype, 12, fields);
    String out;
    for (Integer i = 0; i < n; ++i) out += table->FieldsArray(fields[size_t(i)])->Caption;
    return out;
  }
  // Snapshot of all eight entries, A to H: the order number, then T if visible, then a space. B at
  // order 5 and visible reads "5T ".
  String Orders() {
    String out;
    for (char c = 'A'; c <= 'H'; ++c) out += IntToStr(Entry(c)->DisplayOrder) + (Entry(c)->GridVisible ? "T" : "") + " ";
    return out;
  }

  // Members are destroyed in reverse order, so config goes before the table it was given, and the
  // catalogue goes last.
  ScopedCatalogue catalogue;
  TOwned<TBasicRecordAll_C> table;
  TOwned<TestConfig> config;
};

}  // namespace

TEST_F(GridFieldConfig, TiesAreBrokenByFieldIdAndTheChangePersists) {
  Show('A', 1);
  Show('B', 1);
  Show('C', 1);
  EXPECT_EQ(List(), "ACB");
  // The three entries tied at 1 are renumbered 1, 2, 3 in the listed order. The second List() then
  // finds no ties and gives the same answer.
  EXPECT_EQ(Entry('A')->DisplayOrder, 1);
  EXPECT_EQ(Entry('C')->DisplayOrder, 2);
  EXPECT_EQ(Entry('B')->DisplayOrder, 3);
  EXPECT_EQ(List(), "ACB");
}

// D at 20 is still in, E at 21 and F at 0 are out. G comes before D because its order 2 is lower,
// although its field id is later in the enumeration.
TEST_F(GridFieldConfig, OnlyVisibleFieldsOfOrdersOneToTwenty) {
  EXPECT_EQ(List(), "");
  Show('D', 20);
  Show('E', 21);
  Show('F', 0);
  Show('G', 2);
  Entry('H')->DisplayOrder = 3;  // hidden
  EXPECT_EQ(List(), "GD");
}

TEST_F(GridFieldConfig, WithoutAFieldTableTheListIsEmpty) {
  config->SetBasicRecordAll_C(nullptr);
  std::vector<TFieldsList> fields;
  EXPECT_EQ(config->GetGridFieldConfigList(btPtype, 0, fields), 0);
  EXPECT_TRUE(fields.empty());
}

// Entries cut short, unknown captions and stray separators are skipped;
// the good entries around them still apply.
TEST_F(GridFieldConfig, OrderStringsWithBadEntries) {
  const String before = Orders();
  for (const char* bad : {"", ",", ";", "a,1", "A,1", "未知,1,T;", ",,;", "Z,3,T;"}) {
    config->ReadConfigString(btPtype, bad);
    EXPECT_EQ(Orders(), before) << bad;
  }
  // "x" lacks its parts and the unknown caption matches no entry, so both are skipped. B becomes 5
  // and visible, C becomes 7 and stays hidden. In "2x" the leading digits count, giving D order 2,
  // and the last entry needs no closing semicolon.
  config->ReadConfigString(btPtype, "x;B,5,T;未知,2,T;C,7,F;D,2x,T");
  EXPECT_EQ(Orders(), "0 5T 7 2T 0 0 0 0 ");
}

namespace {

struct Recorder : TObject {
  void Load(TObject* Sender, TBasicType ABasicType, Integer nMoudle, char cMode, const String& ATitle,
            const String& AUseGridLimit, String& configstr, String& designstr, String& captionstr) {
    // Logged before the strings are overwritten below, so the record shows what the caller passed
    // in.
    Calls.push_back(String(1, cMode) + "|" + IntToStr(Integer(ABasicType)) + "|" + IntToStr(nMoudle) + "|" + ATitle +
                    "|" + AUseGridLimit + "|" + configstr);
    LastSender = Sender;
    configstr = "layout";
    designstr = "design";
    captionstr = "captions";
  }
  void Local(TObject* Sender, const String& sAssisTag, Integer nMoudle, char cMode, String& configstr) {
    Calls.push_back(String(1, cMode) + "|" + sAssisTag + "|" + IntToStr(nMoudle) + "|" + configstr);
    LastSender = Sender;
    configstr = "local";
  }
  std::vector<String> Calls;
  TObject* LastSender = nullptr;
};

}  // namespace

// Without handlers the by-reference strings come back untouched. With handlers they carry the
// host's answers, and the sender is the service itself, not the caller passed as the first
// argument.
TEST_F(GridFieldConfig, RequestsGoToTheHostsEventsWithTheServiceAsSender) {
  String c = "c0", d = "d0", k = "k0", l = "l0";
  TObject caller;
  config->DoLoadGridFieldConfig(&caller, btPtype, 12, 'R', "title-2", "1", c, d, k);
  config->DoRWLocalGridFieldConfig(&caller, "", 12, 'R', l);
  EXPECT_EQ(c + d + k + l, "c0d0k0l0");

  Recorder host;
  config->SetOnLoadGridFieldConfig(TLoadGridFieldConfigEvent(&host, &Recorder::Load));
  config->SetOnRWLocalGridFieldConfig(TRWLocalGridFieldConfigEvent(&host, &Recorder::Local));
  config->DoLoadGridFieldConfig(&caller, btPtype, 12, 'W', "title-2", "1", c, d, k);
  EXPECT_EQ(host.LastSender, config.get());
  EXPECT_EQ(c + d + k, "layoutdesigncaptions");
  config->DoRWLocalGridFieldConfig(&caller, "", 12, 'W', l);
  EXPECT_EQ(l, "local");
  EXPECT_EQ(host.Calls, (std::vector<String>{"W|2|12|title-2|1|c0", "W||12|l0"}));
}
