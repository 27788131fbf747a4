// The host's side of its service objects, over SQLite.
#include "host/HostServices.h"

#include "host/HostDatabase.h"
#include "host/HostIntf.h"
#include "host/HostProcCall.h"
#include "taxexport/BGFunctions_C_Tovu.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Numbers.h"

namespace {

// These three helpers carry values between records and fields. Reading is lenient: a null or empty
// column becomes 0 or an empty text, so a caller that must tell null from 0 has to test the
// variant itself.
Variant V(Integer n) { return Variant(n); }
Integer I(const Variant& v) { return v.IsNull() || v.IsEmpty() ? 0 : v.AsInteger(); }
String S(const Variant& v) { return v.IsNull() || v.IsEmpty() ? String() : v.AsString(); }

// A layout text as the host stored it, read as bytes: UTF-8 that GBK can
// hold comes back as the plug-in's text; anything else is no text, and the
// reader hears of it rather than getting a text with its bytes swapped for
// "?" (a layout applied from what is left would hide columns).
class EHostTextError : public Exception {
 public:
  using Exception::Exception;
};
// Needs a value read as a blob, which is why the layout queries cast their columns. The text is
// converted to GBK and back, and a result that differs from the stored bytes shows that something
// was lost on the way. A missing value is an empty text and no error. AWhat opens the message and
// should name the layout concerned.
String LayoutText(const Variant& v, const String& AWhat) {
  if (v.IsNull() || v.IsEmpty()) return String();
  const std::vector<uint8_t>& bytes = v.Bytes();
  const std::string utf8(bytes.begin(), bytes.end());
  String text = UTF8ToGBK(utf8);
  if (GBKToUTF8(text) != utf8) throw EHostTextError(AWhat + "保存的内容不是有效的文本。");
  return text;
}

// An enumeration value stored as a number, when it is one of the type's.
template <class E>
E EnumOr(const Variant& v, Integer count, E fallback) {
  // count is the number of members, so valid values run from 0 to count - 1: with a count of 3, 2
  // is accepted while 3 and -1 give the fallback. A null column reads as 0 and so gives the first
  // member, not the fallback.
  Integer n = I(v);
  return n >= 0 && n < count ? E(n) : fallback;
}

}  // namespace

// ---- THostBasicRecordAll -------------------------------------------------------------

THostBasicRecordAll::THostBasicRecordAll(TComponent* owner, THostDatabase& db) : TBasicRecordAll_C(owner), FDb(db) {}

// Fills the field table in two passes. BasicFieldInfo gives each field its entry, then FieldConfig
// lays the stored settings over the entries, so the second pass has to come after the first.
void THostBasicRecordAll::InitFieldData() {
  TDataPacket p = FDb.Query(
      "select FieldID, Caption, DisplayCaption, DatabaseName, ValueType, Digital, MaxValue, MinValue, Length,"
      " Positive, Alignment, DisplayFormat, DisplayColWidth, UserVisible, GridVisible, DisplayOrder, SelectData,"
      " BasicTypeOther, ExpressVisible, FixedField from BasicFieldInfo order by FieldID");
  for (const auto& r : p.Records) {
    Integer id = I(r[0]);
    // The number as stored is compared with flEnd as well, because the 16-bit cast alone would
    // turn 65537 into field 1. Rows that name no field are skipped without a message.
    if (!IsFieldId(TFieldsList(uint16_t(id))) || id > Integer(TFieldsList::flEnd)) continue;
    auto entry = MakeOwned<TBasicFieldType>();
    entry->Caption = S(r[1]);
    entry->DisplayCaption = S(r[2]).empty() ? entry->Caption : S(r[2]);
    entry->DatabaseName = S(r[3]);
    entry->DataTypes->SetValueType(EnumOr(r[4], 6, TValueType::vtString));
    entry->DataTypes->SetDigital(I(r[5]));
    entry->DataTypes->SetMaxValue(r[6].IsNull() ? 0 : r[6].AsDouble());
    entry->DataTypes->SetMinValue(r[7].IsNull() ? 0 : r[7].AsDouble());
    entry->DataTypes->SetLength(I(r[8]));
    entry->DataTypes->SetPositive(I(r[9]) != 0);
    entry->AlignMent = EnumOr(r[10], 3, TAlignment::taLeftJustify);
    entry->DisplayFormat = EnumOr(r[11], 7, TDisplayFormat::dfNormal);
    entry->DisplayColWidth = I(r[12]);
    entry->UserVisible = I(r[13]) != 0;
    entry->GridVisible = I(r[14]) != 0;
    entry->DisplayOrder = I(r[15]);
    String choices = S(r[16]);
    // Without choices the entry's SelectData is left as it was constructed.
    if (!choices.empty()) {
      // "caption=value;...": the choice list belongs to the field table.
      auto* list = Create<TSelectDataClass>(this);
      size_t from = 0;
      while (from < choices.size()) {
        size_t end = choices.find(';', from);
        // The last item needs no semicolon after it; it then ends at the end of the text.
        if (end == String::npos) end = choices.size();
        String item = choices.substr(from, end - from);
        // Only the first "=" separates, so a value may itself contain one. An item without "=",
        // such as the empty one between two semicolons, is dropped.
        size_t eq = item.find('=');
        if (eq != String::npos) {
          String value = item.substr(eq + 1);
          // A value that reads as a number is kept as an integer and any other as text:
          // "Yes=1;Other=x" gives the integer 1 and the text "x".
          Integer n;
          list->Add(item.substr(0, eq), TryStrToInt(value, n) ? Variant(n) : Variant(value));
        }
        // After the last item this lies one past the size, which ends the loop.
        from = end + 1;
      }
      entry->SelectData = list;
    }
    entry->BasicTypeOther = EnumOr(r[17], BasicTypeCount, TBasicType::btNo);
    entry->ExpressVisible = I(r[18]) != 0;
    entry->FixedField = I(r[19]) != 0;
    // The field table takes the entry over; the local pointer must not be used after this.
    SetFieldsArray(TFieldsList(id), std::move(entry));
  }

  // The renamed fields: the stored configuration over the entries.
  TDataPacket c = FDb.Query(
      "select FieldID, Caption, BasicOrd, OffSet, DisplayCaption, ColWidth, Digital, Length, Alignment,"
      " DisplayFormat, ValueType, NumberType, ExpressVisible, BasicTypeOther, UserVisible, Layout, Config"
      " from FieldConfig");
  for (const auto& r : c.Records) {
    TFieldsList field = TFieldsList(uint16_t(I(r[0])));
    if (!IsFieldId(field) || I(r[0]) > Integer(TFieldsList::flEnd)) continue;
    TFieldConfig cfg;
    cfg.cCaption = S(r[1]);
    cfg.cBasicOrd = I(r[2]);
    cfg.cOffSet = I(r[3]);
    cfg.cDisplayCaption = S(r[4]);
    cfg.cColWidth = I(r[5]);
    cfg.cDigital = I(r[6]);
    cfg.cLength = I(r[7]);
    cfg.cAlignment = EnumOr(r[8], 3, TAlignment::taLeftJustify);
    cfg.cDisplayFormat = EnumOr(r[9], 7, TDisplayFormat::dfNormal);
    cfg.cValueType = EnumOr(r[10], 6, TValueType::vtString);
    Integer numberType = I(r[11]);
    // A number outside the field range becomes flNull, so a bad row cannot yield a field value
    // beyond the enumeration.
    cfg.cNumberType = numberType >= 0 && numberType < FieldsListCount ? TFieldsList(numberType) : TFieldsList::flNull;
    cfg.cExpressVisible = I(r[12]) != 0;
    cfg.cBasicTypeOther = EnumOr(r[13], BasicTypeCount, TBasicType::btNo);
    cfg.cUserVisible = I(r[14]) != 0;
    cfg.cLayout = I(r[15]) != 0;
    cfg.cConfig = I(r[16]) != 0;
    // The configuration is kept for each valid field, even when its Config flag is off or the
    // field has no entry.
    if (BasicFieldConfigClass()) *BasicFieldConfigClass()->FieldConfig(field) = cfg;
    TBasicFieldType* entry = FieldsArray(field);
    // Only a row with its Config flag set changes the entry, and then only in the five properties
    // below; caption, value type, length and visibility stay as BasicFieldInfo gave them. The
    // display caption is copied as stored, without the fallback to the caption used in the first
    // pass.
    if (!entry || !cfg.cConfig) continue;
    entry->DisplayCaption = cfg.cDisplayCaption;
    entry->DisplayColWidth = cfg.cColWidth;
    entry->DataTypes->SetDigital(cfg.cDigital);
    entry->AlignMent = cfg.cAlignment;
    entry->DisplayFormat = cfg.cDisplayFormat;
  }
}

// ---- functions and menus ------------------------------------------------------------

THostFuncHandler::THostFuncHandler(TComponent* owner, THostDatabase& db) : TrkFuncHandler(owner), FDb(db) {}

// Reloads the function list for one employee. Each call rebuilds all items, so pointers taken from
// the list before it are invalid afterwards.
void THostFuncHandler::LoadFromDB(const String& AEtypeID) {
  // The items are this handler's components; the list only points at them.
  for (Integer i = 0; i < FuncList()->Count(); ++i) FreeObject(FuncList()->GetObject(i));
  FuncList()->Clear();
  // Denied is 0 or 1, since FuncLimit holds at most one row per employee and function. Functions
  // are listed whether denied or not.
  TDataPacket p = FDb.Query(
      "select f.FID, f.FuncNo, f.Caption, f.DispCaption, f.ClassName, f.ParamList, f.DefParams, f.ImageOrder,"
      " f.Version, f.InVersion, f.InRelate, f.InMenu, f.ActionName,"
      " (select count(*) from FuncLimit l where l.FID = f.FID and l.EtypeID = ?1) as Denied"
      " from Functions f order by f.FID",
      {Variant(AEtypeID)});
  for (const auto& r : p.Records) {
    auto* item = Create<TrkFunctionItem>(this);
    item->SetID(I(r[0]));
    item->SetFunctionNo(I(r[1]));
    item->SetCaption(S(r[2]));
    item->SetDisplayCaption(S(r[3]).empty() ? S(r[2]) : S(r[3]));
    item->SetFuncClassName(S(r[4]));
    item->SetParamList(S(r[5]));
    item->SetDefaultParams(S(r[6]));
    item->SetImageOrder(I(r[7]));
    item->SetVersion(S(r[8]));
    item->SetInVersion(I(r[9]) != 0);
    item->SetInRelate(I(r[10]) != 0);
    item->SetInMenu(I(r[11]) != 0);
    item->SetActionName(S(r[12]));
    // A FuncLimit row takes the right away, so an employee without rows there may use each
    // function.
    item->SetHaveRight(I(r[13]) == 0);
    FuncList()->AddObject(IntToStr(item->ID()), item);
  }
}

THostMenuDBHelpher::THostMenuDBHelpher(TComponent* owner, THostDatabase& db) : TrkMenuDBHelpher(owner), FDb(db) {}

// The leaf lists point at the same items as the menu trees, so they are emptied before the items
// are freed; otherwise they would hold dangling pointers.
void THostMenuDBHelpher::LoadFromDB(const String& AEtypeID) {
  for (TStringList* leaves : {SysLeaveMenus(), SelfLeaveMenus()}) leaves->Clear();
  for (TStringList* tops : {SysMenus(), SelfMenus()}) {
    for (Integer i = 0; i < tops->Count(); ++i) {
      auto* item = static_cast<TrkMenuItemData*>(tops->GetObject(i));
      // The items were created without an owner, so no component frees them and this loop has to.
      item->Clear();
      FreeObject(item);
    }
    tops->Clear();
  }
  LoadTree(AEtypeID, true);
  LoadTree(AEtypeID, false);
}

// Builds one of the two menus: the system menu, which is the same for each employee, or the
// employee's own. The two share the table and differ by IsSysMenu.
void THostMenuDBHelpher::LoadTree(const String& AEtypeID, bool ASystem) {
  // With ?1 = 1 the employee is ignored; with 0 only rows whose EID matches are taken. SonNum
  // counts children in the whole table, not just among the rows selected here.
  TDataPacket p = FDb.Query(
      "select m.MID, m.ParID, m.SMID, m.FID, m.EID, m.IsSysMenu, m.ClassName, m.DispCaption, m.SysCaption,"
      " (select count(*) from Menus c where c.ParID = m.MID) as SonNum"
      " from Menus m where m.IsSysMenu = ?1 and (?1 = 1 or m.EID = ?2) order by m.Ord, m.MID",
      {V(ASystem ? 1 : 0), Variant(AEtypeID)});
  TStringList* tops = ASystem ? SysMenus() : SelfMenus();
  TStringList* leaves = ASystem ? SysLeaveMenus() : SelfLeaveMenus();
  // Parents come before their children in menu order; an item whose parent
  // is not (yet) known stands at the top.
  std::vector<std::pair<Integer, TrkMenuItemData*>> made;
  for (const auto& r : p.Records) {
    auto* detail = Create<TrkMenuDetial>();
    detail->nID = I(r[0]);
    detail->MID = I(r[0]);
    detail->FParID = I(r[1]);
    detail->nSMID = I(r[2]);
    detail->nFID = I(r[3]);
    detail->sEID = S(r[4]);
    detail->IsSysMenu = I(r[5]) != 0;
    detail->sClassName = S(r[6]);
    detail->sDispCaption = S(r[7]);
    detail->sSysCaption = S(r[8]);
    detail->nSonNum = I(r[9]);
    auto* item = Create<TrkMenuItemData>(nullptr);
    item->SetMenuDetail(detail);
    TrkMenuItemData* parent = nullptr;
    // Looks among the items already made, so the sort order decides the tree. With MID 10 before
    // MID 11 whose ParID is 10, item 11 goes under 10; if 11 had the lower Ord it would come
    // first, find no parent and stand at the top.
    for (const auto& [mid, made1] : made)
      if (mid == detail->FParID) parent = made1;
    if (parent)
      parent->SubMenus()->AddObject(item->sID(), item);
    else
      tops->AddObject(item->sID(), item);
    // A leaf is listed here in addition to its place in the tree; both lists hold the same
    // pointer.
    if (detail->nSonNum == 0) leaves->AddObject(item->sID(), item);
    made.emplace_back(detail->MID, item);
  }
}

THostSelectVchtypeClass::THostSelectVchtypeClass(TComponent* owner, THostDatabase& db)
    : TSelectVchtypeClass(owner), FDb(db) {}

// The base class sets up its data first, and the voucher types of the database are then appended
// in order of their number, each as a name with its number as the value.
void THostSelectVchtypeClass::InitData() {
  TSelectVchtypeClass::InitData();
  for (const auto& r : FDb.Query("select VchType, Name from VchType order by VchType").Records)
    Add(S(r[1]), V(I(r[0])));
}

// ---- THostServiceEvents ------------------------------------------------------------

void THostServiceEvents::Error(const String& text) { FScreen.Line("HostError: " + text); }

// Raises for a null dataset or one of another class. Nothing is caught here, so a failed query
// reaches the caller of the Load methods that use it.
void THostServiceEvents::FillDataSet(TDataSet* ADataSet, const String& sql, const std::vector<Variant>& args) {
  auto* ds = dynamic_cast<TClientDataSet*>(ADataSet);
  if (!ds) throw EHostDatabaseError("The service's dataset is no client dataset");
  ds->Fill([&](TRowFill& rows) { FDb.QueryInto(sql, args, rows); });
}

// The row's key is worked out from the kind and the offset in the configuration. A pair that names
// no field is reported and nothing is stored. The replace rewrites the whole row, so all 17
// columns are given; one left out would fall back to null. Failures are reported but not raised.
void THostServiceEvents::SaveFieldConfig(TObject*, TFieldConfig& AConfig) {
  try {
    TFieldsList field = GetBGFuncs().GetOffSetOrFieldsList(AConfig.cBasicOrd, AConfig.cOffSet);
    if (!IsFieldId(field)) {
      Error("FieldConfig: kind " + IntToStr(AConfig.cBasicOrd) + " offset " + IntToStr(AConfig.cOffSet) +
            " names no field");
      return;
    }
    FDb.Execute(
        "insert or replace into FieldConfig(FieldID, Caption, BasicOrd, OffSet, DisplayCaption, ColWidth, Digital,"
        " Length, Alignment, DisplayFormat, ValueType, NumberType, ExpressVisible, BasicTypeOther, UserVisible,"
        " Layout, Config) values (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)",
        {V(Integer(field)), Variant(AConfig.cCaption), V(AConfig.cBasicOrd), V(AConfig.cOffSet),
         Variant(AConfig.cDisplayCaption), V(AConfig.cColWidth), V(AConfig.cDigital), V(AConfig.cLength),
         V(Integer(AConfig.cAlignment)), V(Integer(AConfig.cDisplayFormat)), V(Integer(AConfig.cValueType)),
         V(Integer(AConfig.cNumberType)), V(Integer(AConfig.cExpressVisible)), V(Integer(AConfig.cBasicTypeOther)),
         V(Integer(AConfig.cUserVisible)), V(Integer(AConfig.cLayout)), V(Integer(AConfig.cConfig))});
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

// A caption belongs to a field, a voucher type and a control together, so saving it again for the
// same three replaces the old one. A failure is only reported.
void THostServiceEvents::SaveVsfFieldConfig(TObject*, TFieldsList AField, Integer AVchType, const String& ACaption,
                                            const String& AControlName) {
  try {
    FDb.Execute("insert or replace into VsfFieldCaption(FieldID, VchType, ControlName, Caption) values (?1, ?2, ?3, ?4)",
                {V(Integer(AField)), V(AVchType), Variant(AControlName), Variant(ACaption)});
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

// One handler for reading and writing, chosen by cMode: R reads all three texts, W writes all
// three, G writes only the configuration and C only the captions. The three string parameters are
// therefore results for R and input for the other modes.
void THostServiceEvents::LoadGridFieldConfig(TObject*, TBasicType ABasicType, Integer nMoudle, char cMode,
                                             const String& ATitle, const String&, String& configstr,
                                             String& designstr, String& captionstr) {
  try {
    std::vector<Variant> key = {V(nMoudle), V(Integer(ABasicType)), Variant(ATitle)};
    // Ignoring an existing row, rather than replacing it, keeps the columns that modes G and C do
    // not write. It also makes sure that the update which follows has a row to change.
    const char* const ensure =
        "insert or ignore into GridLayout(Module, BasicType, Title) values (?1, ?2, ?3)";
    switch (cMode) {
      case 'R': {
        // The casts deliver the stored bytes unconverted, which LayoutText needs for its check.
        TDataPacket p = FDb.Query(
            "select cast(ConfigStr as blob), cast(DesignStr as blob), cast(CaptionStr as blob) from GridLayout"
            " where Module = ?1 and BasicType = ?2 and Title = ?3",
            key);
        const String what = "模块" + IntToStr(nMoudle) + "的表格配置";
        // All three texts are read into locals first. If one of them is invalid, the exception
        // leaves the caller's strings untouched instead of half replaced. A grid with no stored
        // row gets three empty texts.
        const String config = p.Records.empty() ? String() : LayoutText(p.Records[0][0], what);
        const String design = p.Records.empty() ? String() : LayoutText(p.Records[0][1], what);
        const String captions = p.Records.empty() ? String() : LayoutText(p.Records[0][2], what);
        configstr = config;
        designstr = design;
        captionstr = captions;
        return;
      }
      case 'W':
        // Insert and update stand or fall together, so a failed update leaves no empty layout row
        // behind.
        FDb.InTransaction([&] {
          FDb.Execute(ensure, key);
          FDb.Execute("update GridLayout set ConfigStr = ?4, DesignStr = ?5, CaptionStr = ?6 where Module = ?1"
                      " and BasicType = ?2 and Title = ?3",
                      {key[0], key[1], key[2], Variant(configstr), Variant(designstr), Variant(captionstr)});
        });
        return;
      case 'G':
        FDb.InTransaction([&] {
          FDb.Execute(ensure, key);
          FDb.Execute("update GridLayout set ConfigStr = ?4 where Module = ?1 and BasicType = ?2 and Title = ?3",
                      {key[0], key[1], key[2], Variant(configstr)});
        });
        return;
      case 'C':
        FDb.InTransaction([&] {
          FDb.Execute(ensure, key);
          FDb.Execute("update GridLayout set CaptionStr = ?4 where Module = ?1 and BasicType = ?2 and Title = ?3",
                      {key[0], key[1], key[2], Variant(captionstr)});
        });
        return;
      default:
        Error("GridLayout: unknown mode '" + String(1, cMode) + "'");
    }
  } catch (const EHostTextError& e) {
    Error(e.Message());
    throw;
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

// Like the grid layout above, but keyed by AssisTag and module and with a single text, so only the
// modes R and W exist and one replace is enough to save.
void THostServiceEvents::RWLocalGridFieldConfig(TObject*, const String& sAssisTag, Integer nMoudle, char cMode,
                                                String& configstr) {
  try {
    if (cMode == 'R') {
      TDataPacket p = FDb.Query(
          "select cast(ConfigStr as blob) from GridLocalLayout where AssisTag = ?1 and Module = ?2",
          {Variant(sAssisTag), V(nMoudle)});
      configstr = p.Records.empty() ? String() : LayoutText(p.Records[0][0], "模块" + IntToStr(nMoudle) + "的本地表格配置");
    } else if (cMode == 'W') {
      FDb.Execute("insert or replace into GridLocalLayout(AssisTag, Module, ConfigStr) values (?1, ?2, ?3)",
                  {Variant(sAssisTag), V(nMoudle), Variant(configstr)});
    } else {
      Error("GridLocalLayout: unknown mode '" + String(1, cMode) + "'");
    }
  } catch (const EHostTextError& e) {
    Error(e.Message());
    throw;
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

void THostServiceEvents::LoadLayout(TObject*, TClientDataSet* ADataSet) {
  FillDataSet(ADataSet,
              "select GroupID, ControlName, FieldDataType, Length, Digit, NumberType, BasicType, FieldsList,"
              " BasicTypeOther, DisplayCaption, Visible from Layout order by GroupID, ControlName");
}

void THostServiceEvents::LoadBusinessParam(TClientDataSet* ADataSet) {
  FillDataSet(ADataSet, "select * from BusinessParam order by ID");
}

void THostServiceEvents::LoadSelfBasicType(TObject*, TClientDataSet* ADataSet) {
  FillDataSet(ADataSet, "select SelfBtID, Name, ClassID, Stop, deleted from SelfBasicType order by SelfBtID");
}

// The column "select" is quoted because it is an SQL keyword. It is added by
// HostSchemaStepSelfKinds, so this query fails on a database without that step. Deleted rows are
// delivered too, with their flag.
void THostServiceEvents::LoadSelfBasicData(TObject*, TClientDataSet* ADataSet) {
  FillDataSet(ADataSet,
              "select SelfBtID, rec, sTypeid, Parid, FullName, UserCode, PyCode, Field1, Field2, Field3, Field4,"
              " deleted, ClassID, sSonnum, \"select\" from SelfBasicData order by SelfBtID, sTypeid");
}

void THostServiceEvents::SaveDsf(TObject*, const TDSFField& AField) {
  try {
    TBGFuncs catalogue;
    // Offsets within the field's own kind, from the host's catalogue.
    auto offset = [&](Integer f) {
      // If a kind begins at field 200, its field 203 is stored as 3.
      return f - catalogue.GetBeginFieldsListOrd(catalogue.GetBasicTypeByField(TFieldsList(f)));
    };
    // Field 0 means none. For the number type that is stored as -1, since offset 0 is the first
    // field of a kind.
    const Integer numberType = AField.NumberType == 0 ? -1 : offset(AField.NumberType);
    const Integer field = AField.FieldsList == 0 ? 0 : offset(AField.FieldsList);
    FDb.InTransaction([&] {
      // The insert only makes sure that the row exists. Updating it afterwards leaves
      // DisplayCaption and Visible as they are, where a replace would reset them to their
      // defaults.
      FDb.Execute("insert into Layout(GroupID, ControlName) values (?1, ?2)"
                  " on conflict(GroupID, ControlName) do nothing",
                  {V(AField.GroupID), Variant(AField.ColumnName)});
      FDb.Execute("update Layout set FieldDataType = ?3, Length = ?4, Digit = ?5, NumberType = ?6, BasicType = ?7,"
                  " FieldsList = ?8, BasicTypeOther = ?9 where GroupID = ?1 and ControlName = ?2",
                  {V(AField.GroupID), Variant(AField.ColumnName), V(AField.FieldDataType), V(AField.Length),
                   V(AField.Digit), V(numberType), V(AField.BasicType), V(field), V(AField.BasicTypeOther)});
    });
  } catch (const Exception& e) {
    Error("Layout: " + e.Message());
    throw;
  }
}

// Does nothing when the sender is no TLimitData. The basic limits go over as one encoded packet,
// the grid limits one module at a time. A failure is reported only, and limits set before it stay
// set.
void THostServiceEvents::LoadLimit(TObject* Sender) {
  auto* limit = dynamic_cast<TLimitData*>(Sender);
  if (!limit) return;
  try {
    limit->SetBasicLimit(EncodeDataPacket(FDb.Query(
        "select BasicOrd, Offset, HasLimit from BasicLimit where EtypeID = ?1", {Variant(limit->EtypeId())})));
    for (const auto& r :
         FDb.Query("select Module, Captions from GridLimit where EtypeID = ?1", {Variant(limit->EtypeId())}).Records)
      limit->SetGridLimitList(I(r[0]), S(r[1]));
  } catch (const Exception& e) {
    Error(e.Message());
  }
}

void THostServiceEvents::LoadRelateFuncs(TObject*, const String& AETypeID, TDataSet* ADataSet, char AMode,
                                         Integer AControlNo) {
  // Noted before the call, so a control counts as loaded even when the procedure fails.
  FLoadedControls.insert(AControlNo);
  // Names and values are matched by position, so a parameter must be added to both lists in the
  // same place.
  TProcCall call;
  call.ParamNames = {"@cMode", "@sParam", "@ControlNo", "@FIDs", "@EtypeID"};
  call.ParamValues = {Variant(String(1, AMode)), Variant(String()), V(AControlNo), Variant(String()),
                      Variant(AETypeID)};
  try {
    // The procedure leaves its rows in call.Result, which is then encoded as the dataset's new
    // data.
    FDb.RunProc("rk_ControlRelateFuncs", call);
    auto* ds = dynamic_cast<TClientDataSet*>(ADataSet);
    if (!ds) throw EHostDatabaseError("The related-function dataset is no client dataset");
    ds->SetData(EncodeDataPacket(call.Result));
  } catch (const Exception& e) {
    Error(e.Message());
    throw;
  }
}

// A failed statement is both reported and raised, so the caller can tell that nothing was
// confirmed.
void THostServiceEvents::ExecuteRelateSQL(TObject*, const String& ASQL) {
  try {
    RunExecuteStatement(FDb, ASQL);
  } catch (const Exception& e) {
    Error(e.Message());
    throw;
  }
}
