/*
 * Answers questions about user-defined kinds and their records from two tables that LoadAll fills
 * together. Most look-ups load once through EnsureLoaded, while GetSelfBasicType reloads on every
 * call and LoadSelfBasicData does so on request. A record is found in two steps, typeid to rec and
 * rec to record, and GetFenClassPath repeats this for each level it climbs. Captions and
 * visibility come from the linked layout access instead, read from its data packet.
 */
#include "bizcontrols/RkSelfBasicTypeAccess.h"

#include "foundation/RkClasss.h"
#include "foundation/rkbasicfun.h"
#include "platform/classes/StringList.h"
#include "platform/db/ClientDataSet.h"
#include "platform/rtl/Numbers.h"

using rkfilter::HasColumns;
using rkfilter::Quoted;
using rkfilter::WithFilter;

TRkSelfBasicTypeAccess::TRkSelfBasicTypeAccess(TComponent* owner)
    : TComponent(owner), FSelfDataDS(Create<TClientDataSet>(this)), FSelfTypeDS(Create<TClientDataSet>(this)) {}

void TRkSelfBasicTypeAccess::LoadAll() {
  if (FLoadSelfBasicType) FLoadSelfBasicType(this, FSelfTypeDS);
  if (FLoadSelfBasicData) FLoadSelfBasicData(this, FSelfDataDS);
  // Set last, so if either handler raises during the first load, the next look-up loads both
  // tables again.
  FIsInitData = true;
}

void TRkSelfBasicTypeAccess::EnsureLoaded() {
  if (!FIsInitData) LoadAll();
}

void TRkSelfBasicTypeAccess::RefreshData() {
  LoadAll();
  // The link is optional; without it only the two tables here are reloaded.
  if (FLayoutAccess) FLayoutAccess->RefreshData();
}

String TRkSelfBasicTypeAccess::GetSelfBTName(Integer ASelfBtID) {
  EnsureLoaded();
  if (!HasColumns(FSelfTypeDS, {"SelfBtID", "Name"})) return String();
  if (!FSelfTypeDS->Locate("SelfBtID", Variant(ASelfBtID), TLocateOptions())) return String();
  return FSelfTypeDS->FieldByName("Name")->AsString();
}

Integer TRkSelfBasicTypeAccess::GetSelfBasicType(bool IncludeDeleted, TStringList*& AIDS, TStringList*& ANames,
                                                 Integer AClassID) {
  // Loading comes before the lists are made, so a handler that raises leaves the caller's two
  // pointers untouched. Lists they already point to are not freed here.
  LoadAll();
  AIDS = Create<TStringList>();
  ANames = Create<TStringList>();
  // The lists exist by now, so the caller has two to free even when the answer is 0.
  if (!HasColumns(FSelfTypeDS, {"SelfBtID", "Name", "ClassID", "Stop", "deleted"})) return 0;
  Integer count = 0;
  for (FSelfTypeDS->First(); !FSelfTypeDS->Eof(); FSelfTypeDS->Next()) {
    if (AClassID >= 0 && FSelfTypeDS->FieldByName("ClassID")->AsInteger() != AClassID) continue;
    if (FSelfTypeDS->FieldByName("Stop")->AsInteger() != 0) continue;
    if (!IncludeDeleted && FSelfTypeDS->FieldByName("deleted")->AsInteger() != 0) continue;
    // Name and id are added in the same pass, so the same index in both lists means the same kind.
    ANames->Add(FSelfTypeDS->FieldByName("Name")->AsString());
    AIDS->Add(IntToStr(FSelfTypeDS->FieldByName("SelfBtID")->AsInteger()));
    ++count;
  }
  return count;
}

TSelfData TRkSelfBasicTypeAccess::GetSelfData(Integer ASelfBtID, const String& ATypeID) {
  EnsureLoaded();
  // Stays 0 when no row matches, and the overload called below turns 0 into an empty record.
  Integer rec = 0;
  if (HasColumns(FSelfDataDS, {"SelfBtID", "sTypeid", "rec"}))
    WithFilter(FSelfDataDS, " SelfBtID=" + IntToStr(ASelfBtID) + " AND sTypeid=" + Quoted(ATypeID), [&] {
      if (!FSelfDataDS->IsEmpty()) rec = FSelfDataDS->FieldByName("rec")->AsInteger();
    });
  return GetSelfData(rec);
}

TSelfData TRkSelfBasicTypeAccess::GetSelfData(Integer ARec) {
  TSelfData data;
  if (ARec == 0) return data;
  data.rec = ARec;
  EnsureLoaded();
  if (!HasColumns(FSelfDataDS, {"SelfBtID", "rec", "sTypeid", "FullName", "UserCode", "PyCode", "Field1", "Field2",
                                "Field3", "Field4"}))
    return data;
  // The row with typeid 00000 is where GetFenClassPath stops climbing; it is never read as a
  // record, so asking for its rec gives back just that rec.
  WithFilter(FSelfDataDS, " stypeid<>'00000' AND Rec=" + IntToStr(ARec), [&] {
    if (FSelfDataDS->IsEmpty()) return;
    auto text = [&](const char* name) { return FSelfDataDS->FieldByName(name)->AsString(); };
    data.SelfBtID = FSelfDataDS->FieldByName("SelfBtID")->AsInteger();
    data.rec = FSelfDataDS->FieldByName("rec")->AsInteger();
    data.FullName = text("FullName");
    data.Field1 = text("Field1");
    data.Field2 = text("Field2");
    data.Field3 = text("Field3");
    data.Field4 = text("Field4");
    data.UserCode = text("UserCode");
    data.PyCode = text("PyCode");
    data.TypeID = text("sTypeid");
  });
  return data;
}

TClientDataSet* TRkSelfBasicTypeAccess::LoadSelfBasicData(Integer ASelfBtID, const String& AParid, bool AreLoad) {
  if (AreLoad || !FIsInitData) LoadAll();
  auto* ds = Create<TClientDataSet>(this);
  if (!FSelfDataDS->Active()) return ds;
  // Works on a copy, because the filter set below stays on in the returned dataset while the
  // shared table must remain unfiltered for the other look-ups.
  ds->CopyDataFrom(*FSelfDataDS);
  if (!HasColumns(ds, {"deleted", "selfbtid", "ClassID", "Parid", "sSonnum", "sTypeid"})) return ds;
  // Kind 100001 under parent 00001, with no class selected, gives " deleted = 0 and selfbtid
  // =100001 AND Parid='00001'". An empty parent asks for the leaves of every level instead, and
  // 00000 is excluded there because it would pass as a leaf when it has no children.
  String filter = ASelfBtID == 0 || ASelfBtID == SELFBASICTYPEGROUPIDBEIGN
                      ? String(" deleted = 0")
                      : " deleted = 0 and selfbtid =" + IntToStr(ASelfBtID);
  if (FSelClassID >= 0) filter += " AND ClassID = " + IntToStr(FSelClassID);
  if (!AParid.empty()) filter += " AND Parid=" + Quoted(AParid);
  else filter += " AND sSonnum=0 and sTypeid <>'00000'";
  ds->SetFilter(filter);
  ds->SetFiltered(true);
  return ds;
}

String TRkSelfBasicTypeAccess::GetFenClassPath(Integer ASelfBtID, const String& ATypeID) {
  String id = Trim(ATypeID);
  // A seven-character typeid, for example, gives "" without any look-up.
  if (id.empty() || id.size() % 5 != 0) return String();
  String path;
  while (!id.empty() && id != "00000") {
    String name = GetSelfData(ASelfBtID, id).FullName;
    // Climbing goes from the record upwards, so each name is put in front: "Pens", then
    // "Office\Pens". A level without a name is skipped and leaves no doubled separator.
    if (!name.empty()) path = path.empty() ? name : name + "\\" + path;
    id = GetParIdFromId(id);
  }
  return path;
}

THashtable* TRkSelfBasicTypeAccess::LayoutTable(Integer AGroupID, bool ACaptions) {
  auto* table = Create<THashtable>();
  if (!FLayoutAccess) return table;
  Variant data = FLayoutAccess->LayoutDataSet();
  if (data.IsNull() || data.IsEmpty()) return table;
  // A private dataset keeps this filter and cursor away from the layout access's own table, and it
  // is freed on every way out.
  TOwned<TClientDataSet> ds = MakeOwned<TClientDataSet>(nullptr);
  ds->SetData(data);
  // Only the column in use is required, so a layout without DisplayCaption can still answer for
  // visibility.
  if (!HasColumns(ds.get(), {"Groupid", "ControlName", ACaptions ? "DisplayCaption" : "Visible"})) return table;
  ds->SetFilter(" Groupid = " + IntToStr(AGroupID));
  ds->SetFiltered(true);
  for (ds->First(); !ds->Eof(); ds->Next()) {
    String control = ds->FieldByName("ControlName")->AsString();
    if (ACaptions) {
      String caption = ds->FieldByName("DisplayCaption")->AsString();
      // A control with an empty caption gets no entry, so callers must expect names that are not
      // in the table.
      if (!caption.empty()) table->Add(control, Variant(caption));
    } else {
      table->Add(control, Variant(ds->FieldByName("Visible")->AsInteger()));
    }
  }
  return table;
}

THashtable* TRkSelfBasicTypeAccess::GetSelfFieldsCaption(Integer AGroupID) { return LayoutTable(AGroupID, true); }

THashtable* TRkSelfBasicTypeAccess::GetSelfFieldsVisible(Integer AGroupID) { return LayoutTable(AGroupID, false); }
