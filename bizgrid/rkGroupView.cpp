/*
 * Computes a group summary from a grid's rows and shows it in a window of its own.
 * PrepareGroupView fills the form's fields, then Prepare finds the cross column, collects its
 * distinct texts, plans the field names, adds the grid columns and creates the dataset; each step
 * uses results of the earlier ones. TGroupHelper then gathers the plain rows into groups by their
 * texts and writes the sorted groups under the planned names. Names, slots and columns are all
 * addressed by the same two numbers: k for the summed column and j for the cross value.
 */
#include "bizgrid/rkGroupView.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "bizcontrols/RKCBasicCom.h"
#include "bizcontrols/rkbasiccomponentPickers.h"
#include "bizgrid/rkgridsclass.h"
#include "foundation/rkGMessage.h"
#include "foundation/rkbasicfun.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/Numbers.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Bands count as columns too; CreateGridColumn compares the planned number with this before it
// adds one.
constexpr Integer kMaxResultColumns = 2000;
// Counted in bytes, not characters: ten Chinese characters of three UTF-8 bytes each already fill
// it.
constexpr size_t kMaxFieldNameBytes = 30;
// Lower bound for the text fields of the result; longer texts raise it in CreateCdsData.
constexpr Integer kMinTextFieldSize = 50;
constexpr const char* kTooManyColumns = "当前汇总数据的列数太多，系统不允许进行您的操作!";

// Powers of ten a long double holds exactly (5^27 < 2^64).
long double ExactPowerOfTen(int AExp) {
  // Each partial product is itself one of the exact powers, so no step of the loop rounds.
  long double p = 1.0L;
  for (int i = 0; i < AExp; ++i) p *= 10.0L;
  return p;
}

// Names compared as field look-up compares them.
struct TNameSet {
  // Keys are folded on adding and on asking alike, so Amount and AMOUNT count as one name.
  std::unordered_set<String> Keys;
  bool Has(const String& AName) const { return Keys.count(UpperCase(AName)) > 0; }
  void Add(const String& AName) { Keys.insert(UpperCase(AName)); }
};

// Caption keys compared as the column model's string lists compare them.
struct TCaptionSet {
  // AnsiUpperCase folds by the locale, while UpperCase in TNameSet folds ASCII letters only; the
  // two sets are not interchangeable.
  std::unordered_set<String> Keys;
  bool Has(const String& AName) const { return Keys.count(AnsiUpperCase(AName)) > 0; }
  void Add(const String& AName) { Keys.insert(AnsiUpperCase(AName)); }
};

}  // namespace

// The 15-digit decimal of AValue, read back. The decimal is formed by
// scaling with an exact power of ten, so the one rounding of the scaled
// value decides the digits. The text is rounded twice (to 18 digits, then
// to 15), so where the three digits past the fifteenth lie near a half the
// text path decides; so it does for magnitudes whose power of ten is not
// exact.
Extended GroupTextRound(Extended AValue) {
  // Zero has no logarithm, and infinities and NaN have no digits to round, so they go back
  // unchanged.
  if (AValue == 0 || !std::isfinite(AValue)) return AValue;
  const long double a = std::fabs(AValue);
  const int e = int(std::floor(std::log10(a)));
  // The power of ten that brings 15 digits before the point. For 0.30000000000000004, e is -1 and
  // k is 15; the scaled value 300000000000000.04 rounds to 3e14, and dividing by 1e15 gives 0.3.
  const int k = 14 - e;
  // Equals a decimal exponent e from -13 to 41; other magnitudes take the text path at the end.
  if (k >= -27 && k <= 27) {
    const long double p = ExactPowerOfTen(std::abs(k));
    const long double scaled = k >= 0 ? a * p : a / p;
    // Rounding can add a digit: 9.999999999999999 scales to 999999999999999.9 and becomes 1e15,
    // which the range test below sends to the text path.
    const long double m = std::nearbyint(scaled);
    // Distance of the scaled fraction from a half. A fraction of 0.04 gives 0.46 and is decided
    // here; 0.4995 gives 0.0005, below the limit of 0.002, and is left to the text path.
    const long double frac = std::fabs(scaled - std::floor(scaled) - 0.5L);
    // The digits are 15 exactly when m lies in [1e14, 1e15).
    if (frac > 2e-3L && m >= 1e14L && m < 1e15L) {
      const long double r = k >= 0 ? m / p : m * p;
      return AValue < 0 ? -r : r;
    }
  }
  return StrToFloat(FloatToStr(AValue));
}

// Looks up by field kind first, as columns of different kinds may share a field name, and falls
// back to the name for flNull, for fields that are not basic ones and when no column of that kind
// is found. The result can be null, and the callers test for it.
TgaColumn* GroupSourceColumn(TVmRkBandGrid* AGrid, const TGroupColumnItem& AItem) {
  if (AItem.FieldId != TFieldsList::flNull && !GetBGFuncs().IsNotBasicField(AItem.FieldId))
    if (TgaColumn* c = AGrid->StdColumn(AItem.FieldId)) return c;
  return AGrid->ColumnOfFieldName(AItem.FieldName);
}

// Leaves out sum rows, whose values would otherwise be counted a second time. The cross values,
// the text widths and the sums all use this one test, so they see the same rows.
bool IsGroupSourceRow(TVmRkBandGrid* AGrid, Integer ARow) {
  return AGrid->IsDataRow(ARow) && !AGrid->isFenZhuSumRow(ARow);
}

// ---- TGroupRowClass ---------------------------------------------------------------------------

void TGroupRowClass::Assign(const TGroupRowClass& AOther) {
  RowList = AOther.RowList;
  TotalList = AOther.TotalList;
  HasTotal = AOther.HasTotal;
  Count = AOther.Count;
}

// Adds another group slot by slot, first widening this one if it is shorter. TotalList and
// HasTotal must keep the same length. HasTotal tells an empty slot from a sum of 0, so a slot
// without a value on the other side is passed over.
void TGroupRowClass::AddTotal(const TGroupRowClass& AOther) {
  if (TotalList.size() < AOther.TotalList.size()) {
    TotalList.resize(AOther.TotalList.size(), 0);
    HasTotal.resize(AOther.TotalList.size(), 0);
  }
  for (size_t i = 0; i < AOther.TotalList.size(); ++i) {
    if (!AOther.HasTotal[i]) continue;
    // Rounding after each addition keeps binary remainders from building up; the first value is
    // taken over as it is.
    TotalList[i] = HasTotal[i] ? GroupTextRound(TotalList[i] + AOther.TotalList[i]) : AOther.TotalList[i];
    HasTotal[i] = 1;
  }
  Count += AOther.Count;
}

// ---- TGroupHelper -----------------------------------------------------------------------------

// The groups by their texts: each text prefixed by its length, so that no
// two different rows of texts share a key.
struct TGroupHelper::TGroupIndex {
  // Maps a key to the group's position in FGroups, not to the group itself.
  std::unordered_map<String, Integer> ByTexts;
  // The key of the current row; kept as a member so that its memory is used again for the next
  // row.
  String Scratch;
  // Runs parallel to FGridTypeList and to the RowList of each group.
  std::vector<TgaColumn*> TextColumns;
  std::vector<TgaColumn*> SumColumns;
  TgaColumn* CrossColumn = nullptr;
  // From a cross text to its number j in GroupFilterValue.
  std::unordered_map<String, Integer> CrossIndex;
  std::vector<String> Texts;
  std::vector<Integer> MaxTextSize;
};

TGroupHelper::TGroupHelper(TVmRkBandGrid* AGrid, const String& ACrossField, const TGroupColumnList& AGridList,
                           const TGroupColumnList& AGroupList, TClientDataSet* ACdsData, TfrmrkGroupView* AForm)
    : FGrid(AGrid),
      FGroupList(AGroupList),
      FGridList(AGridList),
      FGroupfiledname(ACrossField),
      FCdsData(ACdsData),
      FGroupViewForm(AForm),
      Fhavehj(true),
      Fhaveavg(false),
      FIndex(std::make_unique<TGroupIndex>()) {}

// Defined here, where TGroupIndex is complete, because the unique_ptr needs the whole type to
// delete it.
TGroupHelper::~TGroupHelper() = default;

// Resolves names to columns once, so that AddRow need not search for the group-by columns on each
// row. A group-by column missing from the grid or the dataset is left out of both parallel lists,
// which keeps their positions equal.
void TGroupHelper::init() {
  FGridTypeList.clear();
  FIndex->TextColumns.clear();
  const Integer crossIndex = FGroupViewForm ? FGroupViewForm->CrossIndex() : -1;
  for (size_t i = 0; i < FGridList.size(); ++i) {
    // The cross column's texts become bands, so it is no part of the group key.
    if (Integer(i) == crossIndex) continue;
    TgaColumn* column = GroupSourceColumn(FGrid, FGridList[i]);
    if (!column) continue;
    const String name = FGroupViewForm ? FGroupViewForm->GroupByFieldName(Integer(i)) : FGridList[i].FieldName;
    if (FCdsData && !FCdsData->FindField(name)) continue;
    FGridTypeList.push_back(name);
    FIndex->TextColumns.push_back(column);
  }
  FIndex->MaxTextSize.assign(FGridTypeList.size(), 0);
  FIndex->CrossColumn = crossIndex >= 0 ? GroupSourceColumn(FGrid, FGridList[size_t(crossIndex)]) : nullptr;
  FIndex->CrossIndex.clear();
  if (FGroupViewForm) {
    const auto& values = FGroupViewForm->GroupFilterValue();
    // The number stored here is the one from which AddRow computes the slot.
    for (size_t j = 0; j < values.size(); ++j) FIndex->CrossIndex.emplace(values[j], Integer(j));
  }
  if (FGroupViewForm) {
    Fhavehj = true;
    // PlanFieldNames sets the count name only when averages are wanted, so the name doubles as
    // that flag.
    Fhaveavg = !FGroupViewForm->CountFieldName().empty();
  }
}

// Adds one grid row to its group, creating the group when the row's texts are new. init must have
// run, and the caller has already filtered out rows that are not plain data.
void TGroupHelper::AddRow(Integer ARow) {
  TGroupIndex& ix = *FIndex;
  ix.Scratch.clear();
  ix.Texts.resize(ix.TextColumns.size());
  for (size_t i = 0; i < ix.TextColumns.size(); ++i) {
    String& text = ix.Texts[i];
    text = FGrid->GetCellText(ix.TextColumns[i], ARow);
    ix.MaxTextSize[i] = std::max(ix.MaxTextSize[i], Integer(text.size()));
    // Without the length, the texts ab, c and a, bc would both give abc; with the prefixes 2, 1
    // and 1, 2 they stay apart.
    const uint32_t n = uint32_t(text.size());
    ix.Scratch.append(reinterpret_cast<const char*>(&n), sizeof n);
    ix.Scratch += text;
  }
  const size_t sums = FGroupList.size();
  const bool cross = !FGroupfiledname.empty();
  Integer slot = -1;
  if (cross) {
    // No cross column in the grid: the row reaches no band.
    if (!ix.CrossColumn) return;
    auto it = ix.CrossIndex.find(FGrid->GetCellText(ix.CrossColumn, ARow));
    // Leaving before the group is looked up keeps a row without a band from creating an empty
    // group.
    if (it == ix.CrossIndex.end()) return;
    slot = it->second;
  }
  // The position offered is the one a new group gets from the push_back below, so the two must
  // stay together: with two groups present, a third text row gets position 2.
  auto [pos, added] = ix.ByTexts.try_emplace(ix.Scratch, Integer(FGroups.size()));
  TGroupRowClass* group;
  if (added) {
    auto fresh = std::make_unique<TGroupRowClass>();
    // Copied, since Texts is overwritten by the next row.
    fresh->RowList = ix.Texts;
    fresh->Count = 0;
    // Two sums and three cross values need 2 * (3 + 1) = 8 slots. Slots 0 and 1 are the totals,
    // and the first sum of value j = 1 lies at (1 + 1) * 2 + 0 = 4.
    const size_t slots = cross ? sums * (FGroupViewForm->GroupFilterValue().size() + 1) : sums;
    fresh->TotalList.assign(slots, 0);
    fresh->HasTotal.assign(slots, 0);
    group = fresh.get();
    FGroups.push_back(std::move(fresh));
  } else {
    group = FGroups[size_t(pos->second)].get();
  }
  // Counts rows, whatever their values are; the averages divide by this number.
  ++group->Count;
  // Slots: with a cross column, the totals first (k), then value j's sums
  // at (j + 1) * K + k; without one, k.
  auto add = [group](size_t ASlot, Extended AValue) {
    if (group->HasTotal[ASlot]) {
      group->TotalList[ASlot] = GroupTextRound(group->TotalList[ASlot] + AValue);
    } else {
      group->TotalList[ASlot] = AValue;
      group->HasTotal[ASlot] = 1;
    }
  };
  for (size_t k = 0; k < sums; ++k) {
    // Rounded on reading as well, so that a sum starts from the decimal value and not from its
    // binary remainder.
    const Extended value = GroupTextRound(Extended(FGrid->GetColNumericValue(FGroupList[k].FieldName, ARow)));
    if (cross) {
      // Each value goes in twice, once to the total over all bands and once to the band of this
      // row.
      add(k, value);
      add(size_t(slot + 1) * sums + k, value);
    } else {
      add(k, value);
    }
  }
}

// Computes one sort key per group up front, so that the comparisons inside the sort need no
// further locale work.
void TGroupHelper::SortGroup() {
  // The joined key under the locale's case-insensitive order, then the
  // texts' bytes column by column: a total order in which equal keys of
  // different texts stay apart.
  std::vector<String> keys(FGroups.size());
  for (size_t g = 0; g < FGroups.size(); ++g) {
    String joined;
    for (const String& t : FGroups[g]->RowList) {
      joined += '|';
      joined += t;
    }
    keys[g] = AnsiSortKey(joined, true);
  }
  // Positions are sorted instead of the groups, so the numbers kept in ByTexts stay valid.
  FOrder.resize(FGroups.size());
  for (size_t g = 0; g < FOrder.size(); ++g) FOrder[g] = Integer(g);
  std::sort(FOrder.begin(), FOrder.end(), [&](Integer a, Integer b) {
    const int c = keys[size_t(a)].compare(keys[size_t(b)]);
    if (c != 0) return c < 0;
    const auto& ta = FGroups[size_t(a)]->RowList;
    const auto& tb = FGroups[size_t(b)]->RowList;
    // The texts of both groups can be walked by one index, as each RowList has one text per entry
    // of TextColumns.
    for (size_t i = 0; i < ta.size(); ++i) {
      const int d = ta[i].compare(tb[i]);
      if (d != 0) return d < 0;
    }
    // std::sort needs a strict order, so equal groups must not come before each other.
    return false;
  });
}

// Collects, sorts and then writes one record per group. Without a dataset it stops after sorting,
// with the result in FGroups and FOrder. With a dataset a form must be given too, because the
// field names are asked from it.
void TGroupHelper::AddData() {
  init();
  const Integer rows = FGrid->GetDataRowCount();
  for (Integer r = 0; r < rows; ++r)
    if (IsGroupSourceRow(FGrid, r)) AddRow(r);
  SortGroup();
  if (!FCdsData) return;

  const size_t sums = FGroupList.size();
  const bool cross = !FGroupfiledname.empty();
  std::vector<TField*> textFields;
  for (const String& name : FGridTypeList) textFields.push_back(FCdsData->FindField(name));
  std::vector<TField*> slotFields;
  std::vector<TField*> avgFields;
  if (cross) {
    const size_t values = FGroupViewForm->GroupFilterValue().size();
    // Laid out exactly like the slots in AddRow, so one index s serves both the field and its sum.
    slotFields.assign(sums * (values + 1), nullptr);
    for (size_t k = 0; k < sums; ++k) {
      // -1 asks for the field of the total over all bands.
      slotFields[k] = FCdsData->FindField(FGroupViewForm->GetRealFieldName(Integer(k), -1));
      for (size_t j = 0; j < values; ++j)
        slotFields[(j + 1) * sums + k] = FCdsData->FindField(FGroupViewForm->GetRealFieldName(Integer(k), Integer(j)));
    }
  } else {
    // Without a cross column, 0 asks for the sum's field and 1 for the average's.
    for (size_t k = 0; k < sums; ++k) {
      slotFields.push_back(FCdsData->FindField(FGroupViewForm->GetRealFieldName(Integer(k), 0)));
      avgFields.push_back(Fhaveavg ? FCdsData->FindField(FGroupViewForm->GetRealFieldName(Integer(k), 1)) : nullptr);
    }
  }
  TField* countField = Fhaveavg ? FCdsData->FindField(FGroupViewForm->CountFieldName()) : nullptr;

  // Keeps attached controls from following each appended record.
  FCdsData->DisableControls();
  for (Integer g : FOrder) {
    const TGroupRowClass& group = *FGroups[size_t(g)];
    FCdsData->Append();
    for (size_t i = 0; i < textFields.size(); ++i)
      if (textFields[i]) textFields[i]->SetAsString(group.RowList[i]);
    if (countField) countField->SetAsInteger(group.Count);
    // A slot that received no value is not written, so a band in which the group has no row stays
    // null instead of showing 0.
    for (size_t s = 0; s < slotFields.size(); ++s)
      if (slotFields[s] && group.HasTotal[s]) slotFields[s]->SetAsFloat(double(group.TotalList[s]));
    // The average is taken over all rows of the group: a total of 10 over 4 rows gives 2.5. With a
    // cross column no averages are written.
    if (!cross && Fhaveavg && group.Count > 0)
      for (size_t k = 0; k < sums; ++k)
        if (avgFields[k] && group.HasTotal[k]) avgFields[k]->SetAsFloat(double(group.TotalList[k] / group.Count));
    FCdsData->Post();
  }
  FCdsData->First();
  FCdsData->EnableControls();
}

// ---- the window -------------------------------------------------------------------------------

TfrmrkGroupView::TfrmrkGroupView(TComponent* AOwner) : TForm(AOwner) {}

// FCdsData is owned by the form, so the grid is detached before the form's components go.
void TfrmrkGroupView::BeforeDestruction() {
  if (BandGrid) BandGrid->SetDataSet(nullptr);
  TForm::BeforeDestruction();
}

// Casts ARoot without a check, so it may be registered for this class only. The two panels hold
// the bottom and top edges, and the grid with alClient takes the space between.
void TfrmrkGroupView::Build(TReader& AReader, TComponent* ARoot) {
  auto* f = static_cast<TfrmrkGroupView*>(ARoot);
  f->SetCaption("汇总数据");
  f->SetClientWidth(865);
  f->SetClientHeight(501);
  f->SetPosition(TPosition::poMainFormCenter);
  f->Font()->SetName("MS Sans Serif");
  f->Font()->SetSize(8);
  f->OnShow = TNotifyEvent(f, &TfrmrkGroupView::FormShow);

  f->RkPanel1 = AReader.Read<TRkPanel>("RkPanel1");
  f->RkPanel1->SetParent(f);
  f->RkPanel1->SetBounds(0, 460, 865, 41);
  f->RkPanel1->SetAlign(TAlign::alBottom);

  f->btnAll = AReader.Read<TRKBitbtn>("btnAll");
  f->btnAll->SetParent(f->RkPanel1);
  f->btnAll->SetBounds(776, 8, 75, 25);
  f->btnAll->SetAnchors(TAnchors{TAnchorKind::akTop, TAnchorKind::akRight});
  f->btnAll->SetCaption("关闭(&C)");
  f->btnAll->OnClick = TNotifyEvent(f, &TfrmrkGroupView::btnAllClick);

  f->RKBitbtn1 = AReader.Read<TRKBitbtn>("RKBitbtn1");
  f->RKBitbtn1->SetParent(f->RkPanel1);
  f->RKBitbtn1->SetBounds(12, 8, 75, 25);
  f->RKBitbtn1->SetCaption("打印(&P)");
  f->RKBitbtn1->OnClick = TNotifyEvent(f, &TfrmrkGroupView::RKBitbtn1Click);

  f->VmRkPanel1 = AReader.Read<TVmRkPanel>("VmRkPanel1");
  f->VmRkPanel1->SetParent(f);
  f->VmRkPanel1->SetBounds(0, 0, 865, 41);
  f->VmRkPanel1->SetAlign(TAlign::alTop);
  f->VmRkPanel1->SetCaption("分类汇总数据显示");

  f->BandGrid = AReader.Read<TVmRkBandGrid>("BandGrid");
  f->BandGrid->SetParent(f);
  f->BandGrid->SetBounds(0, 41, 865, 419);
  f->BandGrid->SetAlign(TAlign::alClient);
  using M = TMenuOption;
  f->BandGrid->SetMenuOptions(TMenuOptions{M::moFenBu, M::moFenZhu, M::moExpress, M::moAlign, M::moLock, M::moAdd,
                                           M::moDelete, M::moModify, M::moExcel, M::moRemember, M::moFilter,
                                           M::moHeBing, M::moDelConfig, M::moLocate, M::moBasicFilter,
                                           M::moLoadBasicData, M::moNoShowFavorite, M::moCustom});
  // Added to the options the grid already has, which stay in force.
  f->BandGrid->SetOptions(f->BandGrid->Options() + TgaDBGridOptions{TgaDBGridOption::dgRowSelect,
                                                                     TgaDBGridOption::dgMergeGroup});
  f->BandGrid->SetHaveGridGroup(true);
}

// The one place that maps k and j to a field name. With a cross column, a negative AJ means the
// total and other values pick a band; without one, 1 means the average and other values the sum.
// Names outside the plan come back empty: with two cross values, AJ = 2 gives an empty name.
String TfrmrkGroupView::GetRealFieldName(Integer AK, Integer AJ) const {
  if (AK < 0 || size_t(AK) >= FGroupList.size()) return String();
  if (!FGroupfiledname.empty()) {
    if (AJ < 0) return FTotalNames[size_t(AK)];
    return size_t(AJ) < FCrossNames.size() ? FCrossNames[size_t(AJ)][size_t(AK)] : String();
  }
  if (AJ == 1) return Fhaveavg && Fhavehj ? FAvgNames[size_t(AK)] : String();
  return FPlainNames[size_t(AK)];
}

// Distinct texts of the cross column over the plain rows, in row order,
// told apart byte for byte: every row finds its own value again.
void TfrmrkGroupView::AddGroupFilterValues() {
  FGroupFilterValue.clear();
  // Without a cross column the list stays empty and no value bands are made.
  if (FCrossIndex < 0 || FGrid->GetDataRowCount() == 0) return;
  TgaColumn* column = GroupSourceColumn(FGrid, FGridList[size_t(FCrossIndex)]);
  if (!column) return;
  std::unordered_set<String> seen;
  const Integer rows = FGrid->GetDataRowCount();
  for (Integer r = 0; r < rows; ++r) {
    if (!IsGroupSourceRow(FGrid, r)) continue;
    String text = FGrid->GetCellText(column, r);
    // insert reports true only for the first sight of a text, so North, South, North gives the two
    // values North and South. The set keeps its own copy, which makes the move possible.
    if (seen.insert(text).second) FGroupFilterValue.push_back(std::move(text));
  }
}

// Hands out the result's field names from one shared set, so the order counts: group-by fields
// choose first and later names give way. The cross values must have been collected before.
void TfrmrkGroupView::PlanFieldNames() {
  TNameSet taken;
  // Group-by fields keep their names; one already taken (two kinds' full
  // names) is numbered.
  FGroupByNames.clear();
  for (const TGroupColumnItem& item : FGridList) {
    String name = item.FieldName;
    // Two items both called name become name and name_1; an empty field name becomes _1.
    for (Integer n = 1; taken.Has(name) || name.empty(); ++n) name = item.FieldName + "_" + IntToStr(n);
    taken.Add(name);
    FGroupByNames.push_back(name);
  }
  FFieldNames.clear();
  FrealFieldNames.clear();
  // A long name that a field may not carry here gives way to the short
  // name of its place; a short name already taken gets a number.
  auto real = [&](const String& ALong, const String& AShort) {
    // The sum qty and the cross value North give qty_North. If that is longer than 30 bytes,
    // taken, or holds a special character, sum 1 and value 3 give _1_3 instead.
    String name = ALong;
    if (name.size() > kMaxFieldNameBytes || taken.Has(name) || haveSpecialChar(name) || name.empty()) {
      name = AShort;
      for (Integer n = 1; taken.Has(name); ++n) name = AShort + "_" + IntToStr(n);
      // These two lists run parallel, wanted name against used name, and hold just the names that
      // were replaced.
      FFieldNames.push_back(ALong);
      FrealFieldNames.push_back(name);
    }
    taken.Add(name);
    return name;
  };
  const size_t sums = FGroupList.size();
  FCrossNames.clear();
  FTotalNames.clear();
  FPlainNames.clear();
  FAvgNames.clear();
  if (!FGroupfiledname.empty()) {
    const size_t values = FGroupFilterValue.size();
    FCrossNames.assign(values, std::vector<String>(sums));
    for (size_t j = 0; j < values; ++j)
      for (size_t k = 0; k < sums; ++k)
        FCrossNames[j][k] = real(FGroupList[k].FieldName + "_" + FGroupFilterValue[j],
                                 "_" + IntToStr(Integer(k)) + "_" + IntToStr(Integer(j)));
    // The totals use the number after the last value, so their short names differ from those of
    // the bands: with four values, sum 1 has _1_0 to _1_3 and its total _1_4.
    for (size_t k = 0; k < sums; ++k)
      FTotalNames.push_back(real(FGroupList[k].FieldName + "_gruoptotal",
                                 "_" + IntToStr(Integer(k)) + "_" + IntToStr(Integer(values))));
  } else {
    for (size_t k = 0; k < sums; ++k) {
      const String name = FGroupList[k].FieldName;
      // One summed field yields two result fields here, told apart by their endings: qtyatotal and
      // qtyaavg.
      if (Fhavehj && Fhaveavg) {
        FPlainNames.push_back(real(name + "atotal", "_" + IntToStr(Integer(k)) + "_0"));
        FAvgNames.push_back(real(name + "aavg", "_" + IntToStr(Integer(k)) + "_1"));
      } else {
        FPlainNames.push_back(real(name, "_" + IntToStr(Integer(k)) + "_0"));
      }
    }
  }
  FCountName.clear();
  // Planned last, so a group-by field already called Count keeps its name and this one becomes
  // _count.
  if (Fhaveavg) FCountName = real("Count", "_count");
}

// Plans and adds the grid's columns, bands included, from the names made by PlanFieldNames.
// Columns are first added as a flat list, and the nesting follows after InitGridData.
void TfrmrkGroupView::CreateGridColumn() {
  TVmRkBandGrid* g = BandGrid;
  g->ClearAllField();
  g->SetBasicRecordAll_C(FGrid->BasicRecordAll_C());
  g->SetBasicDataLocal(FGrid->BasicDataLocal());
  g->SetGridFieldConfigClass(FGrid->GridFieldConfigClass());
  g->SetVchtypeSelectData(FGrid->VchtypeSelectData());
  g->SetLimitData(FGrid->LimitData());
  g->SetFooter(true);

  const bool cross = !FGroupfiledname.empty();
  const size_t sums = FGroupList.size();
  const size_t values = FGroupFilterValue.size();
  // Must agree with the columns added further down. A cross layout has one band and its sums per
  // value and once more for the total: with two sums, 665 values need 666 * 3 = 1998 columns,
  // while 666 values need 2001 and go over the limit.
  size_t columns = 0;
  for (size_t i = 0; i < FGridList.size(); ++i)
    if (Integer(i) != FCrossIndex) ++columns;
  if (cross) columns += (values + 1) * (sums + 1);
  else if (Fhavehj && Fhaveavg) columns += sums * 3;
  else columns += sums;
  if (Fhaveavg) ++columns;
  if (columns > size_t(kMaxResultColumns)) {
    AssertCust(false, kTooManyColumns);
    // Raises the silent exception, which ends Prepare; the TOwned in PrepareGroupView then frees
    // the half-built form.
    Abort();
  }

  // Keys the column model accepts: the wanted caption, else the column's
  // field name, else that name numbered.
  TCaptionSet captions;
  TCaptionSet dbNames;
  for (const String& n : {String("__rowNo")}) dbNames.Add(n);
  // If two sums carry the same caption, the first takes it as its key and the second falls back to
  // its field name.
  auto captionKey = [&](const String& AWanted, const String& AFieldName) {
    auto ok = [&](const String& s) { return !s.empty() && !haveSpecialChar(s) && !captions.Has(s); };
    String key = AWanted;
    if (!ok(key)) key = AFieldName;
    for (Integer n = 1; !ok(key); ++n) key = AFieldName + "_" + IntToStr(n);
    captions.Add(key);
    return key;
  };
  // Used for band columns, which have no field in the dataset and so need a name that matches none
  // of them.
  auto dbKey = [&](const String& AWanted) {
    String key = AWanted;
    for (Integer n = 1; dbNames.Has(key); ++n) key = AWanted + "_" + IntToStr(n);
    dbNames.Add(key);
    return key;
  };
  // Result field names are reserved first: a band's key never takes one.
  for (const String& n : FGroupByNames) dbNames.Add(n);
  for (const auto& row : FCrossNames)
    for (const String& n : row) dbNames.Add(n);
  for (const auto* list : {&FTotalNames, &FPlainNames, &FAvgNames})
    for (const String& n : *list) dbNames.Add(n);
  if (!FCountName.empty()) dbNames.Add(FCountName);

  struct TPlaced {
    TvqCustomStdColumn* Column;
    String Title;
  };
  std::vector<TPlaced> titles;
  std::vector<std::pair<TvqCustomStdColumn*, TvqCustomStdColumn*>> parents;  // child, band
  std::vector<TvqCustomStdColumn*> noFooter;
  auto add = [&](TFieldsList AField, const String& ACaption, const String& ADbName, const String& ATitle,
                 Integer AWidth) {
    TvqCustomStdColumn* c = g->AddField(AField, captionKey(ACaption, ADbName), ADbName, AWidth, true, ATitle);
    // A column that was not created enters none of the lists, so the loops after InitGridData need
    // no test for null.
    if (c) titles.push_back({c, ATitle});
    return c;
  };
  // Quantities keep their own kind; whatever else is summed is shown as flNTotal.
  auto sumField = [&](size_t k) {
    return FGroupList[k].FieldId == TFieldsList::flNQty ? TFieldsList::flNQty : TFieldsList::flNTotal;
  };

  // The group-by field names joined by semicolons, without the cross column, such as a;b for two
  // fields.
  FiterFieldNames.clear();
  for (size_t i = 0; i < FGridList.size(); ++i) {
    if (Integer(i) == FCrossIndex) continue;
    add(TFieldsList::flNMemo, FGridList[i].Caption, FGroupByNames[i], FGridList[i].Caption, 0);
    if (!FiterFieldNames.empty()) FiterFieldNames += ";";
    FiterFieldNames += FGroupByNames[i];
  }
  if (cross) {
    // The extra pass j == values makes the total band, which therefore stands last on screen
    // although its slots come first in each group.
    for (size_t j = 0; j <= values; ++j) {
      const bool total = j == values;
      const String bandTitle = total ? String("合计") : FGroupFilterValue[j];
      const String bandDb = dbKey(total ? String("_gruopband_total") : "_gruopband_" + IntToStr(Integer(j)));
      TvqCustomStdColumn* band = add(TFieldsList::flNTotal, bandTitle, bandDb, bandTitle, 100);
      for (size_t k = 0; k < sums; ++k) {
        const String& caption = FGroupList[k].Caption;
        const String wanted = total ? caption + "_" + "_gruoptotal" : FGroupList[k].FieldName + "_" + bandTitle;
        const String field = total ? FTotalNames[k] : FCrossNames[j][k];
        TvqCustomStdColumn* c = add(sumField(k), wanted, field, caption, 100);
        if (c && band) parents.push_back({c, band});
      }
    }
  } else if (Fhavehj && Fhaveavg) {
    // Band, sum and average make the three columns per sum that the count above assumes.
    for (size_t k = 0; k < sums; ++k) {
      const String& caption = FGroupList[k].Caption;
      TvqCustomStdColumn* band =
          add(TFieldsList::flNTotal, caption, dbKey("_gruopband_" + IntToStr(Integer(k))), caption, 100);
      TvqCustomStdColumn* t = add(sumField(k), caption + "合计", FPlainNames[k], "合计", 100);
      TvqCustomStdColumn* a = add(sumField(k), caption + "平均", FAvgNames[k], "平均", 100);
      if (t && band) parents.push_back({t, band});
      if (a && band) parents.push_back({a, band});
      // Adding up averages would give a meaningless figure, so these columns get no total.
      if (a) noFooter.push_back(a);
    }
  } else {
    for (size_t k = 0; k < sums; ++k)
      add(sumField(k), FGroupList[k].Caption, FPlainNames[k], FGroupList[k].Caption, 100);
  }
  if (Fhaveavg) add(TFieldsList::flNInt, "记录数", FCountName, "记录数", 100);

  // Titles are the texts themselves, whatever key the model took (an
  // empty cross value shows an empty band title).
  for (const TPlaced& p : titles) {
    TGridFieldType* e = g->ColumnConfig()->Item(g->ColumnConfig()->GetIndexByColumn(p.Column));
    if (e) e->DisplayCaption = p.Title;
  }
  g->InitGridData();
  for (const TPlaced& p : titles) p.Column->Title()->SetCaption(p.Title);
  for (auto [child, band] : parents) {
    band->SetExpanded(true);
    band->Title()->SetAlignment(TAlignment::taCenter);
    // A band has no field behind it, so there is nothing to total.
    band->SetTotalColumn(false);
    child->SetParentColumn(band);
  }
  for (TvqCustomStdColumn* c : noFooter) c->SetTotalColumn(false);
}

// Defines fields under the same names that the grid columns use; both AddData and the grid find
// them by name. FTextSizes must be filled before.
void TfrmrkGroupView::CreateCdsData() {
  if (FCdsData) FCdsData->Free();
  FCdsData = Create<TClientDataSet>(this);
  TFieldDefs& defs = FCdsData->FieldDefs();
  // The cross field is defined as well, but TGroupHelper skips it, so it stays null in the
  // records.
  for (size_t i = 0; i < FGridList.size(); ++i)
    defs.Add(FGroupByNames[i], TFieldType::ftString, std::max(kMinTextFieldSize, FTextSizes[i]));
  const size_t sums = FGroupList.size();
  if (!FGroupfiledname.empty()) {
    for (const auto& row : FCrossNames)
      for (const String& n : row) defs.Add(n, TFieldType::ftFloat);
    for (size_t k = 0; k < sums; ++k) defs.Add(FTotalNames[k], TFieldType::ftFloat);
  } else {
    for (size_t k = 0; k < sums; ++k) {
      defs.Add(FPlainNames[k], TFieldType::ftFloat);
      if (Fhavehj && Fhaveavg) defs.Add(FAvgNames[k], TFieldType::ftFloat);
    }
  }
  // Exists only together with averages, like its grid column and its name.
  if (Fhaveavg) defs.Add(FCountName, TFieldType::ftInteger);
  FCdsData->CreateDataSet();
}

void TfrmrkGroupView::Prepare() {
  // The cross column among the group-by columns: by field name and
  // caption, as two kinds' columns may share a field name.
  FCrossIndex = -1;
  if (!FGroupfiledname.empty()) {
    // The first pass wants the exact field name and caption; the second, run only if that fails,
    // takes the first field name that matches without regard to case.
    for (size_t i = 0; i < FGridList.size() && FCrossIndex < 0; ++i)
      if (FGridList[i].FieldName == FGroupfiledname && FGridList[i].Caption == FGroupFieldCaption) FCrossIndex = Integer(i);
    for (size_t i = 0; i < FGridList.size() && FCrossIndex < 0; ++i)
      if (SameText(FGridList[i].FieldName, FGroupfiledname)) FCrossIndex = Integer(i);
  }
  AddGroupFilterValues();
  PlanFieldNames();
  // Comes before the texts are measured and the dataset is made, so too many columns end the work
  // early.
  CreateGridColumn();
  // Text fields are as wide as their longest text: a cut text would make
  // different groups look alike.
  FTextSizes.assign(FGridList.size(), 0);
  {
    // Columns not found stay in the list as null, so that index i still matches FGridList and
    // FTextSizes.
    std::vector<TgaColumn*> columns;
    for (const TGroupColumnItem& item : FGridList) columns.push_back(GroupSourceColumn(FGrid, item));
    const Integer rows = FGrid->GetDataRowCount();
    for (Integer r = 0; r < rows; ++r) {
      if (!IsGroupSourceRow(FGrid, r)) continue;
      for (size_t i = 0; i < columns.size(); ++i)
        if (columns[i]) FTextSizes[i] = std::max(FTextSizes[i], Integer(FGrid->GetCellText(columns[i], r).size()));
    }
  }
  CreateCdsData();
  // The helper is needed only while the dataset is filled; the groups go with it and the records
  // stay.
  TGroupHelper helper(FGrid, FGroupfiledname, FGridList, FGroupList, FCdsData, this);
  helper.AddData();
  // Attached last, when the columns and all records are in place.
  BandGrid->SetDataSet(FCdsData);
}

void TfrmrkGroupView::FormShow(TObject*) {
  if (FOnRKShow) FOnRKShow(this);
}

void TfrmrkGroupView::btnAllClick(TObject*) { Close(); }

// The source grid's handler does the printing and is given the result grid; without a handler the
// button does nothing.
void TfrmrkGroupView::RKBitbtn1Click(TObject*) {
  if (FGrid && FGrid->OnGridGroupPrint) FGrid->OnGridGroupPrint(BandGrid);
}

// All fields must be set before Prepare, which reads them. If Prepare raises, TOwned frees the
// form; otherwise the caller becomes its owner. The form keeps the pointer to AGrid for its print
// button, so the grid must outlive it.
TfrmrkGroupView* PrepareGroupView(TVmRkBandGrid* AGrid, TDataSet* ASourceData, const TGroupColumnList& AGridList,
                                  const TGroupColumnList& AGroupList, TNotifyEvent AOnShow, bool AHaveTotal,
                                  bool AHaveAverage, const String& ACrossField, const String& ACrossCaption) {
  TOwned<TfrmrkGroupView> form(Create<TfrmrkGroupView>(Application));
  form->Fsourcecds = ASourceData;
  form->FGridList = AGridList;
  form->FGroupList = AGroupList;
  form->FGrid = AGrid;
  form->FOnRKShow = AOnShow;
  form->Fhavehj = AHaveTotal;
  form->Fhaveavg = AHaveAverage;
  form->FGroupfiledname = ACrossField;
  form->FGroupFieldCaption = ACrossCaption;
  form->Prepare();
  return form.release();
}

// Returns once the user has closed the window, and the form is freed on the way out. A failure in
// preparing comes out as an exception, not as false.
bool ShowGroupView(TVmRkBandGrid* AGrid, TDataSet* ASourceData, const TGroupColumnList& AGridList,
                   const TGroupColumnList& AGroupList, TNotifyEvent AOnShow, bool AHaveTotal, bool AHaveAverage,
                   const String& ACrossField, const String& ACrossCaption) {
  TOwned<TfrmrkGroupView> form(PrepareGroupView(AGrid, ASourceData, AGridList, AGroupList, AOnShow, AHaveTotal,
                                                AHaveAverage, ACrossField, ACrossCaption));
  form->ShowModal();
  return true;
}

// Must run before the first result window is created, as its controls come from the registered
// builder.
void rkGroupViewInitialize() {
  RegisterMetaClass<TfrmrkGroupView, TForm>("TfrmrkGroupView");
  RegisterFormBuilder(ClassOf<TfrmrkGroupView>(), &TfrmrkGroupView::Build);
}
