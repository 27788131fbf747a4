// The master-data cache over SQLite: one pass over the kind's table per
// load, texts converted to GBK through one descriptor held for the pass.
#include "host/HostBasicDataLocal.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "bizcontrols/rkGFunc.h"
#include "host/HostDatabase.h"
#include "platform/classes/StringList.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Numbers.h"
#include "platform/ui/Grids.h"

namespace {

// Finalizes the statement on every way out of LoadData, exceptions included. sqlite3_finalize
// accepts a null pointer, so a failed prepare needs no special case.
struct TStmt {
  sqlite3_stmt* P = nullptr;
  ~TStmt() { sqlite3_finalize(P); }
};

// A column of the load: its position in the query and the grid column.
struct TLoadColumn {
  String Name;
  Integer GridCol;
};

}  // namespace

// ---- THostRecIndex ----------------------------------------------------------------

void THostRecIndex::Start(const TStringGrid* grid, Integer col, size_t expected) {
  Clear();
  // Two ways of keeping keys. With a grid column the index stores record numbers and reads the key
  // text back from the grid cell; without one (col below 0) it keeps its own copies in FKeys and
  // FArena.
  FGrid = col >= 0 ? grid : nullptr;
  FCol = col;
  // The size is a power of two, which the masks in SlotOf and Grow need, and at least twice the
  // expected count: 20 expected keys give 64 slots.
  size_t slots = 16;
  while (slots < expected * 2) slots *= 2;
  FSlots.assign(slots, TSlot{0, 0});
  if (!FGrid) FKeys.assign(slots, 0);
}

void THostRecIndex::Clear() {
  // Assigning new vectors gives the memory back, which clear() would not. Find answers -1 on the
  // empty table, and a later Put grows it to 16 slots.
  FSlots = std::vector<TSlot>();
  FKeys = std::vector<uint64_t>();
  FArena.Clear();
  FCount = 0;
  FGrid = nullptr;
  FCol = -1;
}

uint32_t THostRecIndex::HashOf(std::string_view key) {
  // FNV-1a: keys are short codes.
  uint32_t h = 2166136261u;
  // The cast keeps bytes above 127, common in GBK text, from being sign-extended. The 32-bit
  // overflow of the product is part of the hash.
  for (char c : key) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
  return h;
}

// In grid mode the text is whatever the cell holds now, so a row must have its cells before its
// key is put, and an indexed cell must not change afterwards. The view is valid only as long as
// the storage behind it.
std::string_view THostRecIndex::KeyAt(size_t slot) const {
  if (FGrid) {
    const TStringGridStrings* row = FGrid->ExistingRow(FSlots[slot].Rec);
    return row ? row->CellView(FCol) : std::string_view();
  }
  return StoredText::View(reinterpret_cast<const uint8_t*>(&FKeys[slot]));
}

// Linear probing: returns the slot of the key or, with found false, the empty slot where it
// belongs. The loop ends because Put keeps at least half the slots empty. The stored hash is
// compared first, so key text is read only when the hashes agree. The table must not be empty, as
// the mask is its size minus one.
size_t THostRecIndex::SlotOf(std::string_view key, uint32_t hash, bool& found) const {
  const size_t mask = FSlots.size() - 1;
  size_t i = hash & mask;
  while (FSlots[i].Rec != 0) {
    if (FSlots[i].Hash == hash && KeyAt(i) == key) {
      found = true;
      return i;
    }
    i = (i + 1) & mask;
  }
  found = false;
  return i;
}

Integer THostRecIndex::Find(std::string_view key) const {
  if (FSlots.empty()) return -1;
  bool found;
  const size_t i = SlotOf(key, HashOf(key), found);
  return found ? FSlots[i].Rec : -1;
}

void THostRecIndex::Grow() {
  std::vector<TSlot> slots = std::move(FSlots);
  std::vector<uint64_t> keys = std::move(FKeys);
  FSlots.assign(std::max<size_t>(slots.size() * 2, 16), TSlot{0, 0});
  if (!FGrid) FKeys.assign(FSlots.size(), 0);
  const size_t mask = FSlots.size() - 1;
  // Entries are placed by their stored hash without reading any key. They are known to differ, so
  // the first free slot will do. The words of FKeys move with their entries, while FArena stays as
  // it is.
  for (size_t j = 0; j < slots.size(); ++j) {
    if (slots[j].Rec == 0) continue;
    size_t i = slots[j].Hash & mask;
    while (FSlots[i].Rec != 0) i = (i + 1) & mask;
    FSlots[i] = slots[j];
    if (!FGrid) FKeys[i] = keys[j];
  }
}

void THostRecIndex::Put(std::string_view key, uint32_t hash, Integer rec, bool replace) {
  // Rec 0 marks an empty slot, so it can't be stored as a value.
  if (rec <= 0) return;
  // Growing comes before the search, because it moves the slots and would make the found position
  // wrong. With 16 slots the ninth key makes the table grow: 9 * 2 is more than 16.
  if ((FCount + 1) * 2 > FSlots.size()) Grow();
  bool found;
  const size_t i = SlotOf(key, hash, found);
  if (found) {
    if (replace) FSlots[i].Rec = rec;
    return;
  }
  FSlots[i] = TSlot{rec, hash};
  if (!FGrid) StoredText::Put(reinterpret_cast<uint8_t*>(&FKeys[i]), key, FArena);
  ++FCount;
}

// The order is that of the slots, not of the keys. The callback must not change the index, and
// must copy a key it wants to keep.
void THostRecIndex::ForEach(const std::function<void(std::string_view, Integer)>& f) const {
  for (size_t i = 0; i < FSlots.size(); ++i)
    if (FSlots[i].Rec != 0) f(KeyAt(i), FSlots[i].Rec);
}

// ---- THostBasicDataLocal -------------------------------------------------------------

THostBasicDataLocal::THostBasicDataLocal(TComponent* owner, THostDatabase& db)
    : TGBasicDataLocalClass(owner), FDb(db) {
  // The account is the database: its file, as the host opened it, or
  // SQLite's name of a database held in memory (it has no file). A host
  // that names its account otherwise, or not at all (an empty text), is
  // stood for by KELOHOST_ACCOUNT.
  const String file = db.AccountName();
  const char* account = std::getenv("KELOHOST_ACCOUNT");
  SetAccountName(account ? UTF8ToGBK(account) : file.empty() ? String(":memory:") : file);
}

// A null result means that the kind has no table; LoadData then leaves it empty. The names are put
// straight into SQL text, so they must stay plain identifiers.
const char* THostBasicDataLocal::TableOf(TBasicType ABasicType) {
  switch (ABasicType) {
    case TBasicType::btPtype: return "ptype";
    case TBasicType::btBtype: return "btype";
    case TBasicType::btEtype: return "etype";
    case TBasicType::btKtype: return "ktype";
    default: return nullptr;
  }
}

// Replaces the kind's grid and both indexes with the table's present contents. The kind must be
// below KindCount, which callers check, as FIndex is used here directly.
void THostBasicDataLocal::LoadData(TBasicType ABasicType) {
  ClearByBasicType(ABasicType);
  TKindIndex& index = FIndex[size_t(ABasicType)];
  // Set before the early returns below, so a kind without a table, or a closed database, counts as
  // loaded and empty and is not tried again at each look-up.
  index.Loaded = true;
  const char* table = TableOf(ABasicType);
  if (!table || !FDb.IsOpen() || !FDb.HasTable(table)) return;

  TrkBasicGFunctions& cat = GetBGFuncs();
  Integer first = cat.GetBeginFieldsListOrd(ABasicType);
  Integer last = Integer(cat.GetEndFieldList(ABasicType));
  if (first < Integer(TFieldsList::flBegin) || last > Integer(TFieldsList::flEnd) || last < first) return;

  // The table's columns, and which field each one fills.
  TDataPacket info = FDb.Query(Format("select name from pragma_table_info('%s')", {String(table)}));
  // Finds a column whatever its case and returns the table's own spelling, or an empty text if
  // there is none.
  auto columnOf = [&](const String& name) -> String {
    for (const auto& r : info.Records)
      if (SameText(r[0].AsString(), name)) return r[0].AsString();
    return String();
  };
  const std::pair<TFieldsList, const char*> roles[] = {
      {cat.GetTypeidField(ABasicType), "typeid"},     {cat.GetRecField(ABasicType), "rec"},
      {cat.GetSonnumField(ABasicType), "sonnum"},     {cat.GetFullNameField(ABasicType), "FullName"},
      {cat.GetUsercodeField(ABasicType), "usercode"},
  };
  std::vector<TLoadColumn> columns;
  for (Integer id = first; id <= last; ++id) {
    TBasicFieldType* entry = BasicRecordAll_C() ? BasicRecordAll_C()->FieldsArray(TFieldsList(id)) : nullptr;
    String name = entry ? entry->DatabaseName : String();
    String column = name.empty() ? String() : columnOf(name);
    // A grid may name a kind's key column its own way; the table keeps the
    // role's name.
    if (column.empty())
      for (const auto& [field, role] : roles)
        if (Integer(field) == id) column = columnOf(role);
    // Fields without a column are left out and their cells stay empty. Grid column 0 is not a
    // field, so the first field goes to column 1; Cell uses the same sum.
    if (!column.empty()) columns.push_back({column, id - first + 1});
  }
  String recColumn = columnOf("rec"), typeidColumn = columnOf("typeid"), codeColumn = columnOf("usercode");
  // Without a record number or a typeid there is nothing to place or find a row by; the user code
  // is optional.
  if (recColumn.empty() || typeidColumn.empty()) return;

  // Result positions are fixed: 0 is the rec, 1 the typeid, 2 the user code, and the cached
  // columns start at 3. NULL stands in for a missing user code so that the later ones do not
  // shift.
  String sql = "select \"" + recColumn + "\", \"" + typeidColumn + "\", " +
               (codeColumn.empty() ? String("NULL") : "\"" + codeColumn + "\"");
  for (const TLoadColumn& c : columns) sql += ", \"" + c.Name + "\"";
  sql += Format(" from \"%s\"", {String(table)});

  TStringGrid* grid = Grid(ABasicType);
  // Both ends of the range count and column 0 is added: fields 5 to 14 need 14 - 5 + 2 = 11
  // columns.
  grid->SetColCount(last - first + 2);
  // The typeid and user code are read back from their cells when they are
  // cached from the same table columns.
  Integer typeidCol = -1, codeCol = -1;
  for (const TLoadColumn& c : columns) {
    if (typeidCol < 0 && SameText(c.Name, typeidColumn)) typeidCol = c.GridCol;
    if (codeCol < 0 && !codeColumn.empty() && SameText(c.Name, codeColumn)) codeCol = c.GridCol;
  }
  // SQLite takes UTF-8, while the host's strings, column names included, are GBK.
  String utf8Sql = GBKToUTF8(sql);
  TStmt stmt;
  if (sqlite3_prepare_v2(FDb.Handle(), utf8Sql.c_str(), int(utf8Sql.size()), &stmt.P, nullptr) != SQLITE_OK)
    throw EHostDatabaseError("Cannot load " + String(table) + ": " + UTF8ToGBK(sqlite3_errmsg(FDb.Handle())));
  // Only numbers the loop below accepts are counted, so a stray huge rec can't blow up the grid.
  // An empty table gives 0, which leaves row 0 alone.
  Integer maxRec =
      FDb.Query(Format("select ifnull(max(\"%s\"), 0) from \"%s\" where \"%s\" between 1 and %d",
                       {recColumn, String(table), recColumn, MaxRec}))
          .Records.at(0)
          .at(0)
          .AsInteger();
  grid->SetRowCount(maxRec + 1);
  // Sizes the indexes only. Rows skipped below are counted too, which does no harm.
  size_t rows = size_t(FDb.Query(Format("select count(*) from \"%s\"", {String(table)})).Records.at(0).at(0).AsInteger());
  index.ByTypeid.Start(grid, typeidCol, rows);
  index.ByUserCode.Start(grid, codeCol, rows);
  std::vector<std::pair<Integer, String>> cells(columns.size());
  TUtf8ToGbk gbk;
  String text;
  int rc;
  while ((rc = sqlite3_step(stmt.P)) == SQLITE_ROW) {
    // The type is asked before any conversion, since SQLite would otherwise turn text into some
    // number.
    if (sqlite3_column_type(stmt.P, 0) != SQLITE_INTEGER) continue;
    sqlite3_int64 rec64 = sqlite3_column_int64(stmt.P, 0);
    // Checked in 64 bits, before the narrowing to Integer could bring a large value back into
    // range.
    if (rec64 < 1 || rec64 > MaxRec) continue;
    Integer rec = Integer(rec64);
    // Converts one result column into the shared text, which the next call overwrites. On NULL it
    // returns false and leaves the old text there, so the result must be tested first. The text is
    // fetched before its byte count, so that the count is that of the UTF-8 form.
    auto cellText = [&](int col) -> bool {
      const char* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt.P, col));
      if (!p) return false;
      gbk.Convert(p, size_t(sqlite3_column_bytes(stmt.P, col)), text);
      return true;
    };
    if (!cellText(1)) continue;
    // A second record with the same rec would share its row: the first
    // keeps it.
    if (grid->ExistingRow(rec)) continue;
    String typeID = text, code;
    // Records with an empty or NULL user code are not indexed by it, so looking up an empty code
    // finds nothing.
    const bool hasCode = cellText(2) && !text.empty();
    if (hasCode) code = text;
    // Hashed this early so that the index slots can be fetched into the processor cache while the
    // cells are being converted; the same hashes then serve Put.
    const uint32_t typeidHash = THostRecIndex::HashOf(typeID), codeHash = THostRecIndex::HashOf(code);
    index.ByTypeid.Prefetch(typeidHash);
    if (hasCode) index.ByUserCode.Prefetch(codeHash);
    // The row's cells first, then its block in one allocation.
    size_t filled = 0, bytes = 0;
    for (size_t c = 0; c < columns.size(); ++c) {
      if (!cellText(int(c) + 3) || text.empty()) continue;
      cells[filled].first = columns[c].GridCol;
      // Swapping hands the text over without copying and lets the buffers be reused from row to
      // row.
      cells[filled].second.swap(text);
      bytes += cells[filled].second.size();
      ++filled;
    }
    auto* row = static_cast<TStringGridStrings*>(grid->Rows(rec));
    row->Reserve(filled, bytes);
    for (size_t c = 0; c < filled; ++c) row->Put(cells[c].first, cells[c].second);
    // Comes after the cells are in the row, because an index in grid mode reads its key from
    // there. On duplicates the two differ: if records 5 and 9, read in that order, share a typeid,
    // the look-up gives 9; if they share a user code, it gives 5.
    index.ByTypeid.Put(typeID, typeidHash, rec, true);
    if (hasCode) index.ByUserCode.Put(code, codeHash, rec, false);
  }
  // An error ends the loop just as the last row does; only SQLITE_DONE means that the table was
  // read to its end.
  if (rc != SQLITE_DONE)
    throw EHostDatabaseError("Cannot load " + String(table) + ": " + UTF8ToGBK(sqlite3_errmsg(FDb.Handle())));
}

Integer THostBasicDataLocal::RecOf(TBasicType ABasicType, const String& ATypeID) {
  if (size_t(ABasicType) >= KindCount) return -1;
  if (!FIndex[size_t(ABasicType)].Loaded) LoadData(ABasicType);
  return GetBasicRec(ABasicType, ATypeID);
}

// Unlike RecOf this does not load: for a kind not yet read it answers -1.
Integer THostBasicDataLocal::GetBasicRec(TBasicType ABasicType, const String& ATypeID) {
  if (size_t(ABasicType) >= KindCount) return -1;
  return FIndex[size_t(ABasicType)].ByTypeid.Find(ATypeID);
}

// Loads the kind on first use, but a miss does not read the table again as the text look-up by
// typeid does.
Integer THostBasicDataLocal::GetRecByUserCode(TBasicType ABasicType, const String& AUserCode) {
  if (size_t(ABasicType) >= KindCount) return -1;
  if (!FIndex[size_t(ABasicType)].Loaded) LoadData(ABasicType);
  return FIndex[size_t(ABasicType)].ByUserCode.Find(AUserCode);
}

// Reads the grid as it stands, without loading. Row 0, a field outside the kind's range and a rec
// past the last row give an empty text.
String THostBasicDataLocal::Cell(TBasicType ABasicType, TFieldsList AField, Integer ARec) {
  if (size_t(ABasicType) >= KindCount || ARec < 1) return String();
  TrkBasicGFunctions& cat = GetBGFuncs();
  Integer col = Integer(AField) - cat.GetBeginFieldsListOrd(ABasicType) + 1;
  if (col < 1 || Integer(AField) > Integer(cat.GetEndFieldList(ABasicType))) return String();
  TStringGrid* grid = Grid(ABasicType);
  if (ARec >= grid->RowCount()) return String();
  return grid->Cells(col, ARec);
}

String THostBasicDataLocal::GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, Integer ARec) {
  // A kind is read whole on its first look-up, which also serves the
  // one-record loads that FastLoad asks for.
  if (size_t(ABasicType) < KindCount && !FIndex[size_t(ABasicType)].Loaded) LoadData(ABasicType);
  return Cell(ABasicType, AField, ARec);
}

String THostBasicDataLocal::GetBasicLocalValue(TFieldsList AField, Integer ARec) {
  return GetBasicLocalValue(GetBGFuncs().GetBasicTypeByField(AField), AField, ARec);
}

String THostBasicDataLocal::GetBasicLocalValue(TBasicType ABasicType, TFieldsList AField, const String& ATypeID) {
  Integer rec = RecOf(ABasicType, ATypeID);
  if (rec < 0) {
    // A record added since the last load: read the table again once.
    LoadData(ABasicType);
    // A second miss is final and gives an empty text.
    rec = GetBasicRec(ABasicType, ATypeID);
  }
  return rec < 0 ? String() : Cell(ABasicType, AField, rec);
}

String THostBasicDataLocal::GetBasicLocalValue(TFieldsList AField, const String& ATypeID) {
  return GetBasicLocalValue(GetBGFuncs().GetBasicTypeByField(AField), AField, ATypeID);
}

// Does not load either, so the caller sees to that first.
String THostBasicDataLocal::TypeidOfRec(TBasicType ABasicType, Integer ARec) {
  return Cell(ABasicType, GetBGFuncs().GetTypeidField(ABasicType), ARec);
}

String THostBasicDataLocal::GetFenClassPath(TFieldsList AField, const String& ATypeID) {
  TrkBasicGFunctions& cat = GetBGFuncs();
  TBasicType kind = cat.GetBasicTypeByField(AField);
  Integer level = cat.GetBLevelLen(kind);
  String id = Trim(ATypeID);
  // The length must be a whole number of levels, so that cutting one level at a time ends exactly
  // at the empty text.
  if (id.empty() || level <= 0 || id.size() % size_t(level) != 0) return String();
  String root = cat.GetBRootID(kind);
  TFieldsList nameField = cat.GetFullNameField(kind);
  String path;
  // From the record up to its top-level class, each name in front.
  while (!id.empty() && id != root) {
    Integer rec = RecOf(kind, id);
    // A class that is not found is left out, and the path goes on with the one above it.
    String name = rec < 0 ? String() : Cell(kind, nameField, rec);
    if (!name.empty()) path = path.empty() ? name : name + "\\" + path;
    // The parent's typeid is the same text less its last level. With a level length of 5,
    // "0000100002" leads to "00001", and the path reads as the name of 00001, a backslash, then
    // the name of 0000100002.
    id = id.substr(0, id.size() - size_t(level));
  }
  return path;
}

String THostBasicDataLocal::GetFenClassPath(TFieldsList AField, Integer ARec) {
  TBasicType kind = GetBGFuncs().GetBasicTypeByField(AField);
  if (size_t(kind) >= KindCount) return String();
  // Needed before TypeidOfRec, which would find an empty grid and give no id.
  if (!FIndex[size_t(kind)].Loaded) LoadData(kind);
  String id = TypeidOfRec(kind, ARec);
  return id.empty() ? String() : GetFenClassPath(AField, id);
}

void THostBasicDataLocal::Clear() {
  for (size_t k = 0; k < KindCount; ++k) ClearByBasicType(TBasicType(k));
}

void THostBasicDataLocal::ClearByBasicType(TBasicType ABasicType) {
  if (size_t(ABasicType) >= KindCount) return;
  TKindIndex& index = FIndex[size_t(ABasicType)];
  // The next look-up that loads on demand reads the table afresh.
  index.Loaded = false;
  index.ByTypeid.Clear();
  index.ByUserCode.Clear();
  // Keeps row 0 alone. LoadData takes a row that is already there for a duplicate rec, so the old
  // rows must be gone before it starts.
  Grid(ABasicType)->SetRowCount(1);
}

void THostBasicDataLocal::GetAllSonIDList(TBasicType ABasicType, const String& ATypeID, TStrings* AList) {
  if (!AList || size_t(ABasicType) >= KindCount) return;
  if (!FIndex[size_t(ABasicType)].Loaded) LoadData(ABasicType);
  std::vector<std::pair<Integer, String>> sons;
  FIndex[size_t(ABasicType)].ByTypeid.ForEach([&](std::string_view id, Integer rec) {
    // Takes descendants of any depth, not just direct sons: "00001" matches "0000100002" and
    // "000010000200001". The record itself is left out because the id must be longer.
    if (id.size() > ATypeID.size() && id.compare(0, ATypeID.size(), ATypeID) == 0) sons.emplace_back(rec, String(id));
  });
  // Puts the hash order into text order, in which a class comes before its own descendants. The
  // ids are then added behind whatever AList already holds.
  std::sort(sons.begin(), sons.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  for (const auto& s : sons) AList->Add(s.second);
}

// The length of a whole typeid at that depth: with 5 characters a level, level 3 gives 15.
// GetCurLevelLen gives the share of one level, the same at any depth.
Integer THostBasicDataLocal::GetLevelLength(TBasicType ABasicType, Integer ALevel) {
  return ALevel > 0 ? GetBGFuncs().GetBLevelLen(ABasicType) * ALevel : 0;
}

Integer THostBasicDataLocal::GetCurLevelLen(TBasicType ABasicType, Integer ALevel) {
  return ALevel > 0 ? GetBGFuncs().GetBLevelLen(ABasicType) : 0;
}

// With 5 characters a level, a typeid of 10 is at level 2. An empty one, or one of 7 that does not
// fit the levels, gives 0.
Integer THostBasicDataLocal::GetLevel(TBasicType ABasicType, const String& ATypeID) {
  Integer level = GetLevelLength(ABasicType, 1);
  Integer len = Integer(Trim(ATypeID).size());
  return level > 0 && len % level == 0 ? len / level : 0;
}
