// The bound edit's selection contract with a selection handler of the
// test's own (no cache): counts that disagree with the array, and the
// record-changed broadcast that walks the form's components.
#include <gtest/gtest.h>

#include "bizcontrols/rkBasicinfoComponent.h"
#include "bizcontrols/tests/EditFormFixture.h"
#include "foundation/rkbasicfun.h"

namespace {

// Answers with the records and the count it is told.
struct TFakeSelection : TObject {
  std::vector<TSelectBasicData> Records;
  Integer Count = 0;
  std::vector<String> Searches;
  void Select(TObject*, TBasicType, TSelectBasicParam& AParam, TSelectBasicOptions,
              std::vector<TSelectBasicData>& AArray, Integer& ACount) {
    Searches.push_back(IntToStr(Integer(AParam.SelectBasicMode)) + ":" + AParam.SearchString);
    AArray = Records;
    ACount = Count;
  }
};

TSelectBasicData Record(const char* typeId, Integer rec) {
  TSelectBasicData d;
  d.TypeId = typeId;
  d.Rec = rec;
  d.FullName = typeId;
  return d;
}

class BoundEditTest : public BizFormTest {
 protected:
  void SetUp() override {
    BizFormTest::SetUp();
    Edit = Add<TGLabelBtnEdit>("edtPtype", 100, 20, 200, 21);
    Edit->SetBasicType(TBasicType::btPtype);
    Edit->OnSelectBasic = TSelectBasicinfoEvent(&Selection, &TFakeSelection::Select);
  }
  TGLabelBtnEdit* Edit = nullptr;
  TFakeSelection Selection;
};

}  // namespace

TEST_F(BoundEditTest, ACountBeyondTheArrayIsCutToItAndAnEmptyArrayChoosesNothing) {
  struct TCase {
    Integer Records;
    Integer Count;
    Integer Kept;  // ReturnCount afterwards
    const char* Typeid;
  };
  Show();
  for (const TCase& c : {TCase{2, 5, 2, "A"}, {0, 3, 2, "A"}, {3, -1, 2, "A"}, {1, 1, 1, "C"}}) {
    Selection.Records.clear();
    const char* ids[] = {"A", "B", "C"};
    for (Integer i = 0; i < c.Records; ++i) Selection.Records.push_back(Record(c.Count == 1 ? "C" : ids[i], i + 1));
    Selection.Count = c.Count;
    Pause();
    ClickIn(Edit->Button(), 4, 6);
    EXPECT_EQ(Edit->ReturnCount(), c.Kept) << c.Records << "/" << c.Count;
    EXPECT_EQ(Edit->Typeid(), c.Typeid) << c.Records << "/" << c.Count;
    EXPECT_LE(size_t(Edit->ReturnCount()), Edit->ReturnArray().size());
  }
  // The browse button hands no search text.
  EXPECT_EQ(Selection.Searches.front(), "2:");
}

TEST_F(BoundEditTest, EnterHandsTheTypedTextAndACancelStopsTheMoveOn) {
  Edit->OnReturnNextCom = TNotifyEvent(&Log, &TBizEventLog::Next);
  Show();
  ClickIn(Edit->Edit());
  Type("ab");
  Key(VK_RETURN);
  EXPECT_EQ(Selection.Searches, (std::vector<String>{"1:ab"}));
  EXPECT_TRUE(Log.Events.empty()) << "nothing chosen: Enter stays";
  Selection.Records = {Record("X", 9)};
  Selection.Count = 1;
  Key(VK_RETURN);
  EXPECT_EQ(Log.Events, (std::vector<String>{"next edtPtype"}));
  EXPECT_EQ(Edit->Typeid(), "X");
  // Without a cache the text stays as typed.
  EXPECT_EQ(Edit->Text(), "ab");
}
