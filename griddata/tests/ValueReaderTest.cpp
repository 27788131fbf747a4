// The value readers over a dataset-bound controller: the row reader reads
// what the grid shows (here: the test grid controller's cell text and
// value), the record reader the stored values and, at -1, the footer.
#include <gtest/gtest.h>

#include "griddata/tests/MemTestUtil.h"
#include "griddata/uvqDbGridsView.h"

namespace {

// The grid's controller: cells of a row are its record's; row -1 is the
// footer, which shows the field's own summary.
class TGridController : public TvqDbDataController {
 public:
  using TvqDbDataController::TvqDbDataController;
  String GetCellText(TvqCustomDataField* AField, Integer ARowIndex) override {
    if (ARowIndex == -1) return AField->GetFootSummaryText(AField->SummaryKind());
    return "<" + GetDisplayText(GetRowInfo(ARowIndex).RecordIndex, AField) + ">";
  }
  Variant GetCellValue(TvqCustomDataField* AField, Integer ARowIndex) override {
    if (ARowIndex == -1) return AField->GetFooterSummaryValue(AField->SummaryKind());
    return GetInternalValue(GetRowInfo(ARowIndex).RecordIndex, AField);
  }
};

class TColumn : public TObject {};

// A memory dataset of names and amounts bound through a data source.
struct BoundFixture {
  TOwned<TvqMemDataset> Ds = MakeMem({{"Name", TFieldType::ftString}, {"Amount", TFieldType::ftFloat}});
  TOwned<TDataSource> Src = MakeOwned<TDataSource>(nullptr);
  TOwned<TGridController> C{Create<TGridController>(nullptr)};
  std::vector<TOwned<TColumn>> Columns;

  explicit BoundFixture(std::vector<std::pair<Variant, Variant>> ARows) {
    for (auto& [name, amount] : ARows) AddRow(*Ds, {name, amount});
    for (const char* name : {"Name", "Amount"}) {
      Columns.push_back(MakeOwned<TColumn>());
      C->AddColumn(Columns.back().get())->SetFieldName(name);
    }
    Src->SetDataSet(Ds.get());
    C->SetDataSource(Src.get());
    C->CheckChanges();
  }
  TvqCustomDataField* Field(Integer AIndex) const { return C->Fields()->Items(AIndex); }
};

String Raised(const std::function<void()>& f) {
  try {
    f();
  } catch (const Exception& e) {
    return e.Message();
  }
  return "no error";
}

}  // namespace

TEST(ValueReader, RowReaderWalksTheRows) {
  BoundFixture f({{"a", 1.5}, {"b", 2.5}, {"c", 4.0}});
  ASSERT_EQ(f.C->GetRowCount(), 3);
  ComPtr<IgaDataValueReader> r(Create<TgaDataRowValueReader>(f.C.get(), nullptr));
  EXPECT_EQ(r->GetPosition(), 0);
  EXPECT_TRUE(r->Bof());
  EXPECT_FALSE(r->Eof());

  std::vector<String> texts;
  std::vector<double> values;
  for (r->First(); !r->Eof(); r->Next()) {
    texts.push_back(r->GetText(r->GetPosition(), f.Field(0)));
    values.push_back(r->GetValue(r->GetPosition(), f.Field(1)).AsDouble());
  }
  EXPECT_EQ(texts, (Strings{"<a>", "<b>", "<c>"}));
  EXPECT_EQ(values, (std::vector<double>{1.5, 2.5, 4.0}));
  r->Last();
  EXPECT_EQ(r->GetPosition(), 2);
  r->Next();
  EXPECT_EQ(r->GetPosition(), 3);
  EXPECT_TRUE(r->Eof());
  EXPECT_EQ(Raised([&] { r->GetValue(3, f.Field(1)); }), "行索引超出范围");
  // The reader is also an IgaValueReader.
  EXPECT_TRUE(Supports<IgaValueReader>(r));

  // Not a data field, or (for values) not a dataset-bound one.
  TColumn notAField;
  EXPECT_THROW(r->GetText(0, &notAField), EInvalidCast);
  TOwned<TvqCustomDataField> plain(
      Create<TvqCustomDataField>(nullptr, nullptr, nullptr, false));
  EXPECT_THROW(r->GetValue(0, plain.get()), EInvalidCast);
}

TEST(ValueReader, EmptyControllerIsAtBothEnds) {
  BoundFixture f({});
  ComPtr<IgaDataValueReader> r(Create<TgaDataRowValueReader>(f.C.get(), nullptr));
  EXPECT_TRUE(r->Bof());
  EXPECT_TRUE(r->Eof());
}

// Pushes nest and pops return outward; an unbalanced pop changes nothing.
TEST(ValueReader, PositionStack) {
  BoundFixture f({{"a", 1.0}});
  ComPtr<IgaValueReader> readers[] = {ComPtr<IgaValueReader>(Create<TgaDataRowValueReader>(f.C.get(), nullptr)),
                                      ComPtr<IgaValueReader>(Create<TgaDataRecordValueReader>(f.C.get(), nullptr))};
  for (const ComPtr<IgaValueReader>& r : readers) {
    r->SetPosition(2);
    r->PushPosition(5);
    r->PushPosition(9);
    EXPECT_EQ(r->GetPosition(), 9);
    EXPECT_EQ(r->PopPosition(), 9);
    EXPECT_EQ(r->GetPosition(), 5);
    EXPECT_EQ(r->PopPosition(), 5);
    EXPECT_EQ(r->GetPosition(), 2);
    EXPECT_EQ(Raised([&] { r->PopPosition(); }), "不正确的PopPosition调用");
    EXPECT_EQ(r->GetPosition(), 2);
  }
}

// A value field follows its reader until it gets a position of its own.
TEST(ValueReader, ValueFieldsFollowOrStay) {
  BoundFixture f({{"a", 1.5}, {"b", 2.5}, {"c", 4.0}});
  ComPtr<IgaDataValueReader> r(Create<TgaDataRowValueReader>(f.C.get(), nullptr));
  ComPtr<IgaValueField> follows = r->GetValueField(f.Field(1));
  ComPtr<IgaValueField> stays = r->GetValueField(f.Field(0));
  EXPECT_EQ(follows->ValueReader(), ComPtr<IgaValueReader>(r));
  stays->SetPosition(0);
  r->Next();
  EXPECT_EQ(follows->AsFloat(), 2.5);
  EXPECT_EQ(follows->Position(), 1);
  EXPECT_EQ(stays->DisplayText(), "<a>");
  r->Next();
  EXPECT_EQ(follows->GetValue().AsDouble(), 4.0);
  EXPECT_EQ(follows->DisplayText(), "<4>");
  EXPECT_EQ(stays->AsString(), "a");
  EXPECT_EQ(stays->Position(), 0);
  // The field holds its reader: the reader lives while the field does.
  TgaDataRowValueReader* raw = static_cast<TgaDataRowValueReader*>(r.Get());
  r = nullptr;
  EXPECT_EQ(raw->GetPosition(), 2);
  EXPECT_EQ(follows->AsInteger(), 4);
}

// A reader made with a field class hands out fields of that class.
TEST(ValueReader, ReadersMakeFieldsOfTheirFieldClass) {
  struct TTaggedField : TgaValueField {
    using TgaValueField::TgaValueField;
    static TgaValueField* Make(const ComPtr<IgaValueReader>& AReader, TObject* AItem) {
      return Create<TTaggedField>(AReader, AItem);
    }
  };
  BoundFixture f({{"a", 1.5}});
  ComPtr<IgaValueReader> readers[] = {
      ComPtr<IgaValueReader>(Create<TgaDataRowValueReader>(f.C.get(), &TTaggedField::Make)),
      ComPtr<IgaValueReader>(Create<TgaDataRecordValueReader>(f.C.get(), &TTaggedField::Make))};
  for (const ComPtr<IgaValueReader>& r : readers) {
    ComPtr<IgaValueField> field = r->GetValueField(f.Field(1));
    EXPECT_TRUE(dynamic_cast<TTaggedField*>(field.Get()));
    EXPECT_EQ(field->AsFloat(), 1.5);
  }
}

// The record reader: stored values by record, the field's own footer
// summary at -1, an error for any other position outside the records.
TEST(ValueReader, RecordReaderAndTheFooter) {
  BoundFixture f({{"a", 1.5}, {"b", 2.5}, {"c", 4.0}});
  f.Field(1)->SetSummaryKind(TvqSummaryKind::skSum);
  f.C->ChangeSorting(f.Field(1), TvqDataSortOrder::soDescending);
  ComPtr<IgaValueReader> r(Create<TgaDataRecordValueReader>(f.C.get(), nullptr));
  EXPECT_EQ(r->GetValue(0, f.Field(1)).AsDouble(), 1.5);  // a record, not a row
  EXPECT_EQ(r->GetText(2, f.Field(0)), "c");
  EXPECT_EQ(r->GetValue(-1, f.Field(1)).AsDouble(), 8.0);
  EXPECT_EQ(r->GetText(-1, f.Field(1)), f.Field(1)->GetFootSummaryText(TvqSummaryKind::skSum));
  for (Integer at : {-2, 3})
    for (bool text : {false, true})
      EXPECT_EQ(Raised([&] { text ? (void)r->GetText(at, f.Field(0)) : (void)r->GetValue(at, f.Field(0)); }),
                "记录索引超出范围")
          << at;
  ComPtr<IgaValueField> footer = r->GetValueField(f.Field(1));
  footer->SetPosition(-1);
  EXPECT_EQ(footer->AsFloat(), 8.0);
}

// Conversions of a value field: Null is False and '', a text that is no
// number is 0 as an integer, other failed conversions raise.
TEST(ValueReader, ValueFieldConversions) {
  BoundFixture f({{"x1", 0.0}, {Variant::Null(), 0.0}, {"2", 3.0}});
  ComPtr<IgaValueReader> r(Create<TgaDataRecordValueReader>(f.C.get(), nullptr));
  ComPtr<IgaValueField> name = r->GetValueField(f.Field(0));
  EXPECT_EQ(name->AsInteger(), 0);
  EXPECT_THROW(name->AsFloat(), Exception);
  name->SetPosition(2);
  EXPECT_EQ(name->AsInteger(), 2);
  name->SetPosition(1);
  ASSERT_TRUE(name->GetValue().IsNull());
  EXPECT_FALSE(name->AsBoolean());
  EXPECT_EQ(name->AsString(), "");
  EXPECT_EQ(name->AsInteger(), 0);
}
