/*
 * Shows a list of settlements read from a delimited text file and hands it to the host's print
 * manager. The business code, set before the form is shown, chooses the column titles, which also
 * name the dataset's fields. A query runs the condition form, copies its entries into labels and
 * the file path, and then loads the file: the text is cut into lines, each line into values, and
 * each value is fitted to its field. The finished dataset replaces the old one in a single step,
 * with the grid detached while the old one is freed.
 */
#include "insurance/uDownPayinfo.h"

#include "insurance/uDownPayinfoCondition.h"
#include "platform/os/Files.h"
#include "platform/rtl/Encoding.h"
#include "platform/ui/ExtCtrls.h"
#include "plugin/VmSSCOMM.h"
#include "plugin/uPrintItem.h"

namespace {

// The order matters: value i of a line goes into field i, so moving a title here would put it over
// another column's values.
constexpr const char* FCaptionValue[] = {"卡号",         "个人编号",     "姓名",         "支付类别",
                                         "就诊编号",     "总费用",       "自费费用",     "基本医疗支付",
                                         "大额医疗支付", "个人账户支付", "个人现金支付", "结算时间"};
constexpr const char* FCaptionValueQ99A[] = {"序号",     "险种类型",     "人次",         "总费用",
                                             "自费费用", "基本医疗支付", "个人账户支付", "大额医疗支付"};

// Used both for the width of the fields and for the cut in PayinfoFieldValue, so that a fitted
// value always has room in its field.
constexpr Integer PayinfoFieldSize = 200;

// A GBK trail byte: 0x40-0xFE but 0x7F.
bool IsTrailByte(unsigned char c) { return c >= 0x40 && c <= 0xFE && c != 0x7F; }

// The delimited-text rule of the platform's string lists (Delimiter ",",
// QuoteChar '"'): blanks (every byte from 1 to 32) around values are
// skipped, a blank or a comma ends an unquoted value, "" inside quotes is
// one quote, and a trailing comma adds an empty value. A NUL belongs to a
// value. Tabs are commas here.
class TPayinfoSplitter {
 public:
  // Keeps a view of the line and a reference to the output, so both must outlive the splitter.
  TPayinfoSplitter(std::string_view line, std::vector<String>& out) : s(line), values(out) {}

  // Each round takes one value and then at most one separator. For example, a,,b gives "a", "" and
  // "b", while a b gives two values with no comma between them. The loop cannot stall: after
  // SkipBlanks the current byte is a quote, a separator, which is consumed after an empty value,
  // or a byte that belongs to a value.
  void Run() {
    values.clear();
    SkipBlanks();
    while (i < s.size()) {
      // The reference stays valid because nothing else is appended to the vector until this value
      // is finished.
      String& item = values.emplace_back();
      if (s[i] == '"') {
        ++i;
        while (i < s.size()) {
          if (s[i] == '"') {
            // A doubled quote is tested before a closing one; otherwise "a""b" would end after a
            // instead of giving a"b.
            if (i + 1 < s.size() && s[i + 1] == '"') {
              item += '"';
              i += 2;
              continue;
            }
            // Steps over the closing quote. Text directly behind it starts a value of its own, as
            // the loop needs no comma to go on.
            ++i;
            break;
          }
          item += s[i++];
        }
      } else {
        // A quote inside an unquoted value is an ordinary byte here: a"b stays one value.
        const size_t start = i;
        while (i < s.size() && ItemChar(s[i])) ++i;
        item.assign(s.data() + start, i - start);
      }
      SkipBlanks();
      if (i < s.size() && IsComma(s[i])) {
        ++i;
        SkipBlanks();
        // Without this, a line ending in a comma would lose its last, empty value: "a," must give
        // two values.
        if (i >= s.size()) values.emplace_back();
      }
    }
  }

 private:
  static bool IsComma(char c) { return c == ',' || c == '\t'; }
  static bool IsBlank(char c) {
    auto u = static_cast<unsigned char>(c);
    // The unsigned cast keeps the bytes of double-byte characters, which are negative where char
    // is signed, from being taken for blanks. Tab is left out because it separates values.
    return u > 0 && u <= ' ' && c != '\t';
  }
  static bool ItemChar(char c) { return (c == '\0' || static_cast<unsigned char>(c) > ' ') && c != ','; }
  void SkipBlanks() {
    while (i < s.size() && IsBlank(s[i])) ++i;
  }

  std::string_view s;
  std::vector<String>& values;
  size_t i = 0;
};

}  // namespace

// The returned span views a static array, so it stays valid without an owner, and its size is the
// column count.
std::span<const char* const> PayinfoCaptions(const String& ABillType) {
  if (ABillType == "46") return FCaptionValue;
  return FCaptionValueQ99A;
}

void SplitPayinfoLine(std::string_view ALine, std::vector<String>& AValues) {
  TPayinfoSplitter(ALine, AValues).Run();
}

// Walks the bytes by character. Each bad byte is replaced by a single "?", so the output never
// grows beyond the input. With 199 bytes written and a double-byte character next, 199 + 2 exceeds
// 200 and the value ends at 199 bytes.
String PayinfoFieldValue(std::string_view ARaw) {
  String out;
  out.reserve(std::min<size_t>(ARaw.size(), PayinfoFieldSize));
  for (size_t i = 0; i < ARaw.size() && out.size() < PayinfoFieldSize;) {
    const auto c = static_cast<unsigned char>(ARaw[i]);
    if (c >= 0x81 && c <= 0xFE) {
      if (i + 1 < ARaw.size() && IsTrailByte(static_cast<unsigned char>(ARaw[i + 1]))) {
        // A character that does not fit whole is left out, never halved.
        if (out.size() + 2 > PayinfoFieldSize) break;
        out.append(ARaw.data() + i, 2);
        i += 2;
        continue;
      }
      // Only the lead byte is consumed; the byte after it is looked at again on its own, so a
      // plain character behind a lone lead survives.
      out += '?';
      ++i;
      continue;
    }
    // Bytes 0x81 to 0xFE were dealt with above, so the upper test catches just 0x80 and 0xFF.
    out += (c == 0 || c >= 0x80) ? '?' : char(c);
    ++i;
  }
  return out;
}

// The field definitions must be complete before CreateDataSet, which builds the fields from them.
// The owner frees the dataset if a step raises, and release passes it to the caller.
TClientDataSet* NewPayinfoDataSet(std::span<const char* const> ATitles) {
  TOwned<TClientDataSet> ds(Create<TClientDataSet>(nullptr));
  for (const char* title : ATitles) ds->FieldDefs().Add(title, TFieldType::ftString, PayinfoFieldSize);
  ds->CreateDataSet();
  return ds.release();
}

void LoadPayinfoText(TClientDataSet* ADataSet, std::string_view AText) {
  const size_t fieldCount = size_t(ADataSet->Fields().Count());
  std::vector<String> values;
  size_t pos = 0;
  // The callback supplies one record a call and returns false at the end of the text. A final line
  // break adds no record, since pos then equals the size; an empty line in between still yields a
  // record, with no values.
  ADataSet->AppendTextRecords([&](std::vector<String>& texts) {
    if (pos >= AText.size()) return false;
    size_t end = AText.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) end = AText.size();
    SplitPayinfoLine(AText.substr(pos, end - pos), values);
    // Bounded on both sides: a short line leaves the later fields unset, and surplus values are
    // dropped.
    const size_t n = std::min(fieldCount, values.size());
    for (size_t f = 0; f < n; ++f) texts.push_back(PayinfoFieldValue(values[f]));
    // CR LF is one break; so are a lone CR and a lone LF.
    pos = end;
    // Testing CR first and then LF takes CR LF as one break. For "a\r\nb" pos goes from 1 to 3,
    // and the next line starts at b.
    if (pos < AText.size() && AText[pos] == '\r') ++pos;
    if (pos < AText.size() && AText[pos] == '\n') ++pos;
    return true;
  });
}

// The file is read before the dataset is created, so a read error leaves nothing behind.
TClientDataSet* LoadPayinfoFile(const String& AFileName, std::span<const char* const> ATitles) {
  const String text = ReadFileText(AFileName);
  TOwned<TClientDataSet> ds(NewPayinfoDataSet(ATitles));
  LoadPayinfoText(ds.get(), text);
  return ds.release();
}

// ---- the form ----------------------------------------------------------------------

TDownPayinfo::TDownPayinfo(TComponent* AOwner) : TParentForm(AOwner) {}

// Runs as the registered builder, with root being the form under construction. The buttons are
// placed on RkPanel1, which is not set up here and so has to exist before this code runs.
void TDownPayinfo::Build(TReader& r, TComponent* root) {
  auto* f = static_cast<TDownPayinfo*>(root);
  f->SetCaption("结算信息查询");
  f->SetClientWidth(792);
  f->SetClientHeight(453);
  f->Font()->SetName("新宋体");
  f->Font()->SetSize(9);
  f->OnShow = TNotifyEvent(f, &TDownPayinfo::FormShow);
  f->OnDestroy = TNotifyEvent(f, &TDownPayinfo::FormDestroy);

  f->Panel1 = r.Read<TPanel>("Panel1");
  f->Panel1->SetParent(f);
  f->Panel1->SetHeight(33);
  f->Panel1->SetAlign(TAlign::alTop);
  f->Panel1->SetCaption("");
  f->Panel1->SetBevelOuter(TBevelCut::bvNone);
  auto label = [&](const char* name, Integer left, Integer width, const char* caption) {
    auto* l = r.Read<TVmGRkLabelLabel>(name);
    l->SetParent(f->Panel1);
    l->SetAutoSize(false);
    l->SetBounds(left, 11, width, 12);
    l->SetLabelCaption(caption);
    return l;
  };
  f->lblNameCode = label("lblNameCode", 12, 200, "个人编号");
  f->lblCenterCode = label("lblCenterCode", 220, 170, "中心编码");
  f->lblBgnDate = label("lblBgnDate", 400, 170, "开始日期");
  f->lblEndDate = label("lblEndDate", 580, 120, "至");

  f->MainxwGrid = r.Read<TVmRkBandGrid>("MainxwGrid");
  f->MainxwGrid->SetParent(f);
  f->MainxwGrid->SetAlign(TAlign::alClient);
  TVmRkBandGrid* g = f->MainxwGrid;
  g->Setbasictype(TBasicType::btNo);
  TgaDBGridOptions o = g->Options();
  o.Include(TgaDBGridOption::dgRowSelect);
  o.Exclude(TgaDBGridOption::dgFooter);
  g->SetOptions(o);
  TMenuOptions m;
  for (TMenuOption opt : {TMenuOption::moAlign, TMenuOption::moLock, TMenuOption::moExcel, TMenuOption::moFilter,
                          TMenuOption::moLocate, TMenuOption::moNoShowFavorite})
    m.Include(opt);
  g->SetMenuOptions(m);
  g->SetHaveGridGroup(false);
  for (TFont* font : {g->Font(), g->TitleFont()}) {
    font->SetName("MS Sans Serif");
    font->SetSize(8);
  }

  auto button = [&](const char* name, Integer left, const char* caption) {
    auto* b = r.Read<TVmGRkBitbtn>(name);
    b->SetParent(f->RkPanel1);
    b->SetBounds(left, 8, 75, 25);
    b->SetCaption(caption);
    return b;
  };
  f->VmGRkBitbtn1 = button("VmGRkBitbtn1", 530, "查询");
  f->VmGRkBitbtn1->OnClick = TNotifyEvent(f, &TDownPayinfo::VmGRkBitbtn1Click);
  f->VmGRkBitbtn2 = button("VmGRkBitbtn2", 616, "打印");
  f->VmGRkBitbtn2->OnClick = TNotifyEvent(f, &TDownPayinfo::VmGRkBitbtn2Click);
  f->VmGRkBitbtn3 = button("VmGRkBitbtn3", 702, "关闭(&C)");
  f->VmGRkBitbtn3->SetCancel(true);
  f->VmGRkBitbtn3->OnClick = TNotifyEvent(f, &TDownPayinfo::VmGRkBitbtn3Click);
}

// FBillType must be set by now, as it decides the columns. The old columns are cleared first, so
// that showing the form again does not add them twice.
void TDownPayinfo::FormShow(TObject*) {
  const auto titles = PayinfoCaptions(FBillType);
  FColCount = Integer(titles.size());
  MainxwGrid->ClearAllField();
  for (const char* title : titles) MainxwGrid->AddField(TFieldsList::flNMemo, title, title, 60, true);
  MainxwGrid->InitGridData();
  // The empty list is there from the start: printing before a query
  // prints it.
  BindDataSet(NewPayinfoDataSet(titles));
}

// The grid lets go of the dataset before it is freed, so it never points at a dead one.
void TDownPayinfo::FormDestroy(TObject*) {
  MainxwGrid->SetDataSet(nullptr);
  FData.reset();
}

// Takes ownership of the dataset. The grid is detached first because reset frees the previous
// dataset, which the grid would otherwise still refer to.
void TDownPayinfo::BindDataSet(TClientDataSet* ADataSet) {
  MainxwGrid->SetDataSet(nullptr);
  FData.reset(ADataSet);
  MainxwGrid->SetDataSet(ADataSet);
}

void TDownPayinfo::LoadList() {
  if (!FileExists(FFieldPath)) return;
  // The argument is evaluated before BindDataSet starts, so an exception while loading leaves the
  // old dataset bound.
  BindDataSet(LoadPayinfoFile(FFieldPath, PayinfoCaptions(FBillType)));
}

void TDownPayinfo::VmGRkBitbtn1Click(TObject*) {
  {
    TOwned<TDownPayinfoCondition> cond(Create<TDownPayinfoCondition>(nullptr));
    // Must come before ShowModal, because the condition form adapts its caption and person field
    // to the code when it is shown.
    cond->SetBillType(FBillType);
    cond->ShowModal();
    lblNameCode->SetLabelText(cond->edtcode->Text());
    lblCenterCode->SetLabelText(cond->edtCenter->Text());
    lblBgnDate->SetLabelText(Format_Date(cond->dptBgnDate->GetDate()));
    lblEndDate->SetLabelText(Format_Date(cond->dptEndDate->GetDate()));
    // The last value taken from the condition form, which is freed at the end of this block,
    // before the list is read.
    FFieldPath = cond->edtpath->Text();
  }
  LoadList();
}

// Passes the four conditions as named text items and the list as data. The conditions come from
// the labels, so the printout names the same ones as the screen. Without a dataset an empty
// variant is passed.
void TDownPayinfo::VmGRkBitbtn2Click(TObject*) {
  TOwned<TPrintItemList> items(Create<TPrintItemList>());
  items->Add("个人编号", OleVariant(lblNameCode->LabelText()), TValueType::vtString);
  items->Add("中心编码", OleVariant(lblCenterCode->LabelText()), TValueType::vtString);
  items->Add("开始日期", OleVariant(lblBgnDate->LabelText()), TValueType::vtString);
  items->Add("结束日期", OleVariant(lblEndDate->LabelText()), TValueType::vtString);
  const OleVariant data = FData ? FData->Data() : OleVariant();
  VmMainintf->RunPrintManage("结算信息查询.qzv", items.get(), data, false);
}

void TDownPayinfo::VmGRkBitbtn3Click(TObject*) { Close(); }

void ShowDownPayinfoForm(const String& BillType) {
  TOwned<TDownPayinfo> form(Create<TDownPayinfo>(nullptr));
  // Set between creation and ShowModal, since FormShow picks the columns from it.
  form->FBillType = BillType;
  form->ShowModal();
}

// Has to run before the form is first created, because the registration ties the class to its
// Build function.
void uDownPayinfoInitialize() {
  RegisterMetaClass<TDownPayinfo, TParentForm>("TDownPayinfo");
  RegisterFormBuilder(ClassOf<TDownPayinfo>(), &TDownPayinfo::Build);
}
