// Favourites: the stack's text form over a catalogue whose kinds and
// offsets differ from raw ordinals, damaged stacks that list the
// favourite with an empty stack, the caption quadruples, popping, and the
// handler's loading, saving and deleting over a dataset.
#include <gtest/gtest.h>

#include "bizcontrols/rkFavoriteStock.h"
#include "bizcontrols/tests/CatalogueFixture.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

namespace {

// Product fields start at 16 and the date block (btNo here) at 300: the
// stack must hold kind and offset, never the raw ordinal.
class TFavCatalogue : public TFixtureCatalogue {
 public:
  // The fixture's mapping serves the other fields. This override, the offset override and the
  // reverse lookup below have to agree, or a stack written by Push would not read back.
  TBasicType GetBasicTypeByField(TFieldsList AField) override {
    if (AField == TFieldsList::flNDate) return TBasicType::btNo;
    return TFixtureCatalogue::GetBasicTypeByField(AField);
  }
  Integer GetOffSetOrFieldsList(TFieldsList AField) override {
    if (AField == TFieldsList::flNDate) return 7;
    return TFixtureCatalogue::GetOffSetOrFieldsList(AField);
  }
  TFieldsList GetOffSetOrFieldsList(Integer ABasicType, Integer AOffSet) override {
    // Kind btNo knows the one offset 7, so a stack entry such as 0,0,8,0 resolves to flNull.
    if (ABasicType == Integer(TBasicType::btNo)) return AOffSet == 7 ? TFieldsList::flNDate : TFieldsList::flNull;
    // The bound is checked before the cast, so a stored offset such as 9999 falls through to
    // flNull instead of becoming an ordinal outside the product fields.
    if (ABasicType == Integer(TBasicType::btPtype) && AOffSet >= 0 && AOffSet <= Integer(TFieldsList::flP_B) - 16)
      return TFieldsList(16 + AOffSet);
    return TFieldsList::flNull;
  }
};

class FavoritesTest : public testing::Test {
 protected:
  ScopedCatalogue Catalogue{Create<TFavCatalogue>()};
  // Kind and offset as the stack writes them; putting an operation number before it and a level
  // after it gives one whole entry.
  const String Name = IntToStr(Integer(TBasicType::btPtype)) + "," +
                      IntToStr(Integer(TFieldsList::flPFullName) - 16);
};

// The field definitions have to be complete before CreateDataSet, which builds the table from
// them. The dataset belongs to the owner, so callers keep a plain pointer.
TClientDataSet* FavTable(TComponent* owner) {
  auto* ds = Create<TClientDataSet>(owner);
  ds->FieldDefs().Add("FID", TFieldType::ftInteger);
  for (const char* f : {"FName", "FStack", "FCaptionStr", "FNumberStr", "FLocalStr"})
    ds->FieldDefs().Add(f, TFieldType::ftString, 200);
  ds->FieldDefs().Add("FModuleNo", TFieldType::ftInteger);
  ds->FieldDefs().Add("FModuleNoTwo", TFieldType::ftInteger);
  ds->CreateDataSet();
  return ds;
}

// The caption, number and local columns stay unset, so a load also meets null text fields. The
// module numbers 7 and 8 match those the handler test gives its TModuleFavorites.
void FavRow(TClientDataSet* ds, Integer id, const String& name, const String& stack) {
  ds->Append();
  ds->FieldByName("FID")->SetAsInteger(id);
  ds->FieldByName("FName")->SetAsString(name);
  ds->FieldByName("FStack")->SetAsString(stack);
  ds->FieldByName("FModuleNo")->SetAsInteger(7);
  ds->FieldByName("FModuleNoTwo")->SetAsInteger(8);
  ds->Post();
}

// Receives the handler's events. Raise makes Delete and Load throw, while Add reports failure
// through its code, so both ways of failing can be tried. The events hold its address, so it has
// to outlive their use.
struct TFavHost : TObject {
  std::vector<Integer> Deleted;
  Integer Code = 0;
  TFavDBRecord Last;
  bool Raise = false;
  void Delete(TObject*, Integer id) {
    if (Raise) throw Exception("locked");
    Deleted.push_back(id);
  }
  void Add(TObject*, const TFavDBRecord& rec, Integer& code) {
    Last = rec;
    code = Code;
  }
  // A load that does not raise leaves the dataset as it is, because the test has already put the
  // rows there.
  void Load(TObject*, Integer, Integer) {
    if (Raise) throw Exception("offline");
  }
};

}  // namespace

TEST_F(FavoritesTest, TwoOperationsAreEightIntegersAndReadBackTheSame) {
  TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
  fav->Push(TFavoriteOps::opGroup, TFieldsList::flPFullName, 0);
  fav->Push(TFavoriteOps::opDistribut, TFieldsList::flNDate, 1);
  const String stack = fav->GetStackStr();
  // Each operation is operation, kind, offset, level. The second reads 2 for opDistribut, 0 for
  // btNo, 7 for flNDate's offset and 1 for its level.
  EXPECT_EQ(stack, "0," + Name + ",0,2,0,7,1");
  TOwned<TOneFavorite> back = MakeOwned<TOneFavorite>();
  back->MakeFromStackStr(stack);
  ASSERT_EQ(back->OperList->Count(), 2);
  EXPECT_EQ(back->OperList->Get(1), "2");
  EXPECT_EQ(back->Records(0)->Field, TFieldsList::flPFullName);
  EXPECT_EQ(back->Records(0)->Level, 0);
  EXPECT_EQ(back->Records(1)->OperType, TFavoriteOps::opDistribut);
  EXPECT_EQ(back->Records(1)->Field, TFieldsList::flNDate);
  EXPECT_EQ(back->Records(1)->Level, 1);
  EXPECT_EQ(back->GetStackStr(), stack);
}

TEST_F(FavoritesTest, ADamagedStackRebuildsNothingAndRaisesNothing) {
  const String big(1 << 20, '1');
  // Covers counts that are not a multiple of four, items that are not numbers, unknown operations
  // and kinds, and offsets without a field. The last text starts with a good entry and ends with
  // operation 9: nothing is kept, so a stack is read whole or not at all.
  const String cases[] = {"1,2,3", "0,2,5,0,1", "a,b,c,d", "9,1,5,0", "-1,2,5,0", "0,99,5,0", "0,15,5,0",
                          "0,2,9999,0", "0,0,8,0", "0,2,5,x", "0,2,5,0,1,2,5", big, "0,2,5,0,9,2,5,0"};
  for (const String& text : cases) {
    TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
    EXPECT_NO_THROW(fav->MakeFromStackStr(text));
    // Cutting the text to 40 characters keeps the failure message readable for the case of about a
    // million digits.
    EXPECT_EQ(fav->OperList->Count(), 0) << text.substr(0, 40);
  }
  TOwned<TOneFavorite> good = MakeOwned<TOneFavorite>();
  // Blanks around the numbers are accepted: this is operation 1, kind 2, offset 5, level 3.
  good->MakeFromStackStr(" 1 , 2 , 5 , 3 ");
  EXPECT_EQ(good->OperList->Count(), 1);
}

TEST_F(FavoritesTest, CaptionQuadruplesNameAFieldByKindAndOffset) {
  TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
  const String raw = IntToStr(Integer(TFieldsList::flPFullName));
  // Seven items: only the first quadruple is whole.
  fav->SetCaptionStr(Name + ",商品全名,flPFullName,2,6,编号");
  EXPECT_EQ(fav->GetBasicFieldDisplayName(TFieldsList::flPFullName), "商品全名");
  EXPECT_EQ(fav->GetBasicFieldDisplayName(TFieldsList::flPUserCode), "");
  EXPECT_TRUE(fav->isBasicColShow(TFieldsList::flPFullName));
  EXPECT_TRUE(fav->isBasicColShow(TFieldsList::flPFullName, "商品全名"));
  // A given caption has to match in full; a trailing part of the stored one is not enough.
  EXPECT_FALSE(fav->isBasicColShow(TFieldsList::flPFullName, "全名"));
  EXPECT_FALSE(fav->isBasicColShow(TFieldsList::flPUserCode));
  // A raw ordinal among the items names nothing.
  fav->SetCaptionStr("9,9," + raw + ",flX");
  // The field was shown a moment ago, so this also proves that a new caption text replaces the old
  // one instead of adding to it.
  EXPECT_FALSE(fav->isBasicColShow(TFieldsList::flPFullName));
  // Quoted names keep their blanks as one item.
  fav->SetCaptionStr(Name + ",\"商品 全名\",flPFullName");
  EXPECT_EQ(fav->GetBasicFieldDisplayName(TFieldsList::flPFullName), "商品 全名");
}

TEST_F(FavoritesTest, PopTakesTheFirstOfAKindAndPushRecordsThePivotsModes) {
  TOwned<TOneFavorite> fav = MakeOwned<TOneFavorite>();
  fav->Push(TFenBuZhuMode::dpFenZhuBiao, TFieldsList::flPFullName, 0, 0);
  fav->Push(TFenBuZhuMode::dpHeBinBiao, TFieldsList::flPFullName, 1, 0);
  fav->Push(TFenBuZhuMode::dpHeBinBiao, TFieldsList::flPFullName, 2, 1);
  fav->Push(TFenBuZhuMode::dpFenBuBiao, TFieldsList::flPFullName, 3, 0);
  fav->Push(TFenBuZhuMode::dpFenZhuBiao, TFieldsList::flPUserCode, 4, 0);
  // Five pushes leave four entries, so a push does not always add one.
  ASSERT_EQ(fav->OperList->Count(), 4);
  fav->Pop(TFavoriteOps::opSummary);
  fav->Pop(TFavoriteOps::opTreeSummary);
  fav->Pop(TFavoriteOps::opDistribut);
  fav->Pop(TFavoriteOps::opGroup);
  // Four pops remove three entries, so at least one finds nothing of its kind and leaves the list
  // alone. Popping opGroup takes the flPFullName group and spares the later one on flPUserCode.
  ASSERT_EQ(fav->OperList->Count(), 1);
  EXPECT_EQ(fav->Records(0)->Field, TFieldsList::flPUserCode);
  EXPECT_EQ(fav->Records(0)->Level, 4);
}

TEST_F(FavoritesTest, HandlerLoadsEveryRowFromTheFirstAndReportsSavesAndDeletes) {
  TOwned<TComponent> owner = MakeOwned<TComponent>(nullptr);
  TClientDataSet* ds = FavTable(owner.get());
  FavRow(ds, 1, "按商品", "0," + Name + ",0");
  FavRow(ds, 2, "坏的", "0,2,5");
  FavRow(ds, 3, "按日", "2,0,7,1");
  // Puts the cursor on the third row; a load that started from there would miss the first two.
  ds->Last();
  TFavHost host;
  TOwned<TFavoriteStockHandler> handler = MakeOwned<TFavoriteStockHandler>();
  handler->SetClientDataSet(ds);
  TModuleFavorites favs;
  favs.SetModuleNo(7);
  favs.SetModuleNoTwo(8);
  ASSERT_TRUE(handler->LoadFromDB(&favs));
  ASSERT_EQ(favs.Favorites()->Count(), 3);
  EXPECT_EQ(favs.Favorite(1)->Name(), "坏的");
  EXPECT_EQ(favs.Favorite(1)->OperList->Count(), 0);
  // GetOneFavorite looks up by FID, while Favorite takes a zero-based position: Favorite(1) is the
  // row with FID 2.
  EXPECT_EQ(favs.GetOneFavorite(3)->OperList->Count(), 1);
  EXPECT_EQ(favs.GetOneFavorite(3)->ModuleNoTwo(), 8);
  EXPECT_EQ(favs.GetOneFavorite(4), nullptr);

  handler->SetOnLoad(TLoadFavoriteEvent(&host, &TFavHost::Load));
  host.Raise = true;
  EXPECT_FALSE(handler->LoadFromDB(&favs));
  // A failed load keeps the favourites read before it.
  EXPECT_EQ(favs.Favorites()->Count(), 3);

  EXPECT_FALSE(handler->DeleteOneFavorite(1));
  handler->SetOnDelete(TDeleteFavoriteEvent(&host, &TFavHost::Delete));
  // Raise is still set, so the host's exception comes back as false and does not reach the caller.
  EXPECT_FALSE(handler->DeleteOneFavorite(1));
  host.Raise = false;
  EXPECT_TRUE(handler->DeleteOneFavorite(1));
  EXPECT_EQ(host.Deleted, std::vector<Integer>{1});

  EXPECT_FALSE(handler->SaveOneFavoriteToDB(favs.Favorite(2)));
  handler->SetOnAdd(TAddFavoriteEvent(&host, &TFavHost::Add));
  EXPECT_TRUE(handler->SaveOneFavoriteToDB(favs.Favorite(2)));
  EXPECT_EQ(host.Last.FStack, "2,0,7,1");
  // The favourite was loaded with FID 3, but the record handed to the host carries 0.
  EXPECT_EQ(host.Last.FID, 0);
  EXPECT_EQ(host.Last.FModuleNo, 7);
  // The event now runs without raising, yet a nonzero code alone turns the save into a failure.
  host.Code = 1;
  EXPECT_FALSE(handler->SaveOneFavoriteToDB(favs.Favorite(2)));
}
