// Record storage of the data controllers; see uvqDataManager.h for the
// byte layout of records and areas.
#include "griddata/uvqDataManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/uvqVariant.h"
#include "platform/rtl/Collation.h"
#include "platform/rtl/DateUtils.h"
#include "platform/rtl/Encoding.h"
#include "platform/rtl/SysUtils.h"

namespace {

// Area offsets (see the header).
constexpr Integer kFlag = 0;
constexpr Integer kStamp = 1;  // only in the areas of columns that have one
constexpr Integer kStampSize = 4;
// The display word: 0 for nothing, kTextOfValue alone for a text still to be made, otherwise the
// number of an entry in a TvqDisplayTable.
constexpr Integer kTextPart = 4;
// Record flags.
constexpr uint8_t kInUse = 1;
// Set in a record's first byte while FTags has an entry for that buffer, so that records without
// tags skip the map lookup. TagOf sets it and ReleaseTag clears it together with the entry.
constexpr uint8_t kHasTags = 2;

// Cells are packed behind a one-byte flag, so a held pointer can lie at an odd address; it is read
// through LoadNative and not through a cast. The cell owns what the pointer names.
template <class T>
T* HeldPtr(const void* cell) {
  return LoadNative<T*>(cell);
}
template <class T>
void SetHeld(void* cell, T* p) {
  StoreNative<T*>(cell, p);
}

int Sign3(int v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

// Compares instead of subtracting, since the difference of two 32-bit numbers can overflow:
// 2000000000 - (-2000000000) does not fit an int.
template <class T>
int Cmp(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// The display word of a text-stored column's area.
const uint8_t* DisplayWordSlot(const uint8_t* area, const TvqValueDef* d) { return area + d->CellOffset() + d->DataSize(); }
uint8_t* DisplayWordSlot(uint8_t* area, const TvqValueDef* d) { return area + d->CellOffset() + d->DataSize(); }
// The display stamp's mark of a stored text still to be made from the
// value; the column's display counter stays below it.
constexpr uint32_t kTextOfValue = 0x80000000u;
// The mark is masked out first, so with counter 5 both 5 and 0x80000005 count as cached. Counter 0
// is refused, because a fresh cell has stamp 0 and would otherwise pass for one with a formatted
// text.
bool DisplayIsCached(uint32_t stamp, Cardinal counter) { return (stamp & ~kTextOfValue) == counter && counter != 0; }

}  // namespace

// ---- TvqDisplayTable --------------------------------------------------------------

uint32_t TvqDisplayTable::Add(const TvqDisplayTexts& ATexts) {
  uint32_t entry;
  // A given back entry is used again before the table grows, so the numbers stay small and the
  // blocks stay full.
  if (!FFree.empty()) {
    entry = FFree.back();
    FFree.pop_back();
  } else {
    // The entry is an index of 31 bits: the display word's bit 31 is the
    // stamp's mark.
    if (FUsed >= 0x7FFFFFFEu) throw std::bad_alloc();
    if (FUsed == FBlocks.size() << kBlockBits) {
      FBlocks.reserve(FBlocks.size() + 1);
      FBlocks.push_back(std::make_unique<TvqDisplayTexts[]>(size_t(1) << kBlockBits));
    }
    // Numbers start at 1, because 0 in a display word means that the cell has no entry.
    entry = ++FUsed;
  }
  At(entry) = ATexts;
  ++FLive;
  return entry;
}

void TvqDisplayTable::Remove(uint32_t AEntry) {
  At(AEntry) = TvqDisplayTexts();
  FFree.push_back(AEntry);
  // The table shrinks only as a whole: when the last live entry goes, the blocks and the free list
  // are dropped and numbering starts again at 1.
  if (--FLive == 0) Clear();
}

void TvqDisplayTable::Clear() {
  FBlocks.clear();
  FFree.clear();
  // clear() keeps the capacity; swapping with an empty vector gives the memory back.
  std::vector<uint32_t>().swap(FFree);
  FUsed = 0;
  FLive = 0;
}

// ---- TvqTextArena ----------------------------------------------------------------

namespace {
constexpr uint32_t kArenaFirstChunk = 4096 / 8;  // units of the first chunk; each next one doubles
}  // namespace

uint32_t TvqTextArena::Allocate(uint32_t AUnits) {
  // FFree[n] heads a chain of freed pieces of exactly n units, and the first 4 bytes of a freed
  // piece hold the handle of the next one. Taking a piece therefore means moving its link into the
  // head before the caller writes over it.
  if (uint32_t h = FFree[AUnits]) {
    std::memcpy(&FFree[AUnits], At(h), 4);
    return h;
  }
  // Pieces are cut from the last chunk only. When the rest is too short it is left unused and a
  // new chunk starts. The test for no chunks comes first, since back() needs an element.
  if (FChunks.empty() || FUsedUnits + AUnits > FChunkUnits.back()) {
    // Keeps chunk index and unit together within 31 bits, so that bit 31 of a chunk handle stays
    // clear.
    if (FChunks.size() >= (size_t(1) << (31 - kUnitBits))) throw std::bad_alloc();
    // Chunks run 512 units (4096 bytes), 1024, 2048 and so on, up to the number of units the low
    // part of a handle can address.
    const uint32_t units = FChunks.empty() ? kArenaFirstChunk : std::min(FChunkUnits.back() * 2, kUnitMask + 1);
    // Both lists get their room before the malloc, so the two push_back calls after it cannot
    // throw and lose the chunk.
    FChunks.reserve(FChunks.size() + 1);
    FChunkUnits.reserve(FChunkUnits.size() + 1);
    auto* chunk = static_cast<char*>(std::malloc(size_t(units) * 8));
    if (!chunk) throw std::bad_alloc();
    FChunks.push_back(chunk);
    FChunkUnits.push_back(units);
    // Unit 0 of the first chunk would be handle 0, the empty text.
    FUsedUnits = FChunks.size() == 1 ? 1 : 0;
  }
  const uint32_t h = (uint32_t(FChunks.size() - 1) << kUnitBits) | FUsedUnits;
  FUsedUnits += AUnits;
  return h;
}

// Points AHandle at a copy of AText and gives up the old text. The handle is both input and
// output: 0 stands for the empty text, which takes no memory, so an empty AText just frees what
// was there.
void TvqTextArena::Assign(uint32_t& AHandle, std::string_view AText) {
  if (AText.empty()) {
    Free(AHandle);
    return;
  }
  const uint32_t units = UnitsOf(AText.size());
  // A new text that needs as many units as the old one is written over it and the handle stays the
  // same. Handle 0 and large texts must be ruled out before Text and At may read a piece.
  if (AHandle != 0 && !(AHandle & kLarge) && units <= kMaxUnits && UnitsOf(Text(AHandle).size()) == units) {
    char* p = At(AHandle);
    const uint32_t n = uint32_t(AText.size());
    // A piece is a 4-byte length followed by the characters, without a terminator. A text of 10
    // characters takes 14 bytes, which two units of 8 hold.
    std::memcpy(p, &n, 4);
    std::memcpy(p + 4, AText.data(), AText.size());
    return;
  }
  if (units > kMaxUnits) {
    // Copied before a slot is taken from the free list: if the copy throws, the arena and the
    // handle are as they were.
    String text(AText);
    uint32_t index;
    if (!FLargeFree.empty()) {
      index = FLargeFree.back();
      FLargeFree.pop_back();
      FLarge[index] = std::move(text);
    } else {
      index = uint32_t(FLarge.size());
      FLarge.push_back(std::move(text));
    }
    // Counted before the old text goes: the arena empties when its count
    // reaches 0.
    ++FLive;
    Free(AHandle);
    AHandle = kLarge | index;
    return;
  }
  // The new piece is filled and counted before the old one is freed. AText may thus be a view of
  // the old text, and FLive cannot touch 0 in between, which would make Free clear the arena with
  // the new piece in it.
  const uint32_t h = Allocate(units);
  char* p = At(h);
  const uint32_t n = uint32_t(AText.size());
  std::memcpy(p, &n, 4);
  std::memcpy(p + 4, AText.data(), AText.size());
  ++FLive;
  Free(AHandle);
  AHandle = h;
}

void TvqTextArena::Free(uint32_t& AHandle) {
  const uint32_t h = AHandle;
  // The empty text owns nothing, so freeing handle 0 is a no-op. As the caller's handle is zeroed
  // below, a second call with it does nothing either.
  if (h == 0) return;
  AHandle = 0;
  if (h & kLarge) {
    const uint32_t index = h & ~kLarge;
    // The swap releases the long text's buffer at once; the emptied slot stays in FLarge, because
    // other handles are indexes into it, and waits in FLargeFree.
    String().swap(FLarge[index]);
    FLargeFree.push_back(index);
  } else {
    // The size must be read before the next line: the link to the next free piece goes over the 4
    // bytes that hold the length.
    const uint32_t units = UnitsOf(Text(h).size());
    std::memcpy(At(h), &FFree[units], 4);
    FFree[units] = h;
  }
  if (--FLive == 0) Clear();
}

// Ends the life of each handle given out, so a caller must drop or zero the cells that still hold
// one. The free chains have to go too, as their links lie inside the chunks freed here.
void TvqTextArena::Clear() {
  for (char* c : FChunks) std::free(c);
  FChunks.clear();
  FChunks.shrink_to_fit();
  FChunkUnits.clear();
  FChunkUnits.shrink_to_fit();
  FUsedUnits = 0;
  std::fill(std::begin(FFree), std::end(FFree), 0u);
  FLarge.clear();
  FLarge.shrink_to_fit();
  FLargeFree.clear();
  FLargeFree.shrink_to_fit();
  FLive = 0;
}

size_t TvqTextArena::BytesReserved() const {
  size_t n = 0;
  for (uint32_t u : FChunkUnits) n += size_t(u) * 8;
  // Texts of up to 15 characters are taken to lie inside the String object itself; a longer one
  // adds its buffer and the terminator. The result is an estimate, as the arena's own lists are
  // not counted.
  for (const String& t : FLarge) n += sizeof(String) + (t.capacity() > 15 ? t.capacity() + 1 : 0);
  return n;
}

// ---- TvqValueType --------------------------------------------------------------

const TvqValueType* TvqValueType::ClassRef() {
  // A value type has no state, so one constant object stands for it and its address is its
  // identity. The storage tests types by comparing such pointers, as in t ==
  // TvqIntegerValueType::ClassRef(), which works only while a type has a single object.
  struct Base final : TvqValueType {};
  static constexpr Base v{};
  return &v;
}

#define KELO_CLASS_REF(Name)           \
  const Name* Name::ClassRef() {       \
    static constexpr Name v{};         \
    return &v;                         \
  }
KELO_CLASS_REF(TvqStringValueType)
KELO_CLASS_REF(TvqWideStringValueType)
KELO_CLASS_REF(TvqSmallintValueType)
KELO_CLASS_REF(TvqIntegerValueType)
KELO_CLASS_REF(TvqWordValueType)
KELO_CLASS_REF(TvqBooleanValueType)
KELO_CLASS_REF(TvqFloatValueType)
KELO_CLASS_REF(TvqDateTimeValueType)
KELO_CLASS_REF(TvqLargeIntValueType)
KELO_CLASS_REF(TvqFMTBcdValueType)
KELO_CLASS_REF(TvqVariantValueType)

int TvqValueType::Compare(const void* P1, const void* P2) const { return CompareValues(P1, P2); }
// Nothing to free by default: numbers lie in the cell itself. Types whose cell holds a pointer to
// a heap object must override this.
void TvqValueType::FreeBuffer(void*) const {}

// Deletes the String the cell owns and nulls the pointer, so a second call, or a later
// SetDisplayText, finds an empty cell instead of a dead pointer.
void TvqValueType::FreeTextBuffer(void* P) const {
  if (String* s = HeldPtr<String>(P)) {
    delete s;
    SetHeld<String>(P, nullptr);
  }
}

void TvqValueType::GetDataValue(const void*, Variant& V) const { V = Variant::Null(); }

String TvqValueType::GetDefaultDisplayText(const void* P) const {
  // A value that has no text form shows as empty; the conversion error does not reach the caller.
  try {
    Variant v;
    GetDataValue(P, v);
    return VarToStr(v);
  } catch (const EVariantError&) {
    return String();
  }
}

String TvqValueType::GetDisplayText(const void* P) const {
  String* s = HeldPtr<String>(P);
  return s ? *s : String();
}

// The default stream form is a whole variant, the counterpart of WriteDataValue below. A type that
// overrides one of the two must override the other to match, or the stream gets out of step.
void TvqValueType::ReadDataValue(void* P, TStream& Stream) const { SetDataValue(P, ReadVariantFunc(Stream)); }

void TvqValueType::ReadDisplayText(void* P, TStream& Stream) const { SetDisplayText(P, ReadStringFunc(Stream)); }

void TvqValueType::SetDataValue(void*, const Variant&) const {}

// The String is made on the first set and assigned to afterwards. The cell owns it from then on,
// so whoever drops the cell has to call FreeTextBuffer or the type's FreeBuffer.
void TvqValueType::SetDisplayText(void* P, const String& Text) const {
  String* s = HeldPtr<String>(P);
  if (!s) {
    s = new String;
    SetHeld(P, s);
  }
  *s = Text;
}

void TvqValueType::WriteDataValue(const void* P, TStream& Stream) const {
  Variant v;
  GetDataValue(P, v);
  WriteVariantProc(Stream, v);
}

void TvqValueType::WriteDisplayText(const void* P, TStream& Stream) const { WriteStringProc(Stream, GetDisplayText(P)); }

String TvqValueType::Caption() const {
  // The caption is the class name without its prefix and ending: "TvqLargeIntValueType" gives
  // "LargeInt". The object of the base type itself has an empty caption.
  String name = ClassName();
  if (name.compare(0, 3, "Tvq") == 0) name.erase(0, 3);
  size_t p = name.find("ValueType");
  if (p != String::npos) name.erase(p, 9);
  return ClassRef() == this ? String() : name;
}

// General route through two variants; types that can compare their native cells override it and
// save both conversions.
int TvqValueType::CompareValues(const void* P1, const void* P2) const {
  Variant a, b;
  GetDataValue(P1, a);
  GetDataValue(P2, b);
  return VarCompare(a, b);
}

Variant TvqValueType::GetValue(const void* P) const {
  Variant v;
  GetDataValue(P, v);
  return v;
}

// Checks by converting, and hands the converted value back in V. A null fits any type, and a
// varVariant column takes a value as it is. When the conversion fails V keeps its old value, since
// the assignment does not take place.
bool TvqValueType::IsValueValid(Variant& V) const {
  if (V.IsNull() || GetVarType() == varVariant) return true;
  try {
    V = VarAsType(V, GetVarType());
    return true;
  } catch (const EVariantError&) {
    return false;
  }
}

// ---- strings ------------------------------------------------------------------

int TvqStringValueType::Compare(const void* P1, const void* P2) const {
  // Compare gets cells, CompareValues gets the strings themselves, so the pointers are taken out
  // of the cells first. PrepareValueBuffer does the same step for callers that go to CompareValues
  // or GetValue directly.
  return CompareValues(HeldPtr<void>(P1), HeldPtr<void>(P2));
}

void TvqStringValueType::FreeBuffer(void* P) const {
  delete HeldPtr<String>(P);
  SetHeld<String>(P, nullptr);
}

void TvqStringValueType::GetDataValue(const void* P, Variant& V) const {
  String* s = HeldPtr<String>(P);
  V = s ? Variant(*s) : Variant::Null();
}

void TvqStringValueType::ReadDataValue(void* P, TStream& Stream) const {
  SetDisplayText(P, ReadStringFunc(Stream));
}

// A string cell has the same form as a text buffer, an owned String pointer, so SetDisplayText can
// fill it.
void TvqStringValueType::SetDataValue(void* P, const Variant& V) const { SetDisplayText(P, VarToStr(V)); }

void TvqStringValueType::WriteDataValue(const void* P, TStream& Stream) const {
  String* s = HeldPtr<String>(P);
  WriteStringProc(Stream, s ? *s : String());
}

int TvqStringValueType::CompareValues(const void* P1, const void* P2) const {
  auto* a = static_cast<const String*>(P1);
  auto* b = static_cast<const String*>(P2);
  // A missing string sorts before any string, even an empty one, and two missing ones are equal.
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  return Sign3(AnsiCompareText(*a, *b));
}

Variant TvqStringValueType::GetValue(const void* P) const {
  auto* s = static_cast<const String*>(P);
  return s ? Variant(*s) : Variant::Null();
}

void TvqStringValueType::PrepareValueBuffer(const void*& P) const { P = HeldPtr<void>(P); }

void TvqWideStringValueType::FreeBuffer(void* P) const {
  delete HeldPtr<WideString>(P);
  SetHeld<WideString>(P, nullptr);
}

void TvqWideStringValueType::GetDataValue(const void* P, Variant& V) const {
  WideString* s = HeldPtr<WideString>(P);
  V = s ? Variant(*s) : Variant::Null();
}

void TvqWideStringValueType::ReadDataValue(void* P, TStream& Stream) const {
  SetDataValue(P, Variant(ReadWideStringFunc(Stream)));
}

void TvqWideStringValueType::SetDataValue(void* P, const Variant& V) const {
  // Converted first: a failed conversion must not leave a held string
  // behind a cell that stays null.
  WideString text = VarToWideStr(V);
  WideString* s = HeldPtr<WideString>(P);
  if (!s) {
    s = new WideString;
    SetHeld(P, s);
  }
  *s = std::move(text);
}

void TvqWideStringValueType::WriteDataValue(const void* P, TStream& Stream) const {
  // The held text itself: a detour through the GBK code page would turn
  // every character GBK lacks into "?". A null cell writes the empty text.
  const WideString* s = HeldPtr<WideString>(P);
  WriteWideStringProc(Stream, s ? *s : WideString());
}

int TvqWideStringValueType::CompareValues(const void* P1, const void* P2) const {
  auto* a = static_cast<const WideString*>(P1);
  auto* b = static_cast<const WideString*>(P2);
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  // Wide strings are ordered by their code units, not by the collation: "B" comes before "a" here,
  // while the String type above, which ignores case, puts "a" first.
  int c = a->compare(*b);
  return Sign3(c);
}

Variant TvqWideStringValueType::GetValue(const void* P) const {
  auto* s = static_cast<const WideString*>(P);
  return s ? Variant(*s) : Variant::Null();
}

// ---- fixed-width types ----------------------------------------------------------

void TvqSmallintValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<int16_t>(P)); }
void TvqSmallintValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<int16_t>(P, ReadSmallIntFunc(S)); }
void TvqSmallintValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<int16_t>(P, int16_t(V.AsInteger())); }
void TvqSmallintValueType::WriteDataValue(const void* P, TStream& S) const { WriteSmallIntProc(S, LoadNative<int16_t>(P)); }
int TvqSmallintValueType::CompareValues(const void* P1, const void* P2) const {
  // Both operands are widened to int, so the difference cannot overflow: at the extreme it is
  // -32768 - 32767 = -65535. Only its sign has a meaning.
  return LoadNative<int16_t>(P1) - LoadNative<int16_t>(P2);
}

void TvqIntegerValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<int32_t>(P)); }
void TvqIntegerValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<int32_t>(P, ReadIntegerFunc(S)); }
void TvqIntegerValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<int32_t>(P, V.AsInteger()); }
void TvqIntegerValueType::WriteDataValue(const void* P, TStream& S) const { WriteIntegerProc(S, LoadNative<int32_t>(P)); }
int TvqIntegerValueType::CompareValues(const void* P1, const void* P2) const {
  return Cmp(LoadNative<int32_t>(P1), LoadNative<int32_t>(P2));
}

void TvqWordValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<uint16_t>(P)); }
void TvqWordValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<uint16_t>(P, ReadWordFunc(S)); }
void TvqWordValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<uint16_t>(P, uint16_t(V.AsInteger())); }
void TvqWordValueType::WriteDataValue(const void* P, TStream& S) const { WriteWordProc(S, LoadNative<uint16_t>(P)); }
int TvqWordValueType::CompareValues(const void* P1, const void* P2) const {
  return LoadNative<uint16_t>(P1) - LoadNative<uint16_t>(P2);
}

void TvqBooleanValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<uint8_t>(P) != 0); }
String TvqBooleanValueType::GetDefaultDisplayText(const void* P) const {
  return LoadNative<uint8_t>(P) != 0 ? "True" : "False";
}
void TvqBooleanValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<uint8_t>(P, ReadBooleanFunc(S) ? 1 : 0); }
// The cell gets exactly 1 or 0, which lets CompareValues subtract the bytes and puts False before
// True.
void TvqBooleanValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<uint8_t>(P, V.AsBoolean() ? 1 : 0); }
void TvqBooleanValueType::WriteDataValue(const void* P, TStream& S) const { WriteBooleanProc(S, LoadNative<uint8_t>(P) != 0); }
int TvqBooleanValueType::CompareValues(const void* P1, const void* P2) const {
  return int(LoadNative<uint8_t>(P1)) - int(LoadNative<uint8_t>(P2));
}

void TvqFloatValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<double>(P)); }
void TvqFloatValueType::ReadDataValue(void* P, TStream& S) const {
  // The stream carries an Extended while the cell holds a double, so reading narrows the number;
  // WriteDataValue widens it again through a variant.
  Extended e;
  ReadFloatProc(S, e);
  StoreNative<double>(P, double(e));
}
void TvqFloatValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<double>(P, V.AsDouble()); }
void TvqFloatValueType::WriteDataValue(const void* P, TStream& S) const {
  Variant v;
  GetDataValue(P, v);
  WriteFloatProc(S, v.AsExtended());
}
int TvqFloatValueType::CompareValues(const void* P1, const void* P2) const {
  return Cmp(LoadNative<double>(P1), LoadNative<double>(P2));
}

void TvqDateTimeValueType::GetDataValue(const void* P, Variant& V) const { V = Variant::FromDate(LoadNative<double>(P)); }
String TvqDateTimeValueType::GetDefaultDisplayText(const void* P) const {
  try {
    Variant v;
    GetDataValue(P, v);
    return VarToStr(v);
  } catch (const EVariantError&) {
    // When the variant gives no text for the date, the raw number is formatted directly, so the
    // cell still shows something.
    return DateTimeToStr(LoadNative<double>(P));
  }
}
void TvqDateTimeValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<double>(P, ReadDateTimeFunc(S)); }
void TvqDateTimeValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<double>(P, V.AsDouble()); }
void TvqDateTimeValueType::WriteDataValue(const void* P, TStream& S) const { WriteDateTimeProc(S, LoadNative<double>(P)); }
int TvqDateTimeValueType::CompareValues(const void* P1, const void* P2) const {
  return Cmp(LoadNative<double>(P1), LoadNative<double>(P2));
}

void TvqLargeIntValueType::GetDataValue(const void* P, Variant& V) const { V = Variant(LoadNative<int64_t>(P)); }
void TvqLargeIntValueType::ReadDataValue(void* P, TStream& S) const { StoreNative<int64_t>(P, ReadLargeIntFunc(S)); }
void TvqLargeIntValueType::SetDataValue(void* P, const Variant& V) const { StoreNative<int64_t>(P, V.AsInt64()); }
void TvqLargeIntValueType::WriteDataValue(const void* P, TStream& S) const { WriteLargeIntProc(S, LoadNative<int64_t>(P)); }
int TvqLargeIntValueType::CompareValues(const void* P1, const void* P2) const {
  int64_t a = LoadNative<int64_t>(P1), b = LoadNative<int64_t>(P2);
  // Compares the high halves as signed and, when they are equal, the low halves as unsigned. For
  // -1 against 0 the high halves -1 and 0 decide. For 0x80000000 against 1 both high halves are 0,
  // and the low half must not be read as negative.
  int32_t ha = int32_t(a >> 32), hb = int32_t(b >> 32);
  if (ha != hb) return ha < hb ? -1 : 1;
  return Cmp(uint32_t(a), uint32_t(b));
}

void TvqFMTBcdValueType::GetDataValue(const void* P, Variant& V) const {
  // Goes through the decimal text and not through a double, so the digits of the number are kept.
  V = Variant::FromFMTBcd(BcdToStr(LoadNative<TBcd>(P)));
}
String TvqFMTBcdValueType::GetDefaultDisplayText(const void* P) const { return BcdToStr(LoadNative<TBcd>(P)); }
void TvqFMTBcdValueType::SetDataValue(void* P, const Variant& V) const {
  TBcd b;
  // The exact routes come first: currency by its raw integer, strings and BCD by their digits,
  // whole numbers by their decimal text. Only what is left passes through a double, where a
  // fraction such as 0.1 is already rounded.
  if (V.VType() == varCurrency)
    b = CurrencyRawToBcd(V.AsCurrencyRaw());
  else if (V.IsStr() || V.VType() == varFMTBcd)
    b = StrToBcd(V.AsString());
  else if (V.IsOrdinal())
    b = StrToBcd(std::to_string(V.AsInt64()));
  else
    b = DoubleToBcd(V.AsDouble());
  StoreNative(P, b);
}
int TvqFMTBcdValueType::CompareValues(const void* P1, const void* P2) const {
  return BcdCompare(LoadNative<TBcd>(P1), LoadNative<TBcd>(P2));
}

int TvqVariantValueType::Compare(const void* P1, const void* P2) const {
  return CompareValues(HeldPtr<void>(P1), HeldPtr<void>(P2));
}
void TvqVariantValueType::FreeBuffer(void* P) const {
  delete HeldPtr<Variant>(P);
  SetHeld<Variant>(P, nullptr);
}
void TvqVariantValueType::GetDataValue(const void* P, Variant& V) const {
  // The cell owns a Variant on the heap; without one it reads as Null. The methods below follow
  // the pattern of the string type: made on first set, ordered with missing before present.
  Variant* v = HeldPtr<Variant>(P);
  V = v ? *v : Variant::Null();
}
void TvqVariantValueType::SetDataValue(void* P, const Variant& V) const {
  Variant* v = HeldPtr<Variant>(P);
  if (!v) {
    v = new Variant;
    SetHeld(P, v);
  }
  *v = V;
}
int TvqVariantValueType::CompareValues(const void* P1, const void* P2) const {
  auto* a = static_cast<const Variant*>(P1);
  auto* b = static_cast<const Variant*>(P2);
  if (!a || !b) return a ? 1 : b ? -1 : 0;
  return VarCompare(*a, *b);
}
Variant TvqVariantValueType::GetValue(const void* P) const {
  auto* v = static_cast<const Variant*>(P);
  return v ? *v : Variant::Null();
}
void TvqVariantValueType::PrepareValueBuffer(const void*& P) const { P = HeldPtr<void>(P); }

// ---- definitions ------------------------------------------------------------------

TvqValueDef::TvqValueDef(TvqValueDefs* valueDefs, TvqValueTypeClass valueTypeClass)
    : FValueDefs(valueDefs), FValueTypeClass(valueTypeClass) {}

void TvqValueDef::BeforeDestruction() {
  // Leaves the list while the object is still whole: taking its cells out of the records needs its
  // offset, size, type and tag handler.
  if (FValueDefs) FValueDefs->Remove(this);
  TObject::BeforeDestruction();
}

bool TvqValueDef::GetStored() const {
  // The column's own flag counts only for a storage that keeps stored values only. Without a list
  // or a storage, or with that mode off, a column is stored whatever FStored says.
  return FStored || !FValueDefs || !FValueDefs->FDataStorage || !FValueDefs->FDataStorage->StoredValuesOnly();
}

void TvqValueDef::Assign(TvqValueDef* source) {
  FStored = source->Stored();
  FTextStored = source->TextStored();
}

void TvqValueDef::SetStored(bool v) {
  if (FStored == v) return;
  FStored = v;
  if (FValueDefs) FValueDefs->Changed(this, true);
}

void TvqValueDef::SetValueSourceType(TvqValueSourceType v) {
  FValueSourceType = v;
  // The stamp is added once, at the first switch to vstCustom, and stays in the area when the
  // source type changes back, so switching to and fro does not move records again.
  if (v != TvqValueSourceType::vstCustom || FHasStamp) return;
  // With a storage there may be records in the old layout, so it has to open the 4 bytes in them;
  // without one only the offsets are worked out anew.
  if (FValueDefs && FValueDefs->FDataStorage) {
    FValueDefs->FDataStorage->AddStamp(this);
  } else {
    FHasStamp = true;
    if (FValueDefs) FValueDefs->Prepare(FValueDefs->FRecordOffset);
  }
}

void TvqValueDef::SetTextStored(bool v) {
  if (FTextStored == v) return;
  FTextStored = v;
  if (FValueDefs) FValueDefs->Changed(this, true);
}

void TvqValueDef::InvalidateValue() {
  // Raising the counter makes the stamps of the column stale in one step, with no visit to the
  // records; CheckValue then asks for each value again when it is read. After 2147483646 comes 1,
  // not 0, because 0 is the stamp of a fresh area.
  if (++FValueCounter >= 2147483647u) FValueCounter = 1;
}

void TvqValueDef::InvalidateDisplayText() {
  // Works like InvalidateValue for the formatted texts. The counter turns back to 1 before it
  // reaches bit 31, which DisplayIsCached and the stamp need free for the mark.
  if (++FDisplayCounter >= kTextOfValue) FDisplayCounter = 1;
}

void TvqValueDef::Prepare(Integer offset) {
  // A string cell holds the handle of its text in the storage's arena.
  FDataSize = TvqDataStorage::IsTextCell(FValueTypeClass) ? 4 : FValueTypeClass->GetDataSize();
  FOffset = offset;
  FHasTextArea = TextStored();
  FCellOffset = 1 + (FHasStamp ? kStampSize : 0);
  // An integer column with stamp and text has the flag at 0, the stamp at 1 to 4, the cell at 5 to
  // 8 and the display word at 9 to 12, so 13 bytes; with neither it has 5. A column that is not
  // stored takes no bytes.
  FBufferSize = Stored() ? FCellOffset + FDataSize + (FHasTextArea ? kTextPart : 0) : 0;
}

// Gives up what the column's area in one record owns: the cell's text or object, the display texts
// and the tag. The flag byte is left as it is, so this is for an area that is dropped or
// overwritten right afterwards, as its two callers in the storage do.
void TvqValueDef::FreeBuffer(uint8_t* record) {
  if (!HasArea() || !record) return;
  TvqDataStorage* s = FValueDefs->FDataStorage;
  uint8_t* area = record + FOffset;
  if (area[kFlag]) {
    if (TvqDataStorage::IsTextCell(FValueTypeClass))
      s->FreeText(this, area + FCellOffset);
    else
      FValueTypeClass->FreeBuffer(area + FCellOffset);
  }
  if (HasTextArea()) s->FreeDisplay(this, area);
  if (record[0] & kHasTags) s->ReleaseTag(record, this);
}

TObject* TvqInternalValueDef::GetLinkObject() const {
  TvqValueDef* ext = GetValueDef();
  return ext ? ext->LinkObject() : nullptr;
}

TvqValueDefs::TvqValueDefs(TvqDataStorage* storage) : FDataStorage(storage) {}

TvqValueDefs::~TvqValueDefs() = default;

void TvqValueDefs::BeforeDestruction() {
  Clear();
  TObject::BeforeDestruction();
}

void TvqValueDefs::AfterConstruction() {
  TObject::AfterConstruction();
  // The new list is still empty here; this gives it its start offset, so that FRecordSize is right
  // when the first column asks where to go.
  if (FDataStorage) FDataStorage->InitStructure(this);
}

void TvqValueDefs::Changed(TvqValueDef* valueDef, bool resyncNeeded) {
  if (FDataStorage) FDataStorage->ValueDefsChanged(valueDef, resyncNeeded);
}

TvqValueDef* TvqValueDefs::NewValueDef(TvqValueTypeClass valueTypeClass) {
  return Create<TvqValueDef>(this, valueTypeClass);
}

TvqValueDef* TvqInternalValueDefs::NewValueDef(TvqValueTypeClass valueTypeClass) {
  // The internal list must hold this class only, since FindByLinkObject casts its items to it
  // without a check. Add makes its items through this method.
  return Create<TvqInternalValueDef>(this, valueTypeClass);
}

void TvqValueDefs::Prepare(Integer recordOffset) {
  FRecordOffset = recordOffset;
  // Areas follow one another in list order without gaps. With a record offset of 5 and columns of
  // 13 and 5 bytes, the offsets are 5 and 18 and the record size is 23.
  Integer offset = recordOffset;
  for (TvqValueDef* d : FItems) {
    d->Prepare(offset);
    offset += d->FBufferSize;
  }
  FRecordSize = offset;
}

TvqValueDef* TvqValueDefs::Add(TvqValueTypeClass valueTypeClass, bool stored, bool textStored, TObject* linkObject) {
  TvqValueDef* d = NewValueDef(valueTypeClass);
  d->FLinkObject = linkObject;
  d->FStored = stored;
  d->FTextStored = textStored;
  // Laid out at a provisional offset, just to learn FBufferSize, the number of bytes the storage
  // has to open in its records.
  d->Prepare(0);
  // The records grow before the column joins the list, while FRecordSize still tells where the old
  // records end. InitStructure below then puts the column at exactly that place.
  if (FDataStorage) FDataStorage->InsertValueDef(this, Count(), d);
  FItems.push_back(d);
  if (FDataStorage)
    FDataStorage->InitStructure(this);
  else
    Prepare(FRecordOffset);
  return d;
}

// Free destroys the column, whose BeforeDestruction calls Remove and so takes it out of FItems;
// that is what ends the loop.
void TvqValueDefs::Clear() {
  while (!FItems.empty()) FItems.back()->Free();
}

Integer TvqValueDefs::IndexOf(const TvqValueDef* d) const {
  auto it = std::find(FItems.begin(), FItems.end(), d);
  return it == FItems.end() ? -1 : Integer(it - FItems.begin());
}

Integer TvqValueDefs::StoredCount() const {
  return Integer(std::count_if(FItems.begin(), FItems.end(), [](TvqValueDef* d) { return d->Stored(); }));
}

void TvqValueDefs::Remove(TvqValueDef* d) {
  // A column that is not in the list is ignored, so a second removal does no harm.
  if (IndexOf(d) < 0) return;
  // The order matters: the cells are cut out of the records while the column still has its place
  // and offset, then it leaves the list, and only then do the later columns move up in the new
  // layout.
  if (FDataStorage) FDataStorage->RemoveValueDef(this, d);
  FItems.erase(std::find(FItems.begin(), FItems.end(), d));
  d->FValueDefs = nullptr;
  if (FDataStorage)
    FDataStorage->InitStructure(this);
  else
    Prepare(FRecordOffset);
}

TvqValueDef* TvqInternalValueDefs::FindByLinkObject(TObject* object) const {
  for (Integer i = Count() - 1; i >= 0; --i)
    if (static_cast<TvqInternalValueDef*>(Items(i))->GetValueDef() == object) return Items(i);
  return nullptr;
}

void TvqInternalValueDefs::RemoveByLinkObject(TObject* object) {
  // Free is enough, as the column takes itself out of the list on the way.
  if (TvqValueDef* d = FindByLinkObject(object)) d->Free();
}

String TvqValueDefReader::GetDisplayText(TvqValueDef*) { return String(); }
Variant TvqValueDefReader::GetValue(TvqValueDef*) { return Variant::Null(); }
bool TvqValueDefReader::IsInternal(TvqValueDef*) { return false; }

// ---- the storage ------------------------------------------------------------------

TvqDataStorage::TvqDataStorage() = default;

void TvqDataStorage::AfterConstruction() {
  TObject::AfterConstruction();
  // The internal list comes first, because a column added to FValueDefs is mirrored into it by
  // InsertValueDef.
  FInternalValueDefs.reset(Create<TvqInternalValueDefs>(this));
  FValueDefs.reset(Create<TvqValueDefs>(this));
}

void TvqDataStorage::BeforeDestruction() {
  // Set before anything else: it keeps RemoveValueDef away from the records and stops the
  // OnClearInternalRecords event during destruction.
  FDestroying = true;
  Clear(false);
  // Definitions leave last: their removal must not touch records.
  if (FValueDefs) FValueDefs->Clear();
  if (FInternalValueDefs) FInternalValueDefs->Clear();
  TObject::BeforeDestruction();
}

TvqDataStorage::~TvqDataStorage() { ReleaseBlocks(); }

// Internal records carry no ID: their areas start after the flags byte
// whatever UseRecordID is, so a switch of the setting, which does not
// touch their buffers, cannot move their definitions away from them. (The
// internal list is laid out before FInternalValueDefs is set, with IDs off.)
void TvqDataStorage::InitStructure(TvqValueDefs* valueDefs) {
  // One flags byte, followed by 4 bytes of ID for data records when IDs are on, so the areas start
  // at 5 or at 1.
  valueDefs->Prepare(FUseRecordID && valueDefs != FInternalValueDefs.get() ? 5 : 1);
}

void TvqDataStorage::ValueDefsChanged(TvqValueDef*, bool) {}

TvqValueDefs* TvqDataStorage::ValueDefsByRecordIndex(Integer index) const {
  return index < 0 ? static_cast<TvqValueDefs*>(FInternalValueDefs.get()) : FValueDefs.get();
}

std::vector<uint8_t*>& TvqDataStorage::ListOf(const TvqValueDefs* defs) {
  return defs == FInternalValueDefs.get() ? FInternalRecordBuffers : FRecordBuffers;
}

uint8_t*& TvqDataStorage::Slot(Integer index) {
  // Negative indexes mean internal records: -1 is slot 0, -3 is slot 2. The index is not checked,
  // so it must name a slot that exists.
  return index < 0 ? FInternalRecordBuffers[size_t(-index - 1)] : FRecordBuffers[size_t(index)];
}

uint8_t* TvqDataStorage::RecordBuffers(Integer index) const {
  return const_cast<TvqDataStorage*>(this)->Slot(index);
}

// A record gets its buffer on first use; until then the slot is null and reads as a record of
// nulls. A new buffer is zeroed, which means the same: no cell holds a value.
uint8_t* TvqDataStorage::CheckRecordBuffer(Integer index) {
  uint8_t*& b = Slot(index);
  if (!b) {
    if (index >= 0) {
      // Making a record may move the others to new blocks. That rewrites elements of
      // FRecordBuffers but does not resize it, so the reference b stays good; a plain record
      // pointer kept from before would not.
      b = AllocateRecord();
      return b;
    }
    Integer size = ValueDefsByRecordIndex(index)->RecordSize();
    b = static_cast<uint8_t*>(std::calloc(size_t(size) + 1, 1));
    if (!b) throw std::bad_alloc();
  }
  return b;
}

void TvqDataStorage::FreeAndNilRecordBuffer(Integer index) {
  uint8_t*& slot = Slot(index);
  uint8_t* b = slot;
  // The slot is emptied before the cells are freed, so a tag handler that looks at this record
  // finds no buffer instead of a half-freed one.
  slot = nullptr;
  if (!b) return;
  TvqValueDefs* defs = ValueDefsByRecordIndex(index);
  for (Integer i = 0; i < defs->Count(); ++i) defs->Items(i)->FreeBuffer(b);
  if (b[0] & kHasTags) FTags.erase(b);
  // Data records come from the shared blocks, internal ones from calloc, and each must go back the
  // way it came.
  if (index >= 0)
    ReleaseRecord(b);
  else
    std::free(b);
}

TvqValueDef* TvqDataStorage::Resolve(Integer index, TvqValueDef* valueDef) const {
  if (!valueDef) return nullptr;
  // A data column asked for on an internal record stands for its twin in the internal list, found
  // by the link. The other way round there is no cell, and the callers treat the null as a missing
  // value.
  if (index < 0 && valueDef->ValueDefs() != FInternalValueDefs.get())
    return FInternalValueDefs->FindByLinkObject(valueDef);
  if (index >= 0 && valueDef->ValueDefs() != FValueDefs.get()) return nullptr;
  return valueDef;
}

namespace {
// Slots keep 8-byte alignment; blocks hold from 16 to 4096 slots, growing
// with the records held.
size_t SlotSizeFor(Integer ARecordSize) { return (size_t(ARecordSize) + 1 + 7) & ~size_t(7); }
constexpr size_t kMinBlockSlots = 16;
constexpr size_t kMaxBlockSlots = 4096;
}  // namespace

uint8_t* TvqDataStorage::AllocateRecord() {
  const size_t need = SlotSizeFor(FValueDefs->RecordSize());
  // With no live records nothing has to be moved, so blocks of another slot size are simply
  // dropped. While records live, slots that are larger than needed stay in use and only too small
  // ones are replaced.
  if (FLiveRecords == 0 && FSlotSize != need) ReleaseBlocks();
  if (FSlotSize < need) MoveRecords(need, FValueDefs->RecordSize(), 0);
  uint8_t* b;
  if (!FFreeSlots.empty()) {
    b = FFreeSlots.back();
    FFreeSlots.pop_back();
    // The slot still holds the bytes of a dead record; left there, its set flags and old handles
    // would be taken for values.
    std::memset(b, 0, FSlotSize);
  } else {
    // A new block comes zeroed.
    if (FBlockUsed == FBlockSlots) {
      // A new block is as large as all the slots before it, within the limits: 16, 16, 32, 64 and
      // so on up to 4096.
      const size_t slots = std::clamp(FSlotCapacity, kMinBlockSlots, kMaxBlockSlots);
      // Room for the pointer is made first, so that push_back cannot throw after the calloc and
      // lose the block.
      FBlocks.reserve(FBlocks.size() + 1);
      auto* block = static_cast<uint8_t*>(std::calloc(slots, FSlotSize));
      if (!block) throw std::bad_alloc();
      FBlocks.push_back(block);
      FBlockUsed = 0;
      FBlockSlots = slots;
      FSlotCapacity += slots;
    }
    b = FBlocks.back() + (FBlockUsed++) * FSlotSize;
  }
  ++FLiveRecords;
  return b;
}

void TvqDataStorage::ReleaseRecord(uint8_t* buffer) {
  // When the last record goes, the blocks are freed at once; buffer is dead after that just as
  // after the normal route, so the caller must have cleared its slot already.
  if (--FLiveRecords == 0) {
    ReleaseBlocks();
    return;
  }
  FFreeSlots.push_back(buffer);
}

// Frees the memory without looking at the records, so cells that own something must be freed
// first, and pointers in FRecordBuffers must be null or about to be dropped.
void TvqDataStorage::ReleaseBlocks() {
  for (uint8_t* block : FBlocks) std::free(block);
  FBlocks.clear();
  FFreeSlots.clear();
  FFreeSlots.shrink_to_fit();
  FSlotSize = 0;
  FBlockUsed = 0;
  FBlockSlots = 0;
  FSlotCapacity = 0;
  FLiveRecords = 0;
}

// Copies the live records into one new block of slots of ASlotSize, leaving AGrow zero bytes at
// offset AAt. Without live records it only sets the slot size, and the next AllocateRecord makes a
// block.
void TvqDataStorage::MoveRecords(size_t ASlotSize, Integer AAt, Integer AGrow) {
  size_t live = 0;
  for (uint8_t* b : FRecordBuffers)
    if (b) ++live;
  if (live == 0) {
    ReleaseBlocks();
    FSlotSize = ASlotSize;
    return;
  }
  const size_t slots = std::max(live, kMinBlockSlots);
  auto* block = static_cast<uint8_t*>(std::calloc(slots, ASlotSize));
  if (!block) throw std::bad_alloc();  // nothing has changed
  const size_t head = std::min(size_t(AAt), FSlotSize);
  // Limited by what the old slot has and the new one can take. Opening 5 bytes at 18 in a 23-byte
  // record goes from slots of 24 to 32: head is 18 and tail is min(6, 9) = 6, so bytes 18 to 23
  // land at 23 to 28 and the gap stays zero.
  const size_t tail = std::min(FSlotSize - head, ASlotSize - head - size_t(AGrow));
  size_t k = 0;
  for (uint8_t*& b : FRecordBuffers) {
    if (!b) continue;
    uint8_t* nb = block + (k++) * ASlotSize;
    std::memcpy(nb, b, head);
    std::memcpy(nb + head + AGrow, b + head, tail);
    // Tags are found by the buffer's address, so they have to move to the new address along with
    // the record.
    MoveTags(b, nb);
    b = nb;
  }
  for (uint8_t* old : FBlocks) std::free(old);
  FBlocks.assign(1, block);
  // The free slots lie in the blocks just freed; handing one out would give away dead memory.
  FFreeSlots.clear();
  FSlotSize = ASlotSize;
  FBlockUsed = k;
  FBlockSlots = slots;
  FSlotCapacity = slots;
  FLiveRecords = Integer(k);
}

void TvqDataStorage::InsertValueDef(TvqValueDefs* defs, Integer position, TvqValueDef* d) {
  // Each data column gets a stored twin in the internal list, linked back to it, so that internal
  // records have a cell for it too. This happens even when the column itself takes no bytes in the
  // data records.
  if (defs == FValueDefs.get()) FInternalValueDefs->Add(d->ValueTypeClass(), true, d->FTextStored, d);
  Integer grow = d->FBufferSize;
  if (grow == 0) return;
  OpenRecordBytes(defs, position < defs->Count() ? defs->Items(position)->FOffset : defs->FRecordSize, grow);
}

void TvqDataStorage::AddStamp(TvqValueDef* d) {
  TvqValueDefs* defs = d->FValueDefs;
  // The bytes are opened while the old offsets still hold, right behind the flag; FHasStamp and
  // the new layout follow. The zero stamp is a number InvalidateValue does not produce.
  if (d->HasArea()) OpenRecordBytes(defs, d->FOffset + kStamp, kStampSize);
  d->FHasStamp = true;
  InitStructure(defs);
}

void TvqDataStorage::OpenRecordBytes(TvqValueDefs* defs, Integer at, Integer grow) {
  if (defs == FValueDefs.get()) {
    MoveRecords(SlotSizeFor(defs->FRecordSize + grow), at, grow);
    return;
  }
  // Internal records are separate allocations of their size plus one byte, so they grow one by
  // one: copy, carry the tags over, then shift the tail and clear the gap. MoveTags reads the old
  // buffer's first byte and has to run before the free.
  for (uint8_t*& b : ListOf(defs)) {
    if (!b) continue;
    Integer size = defs->FRecordSize;
    auto* nb = static_cast<uint8_t*>(std::malloc(size_t(size + grow) + 1));
    if (!nb) throw std::bad_alloc();
    std::memcpy(nb, b, size_t(size) + 1);
    MoveTags(b, nb);
    std::free(b);
    b = nb;
    std::memmove(b + at + grow, b + at, size_t(size - at));
    std::memset(b + at, 0, size_t(grow));
  }
}

void TvqDataStorage::RemoveValueDef(TvqValueDefs* defs, TvqValueDef* d) {
  // The twin goes first, since it is found by its link to d.
  if (defs == FValueDefs.get()) FInternalValueDefs->RemoveByLinkObject(d);
  if (FDestroying || !d->HasArea()) return;
  std::vector<uint8_t*>& list = ListOf(defs);
  Integer base = defs == FInternalValueDefs.get() ? -1 : 0;
  // Without its last stored column a record has no cells left, so the buffers are freed whole
  // instead of being closed up.
  if (defs->StoredCount() == 1) {
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i]) FreeAndNilRecordBuffer(base < 0 ? -Integer(i) - 1 : Integer(i));
    return;
  }
  Integer size = defs->FRecordSize, shrink = d->FBufferSize;
  for (uint8_t* b : list) {
    if (!b) continue;
    // What the cell owns is freed first, because the memmove below writes over its handle or
    // pointer. The slots keep their size; only the areas behind the column move down by its width.
    d->FreeBuffer(b);
    std::memmove(b + d->FOffset, b + d->FOffset + shrink, size_t(size - d->FOffset - shrink));
  }
}

void TvqDataStorage::SetRecordCount(Integer v) {
  if (v < 0) v = 0;
  while (RecordCount() < v) AppendRecord();
  while (RecordCount() > v) DeleteRecord(RecordCount() - 1);
}

void TvqDataStorage::GiveID(Integer index) {
  if (!FUseRecordID) return;
  // An ID that is already there is kept; 0 means none. Reading the ID creates the buffer, so with
  // IDs on a record has one from the moment it is added.
  if (GetRecordID(index) == 0) SetRecordID(index, FRecordIDCounter++);
}

Integer TvqDataStorage::AppendRecord() {
  FRecordBuffers.push_back(nullptr);
  Integer i = RecordCount() - 1;
  GiveID(i);
  return i;
}

void TvqDataStorage::InsertRecord(Integer index) {
  FRecordBuffers.insert(FRecordBuffers.begin() + index, nullptr);
  GiveID(index);
}

void TvqDataStorage::DeleteRecord(Integer index) {
  if (index < 0) {
    // An internal record gives up its buffer but keeps its slot, so the indexes of the other
    // internal records stay the same. Data records behind a deleted one move up by one instead.
    FreeAndNilRecordBuffer(index);
    return;
  }
  FreeAndNilRecordBuffer(index);
  FRecordBuffers.erase(FRecordBuffers.begin() + index);
  if (FRecordBuffers.empty()) FRecordIDCounter = 1;
}

Integer TvqDataStorage::AddInternalRecord() {
  Integer slot = -1;
  for (size_t k = 0; k < FInternalRecordBuffers.size(); ++k) {
    uint8_t* b = FInternalRecordBuffers[k];
    // Takes the first slot that is empty or whose buffer is not marked as used. CheckRecordBuffer
    // alone does not set the mark, which is why it is set below before the index is handed out.
    if (!b || !(b[0] & kInUse)) {
      slot = Integer(k);
      break;
    }
  }
  if (slot < 0) {
    FInternalRecordBuffers.push_back(nullptr);
    slot = Integer(FInternalRecordBuffers.size()) - 1;
  }
  Integer index = -(slot + 1);
  CheckRecordBuffer(index)[0] |= kInUse;
  return index;
}

void TvqDataStorage::Clear(bool withoutInternal) {
  if (!withoutInternal) ClearInternalRecords();
  ClearRecords(true);
}

void TvqDataStorage::ClearInternalRecords() {
  for (size_t k = 0; k < FInternalRecordBuffers.size(); ++k) FreeAndNilRecordBuffer(-Integer(k) - 1);
  FInternalRecordBuffers.clear();
  // Told only after the list is empty, so a handler may add new internal records.
  if (OnClearInternalRecords && !FDestroying) OnClearInternalRecords(this);
}

void TvqDataStorage::ClearRecords(bool clearList) {
  // Every record of the data goes: when no cell holds more than a number
  // or a text of the arena and no record a tag, the blocks and the texts
  // go whole, without a visit to each record (a reload clears a million).
  bool whole = clearList && FTags.empty();
  for (Integer i = 0; whole && i < FValueDefs->Count(); ++i) {
    const TvqValueDef* d = FValueDefs->Items(i);
    const TvqValueTypeClass t = d->ValueTypeClass();
    // Wide strings and variants are objects on the heap behind the cell; dropping the blocks whole
    // would leak them, so such a column forces the visit to each record.
    if (d->HasArea() && !IsTextCell(t) && (t->IsString() || t == TvqVariantValueType::ClassRef())) whole = false;
  }
  if (whole) {
    // With the list empty the loops below have nothing to do, and the ID counter still starts
    // again at 1. Internal records are untouched, as their texts and display entries lie in tables
    // of their own.
    FRecordBuffers.clear();
    ReleaseBlocks();
    FTexts.Clear();
    FDisplays.Clear();
  }
  for (Integer i = 0; i < RecordCount(); ++i) FreeAndNilRecordBuffer(i);
  if (clearList) FRecordBuffers.clear();
  if (FRecordBuffers.empty()) FRecordIDCounter = 1;
  // Reached with records only when the list is kept: they lost their buffers, and with them their
  // IDs, so new ones are given from the running counter.
  for (Integer i = 0; i < RecordCount(); ++i) GiveID(i);
}

// Writes value, flag and nothing else; the display text and the stamp are up to the caller.
void TvqDataStorage::StoreValue(uint8_t* record, TvqValueDef* d, const Variant& value) {
  uint8_t* area = record + d->FOffset;
  const bool text = IsTextCell(d->FValueTypeClass);
  if (value.IsNull()) {
    if (area[kFlag]) {
      if (text)
        FreeText(d, area + d->FCellOffset);
      else
        d->FValueTypeClass->FreeBuffer(area + d->FCellOffset);
    }
    // A cell that becomes null is cleared as well: the next set would otherwise take the old
    // handle or pointer for one it still owns.
    std::memset(area + d->FCellOffset, 0, size_t(d->FDataSize));
    area[kFlag] = 0;
    return;
  }
  if (text) {
    // A string variant is read in place; others are converted first, so
    // that a failed conversion leaves the cell as it was.
    if (value.VType() == varString)
      SetSlotText(d, area + d->FCellOffset, value.RawStr());
    else
      SetSlotText(d, area + d->FCellOffset, VarToStr(value));
  } else {
    d->FValueTypeClass->SetDataValue(area + d->FCellOffset, value);
  }
  // Set last, so a conversion that throws on a null cell leaves it null.
  area[kFlag] = 1;
}

TvqDisplayTexts TvqDataStorage::LoadDisplay(const TvqValueDef* d, const uint8_t* area) const {
  const uint32_t word = LoadNative<uint32_t>(DisplayWordSlot(area, d));
  // The two simple states are kept in the word itself and need no entry, which is what most loads
  // of plain values rest on: the word is then its own stamp.
  if (word == 0 || word == kTextOfValue) return {0, 0, word};
  const TvqDisplayTable& table = d->ValueDefs() == FValueDefs.get() ? FDisplays : FInternalDisplays;
  return table.At(word);
}

void TvqDataStorage::SaveDisplay(const TvqValueDef* d, uint8_t* area, const TvqDisplayTexts& texts) {
  uint8_t* slot = DisplayWordSlot(area, d);
  const uint32_t word = LoadNative<uint32_t>(slot);
  const bool entry = word != 0 && word != kTextOfValue;
  // A stamp with a counter in it needs an entry even if both texts are empty: the number 5 stored
  // as the word would be read back as entry 5. Only 0 and the bare mark can stand alone, and an
  // entry no longer needed goes back to the table.
  if (texts.Stored == 0 && texts.Formatted == 0 && (texts.Stamp == 0 || texts.Stamp == kTextOfValue)) {
    if (entry) DisplaysOf(d).Remove(word);
    StoreNative<uint32_t>(slot, texts.Stamp);
  } else if (entry) {
    DisplaysOf(d).At(word) = texts;
  } else {
    StoreNative<uint32_t>(slot, DisplaysOf(d).Add(texts));
  }
}

void TvqDataStorage::FreeDisplay(const TvqValueDef* d, uint8_t* area) {
  TvqDisplayTexts t = LoadDisplay(d, area);
  if (t.Stored == 0 && t.Formatted == 0 && t.Stamp == 0) return;
  TextsOf(d).Free(t.Stored);
  TextsOf(d).Free(t.Formatted);
  // Saving the empty state is what returns the table entry and zeroes the word.
  SaveDisplay(d, area, {});
}

void TvqDataStorage::SetTextOfValue(const TvqValueDef* d, uint8_t* area) {
  // A cell with no texts of its own (every cell a load reads into a fresh
  // record) is only marked.
  uint8_t* slot = DisplayWordSlot(area, d);
  const uint32_t word = LoadNative<uint32_t>(slot);
  if (word == 0 || word == kTextOfValue) {
    StoreNative<uint32_t>(slot, kTextOfValue);
    return;
  }
  // Neither text is read again before it is made anew.
  TvqDisplayTexts t = LoadDisplay(d, area);
  TextsOf(d).Free(t.Stored);
  TextsOf(d).Free(t.Formatted);
  SaveDisplay(d, area, {0, 0, kTextOfValue});
}

void TvqDataStorage::StoreText(uint8_t* record, TvqValueDef* d, const String& text) {
  uint8_t* area = record + d->FOffset;
  TvqDisplayTexts t = LoadDisplay(d, area);
  TextsOf(d).Assign(t.Stored, text);
  // Drops the mark and makes the formatted text stale in one go. Its handle stays in the entry and
  // is reused or freed when the next text is assigned.
  t.Stamp = 0;
  SaveDisplay(d, area, t);
}

String TvqDataStorage::CellValueText(const uint8_t* area, const TvqValueDef* d) const {
  if (!area[kFlag]) return String();
  if (IsTextCell(d->FValueTypeClass)) return String(SlotText(d, area + d->FCellOffset));
  return d->FValueTypeClass->GetDefaultDisplayText(area + d->FCellOffset);
}

String TvqDataStorage::ValueText(uint8_t* area, TvqValueDef* d) { return CellValueText(area, d); }

// Fixes the stored text as the present value's text. It has to run before the value changes, or
// the text would follow the new value.
void TvqDataStorage::MakeValueText(uint8_t* area, TvqValueDef* d) {
  TvqDisplayTexts t = LoadDisplay(d, area);
  if (!(t.Stamp & kTextOfValue)) return;
  TextsOf(d).Assign(t.Stored, ValueText(area, d));
  // Only the mark goes; the counter part stays, so a formatted text that is still current remains
  // cached: 0x80000005 becomes 5.
  t.Stamp &= ~kTextOfValue;
  SaveDisplay(d, area, t);
}

Variant TvqDataStorage::ReadValue(const uint8_t* record, TvqValueDef* d) const {
  if (!record || !d->HasArea()) return Variant::Null();
  const uint8_t* area = record + d->FOffset;
  if (!area[kFlag]) return Variant::Null();
  if (IsTextCell(d->FValueTypeClass)) return Variant(String(SlotText(d, area + d->FCellOffset)));
  Variant v;
  d->FValueTypeClass->GetDataValue(area + d->FCellOffset, v);
  return v;
}

void TvqDataStorage::CheckValue(Integer index, TvqValueDef* d) {
  if (d->FValueSourceType != TvqValueSourceType::vstCustom || !d->HasArea()) return;
  uint8_t* b = Slot(index);
  // Up to date when the record exists and its stamp equals the column's counter. Without a handler
  // there is nothing to compute, and the value held is used as it is.
  if (b && ((d->FHasStamp && LoadNative<uint32_t>(b + d->FOffset + kStamp) == d->FValueCounter) || !d->OnGetValueEvent))
    return;
  b = CheckRecordBuffer(index);
  if (!d->OnGetValueEvent) return;
  // The handler receives the value held so far, and what it leaves in v is stored.
  Variant v = ReadValue(b, d);
  d->OnGetValueEvent(d, index, v);
  StoreValue(b, d, v);
  if (d->HasTextArea()) {
    // A computed number is read far more often than shown: where the text
    // of the stored value is the value's own text, it is made when a text
    // is asked for instead of now.
    if (ValueTextIsVarText(d, v)) SetTextOfValue(d, b + d->FOffset);
    else StoreText(b, d, VarToStr(v));
  }
  // Written last: if the handler or a conversion throws, the old stamp stays and the value is
  // asked for again at the next read.
  if (d->FHasStamp) StoreNative<uint32_t>(b + d->FOffset + kStamp, d->FValueCounter);
}

bool TvqDataStorage::ValueTextIsVarText(const TvqValueDef* d, const Variant& v) {
  const TvqValueTypeClass t = d->FValueTypeClass;
  // True only where the cell keeps the value without conversion. A double of 2.5 put into an
  // integer cell would show the text of the converted number and not "2.5", so there the text must
  // be stored.
  switch (v.VType()) {
    case varNull: return true;
    case varDouble: return t == TvqFloatValueType::ClassRef();
    case varInteger: return t == TvqIntegerValueType::ClassRef();
    case varString: return IsTextCell(t);
    default: return false;
  }
}

Variant TvqDataStorage::GetValue(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return Variant::Null();
  // CheckValue may create the buffer or fill the cell, so the slot is read only after it.
  CheckValue(index, d);
  return ReadValue(Slot(index), d);
}

const uint8_t* TvqDataStorage::ValueCell(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return nullptr;
  CheckValue(index, d);
  const uint8_t* b = Slot(index);
  if (!b || !b[d->FOffset + kFlag]) return nullptr;
  // The address lies inside the record and is good only until the record is freed, moved or set
  // again. For a text column it names the handle, not the characters.
  return b + d->FOffset + d->FCellOffset;
}

Variant TvqDataStorage::GetStoredValue(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d) return Variant::Null();
  // Leaves out CheckValue: a computed column gives the value last stored, even if it is stale.
  return ReadValue(Slot(index), d);
}

void TvqDataStorage::SetValue(Integer index, TvqValueDef* valueDef, const Variant& value) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return;
  uint8_t* b = CheckRecordBuffer(index);
  // The stored text stays the one the record was loaded with.
  if (d->HasTextArea()) MakeValueText(b + d->FOffset, d);
  StoreValue(b, d, value);
}

String TvqDataStorage::GetDisplayText(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return String();
  CheckValue(index, d);
  uint8_t* b = Slot(index);
  if (!b) return String();
  uint8_t* area = b + d->FOffset;
  // Without a text area there is nowhere to keep a formatted text, so the value's own text is
  // returned and the display event is not asked.
  if (!d->HasTextArea()) return CellValueText(area, d);
  TvqDisplayTexts t = LoadDisplay(d, area);
  const uint32_t mark = t.Stamp & kTextOfValue;
  if (DisplayIsCached(t.Stamp, d->FDisplayCounter)) return String(TextsOf(d).Text(t.Formatted));
  // A text still to be made from the value is made here and not kept:
  // only the formatted text is cached.
  String text = mark ? ValueText(area, d) : String(TextsOf(d).Text(t.Stored));
  if (d->OnGetDisplayTextEvent) d->OnGetDisplayTextEvent(d, index, text);
  // The event may have set texts of this very cell: its state is read again.
  t = LoadDisplay(d, area);
  TextsOf(d).Assign(t.Formatted, text);
  // The mark is carried over beside the counter, so that a later change of the value still knows
  // that the stored text has to be made first. With counter 3 the stamp becomes 0x80000003.
  t.Stamp = d->FDisplayCounter | mark;
  SaveDisplay(d, area, t);
  return text;
}

String TvqDataStorage::GetStoredDisplayText(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return String();
  uint8_t* b = Slot(index);
  if (!b) return String();
  uint8_t* area = b + d->FOffset;
  if (!d->HasTextArea()) return CellValueText(area, d);
  const TvqDisplayTexts t = LoadDisplay(d, area);
  // Neither computes the value nor raises the event, but a formatted text that is still current is
  // preferred to the stored one.
  if (DisplayIsCached(t.Stamp, d->FDisplayCounter)) return String(TextsOf(d).Text(t.Formatted));
  if (t.Stamp & kTextOfValue) return ValueText(area, d);
  return String(TextsOf(d).Text(t.Stored));
}

bool TvqDataStorage::SetValueAndText(Integer index, TvqValueDef* valueDef, const Variant& value, const String& text,
                                     TIntTextMemo* AMemo) {
  TvqValueDef* d = Resolve(index, valueDef);
  // Nothing is stored: the set reads as a change unless it sets nothing.
  if (!d || !d->Stored()) return VarCompare(Variant::Null(), value) != 0 || !text.empty();
  CheckValue(index, d);
  bool valueDiffers;
  const uint8_t* old = Slot(index);
  if (d->FValueTypeClass == TvqIntegerValueType::ClassRef() && value.VType() == varInteger) {
    // An integer against an integer cell: equal when both hold the number.
    int32_t cell = 0;
    const bool held = old && old[d->FOffset + kFlag];
    if (held) std::memcpy(&cell, old + d->FOffset + d->FCellOffset, 4);
    // A null cell differs from any integer, 0 included, which is why held is tested and not just
    // the number.
    valueDiffers = !held || cell != value.AsInteger();
  } else {
    valueDiffers = VarCompare(ReadValue(old, d), value) != 0;
  }
  if (!d->TextStored()) {
    // The text is the value's own: a set text changes nothing stored.
    if (valueDiffers) StoreValue(CheckRecordBuffer(index), d, value);
    // The text is compared after the store, so it is measured against the new value's own text.
    return valueDiffers || GetStoredDisplayText(index, d) != text;
  }
  // A value set keeps the text the record had; the text compared is that
  // one. The text an integer cell shows of its value is made once a pass.
  bool textDiffers;
  uint8_t* area = old ? Slot(index) + d->FOffset : nullptr;
  const uint32_t stamp = area ? LoadDisplay(d, area).Stamp : 0;
  if (AMemo && area && area[kFlag] && d->FValueTypeClass == TvqIntegerValueType::ClassRef() && (stamp & kTextOfValue) &&
      !DisplayIsCached(stamp, d->FDisplayCounter)) {
    int32_t cell;
    std::memcpy(&cell, area + d->FCellOffset, 4);
    Integer k = 0;
    while (k < AMemo->Count && AMemo->Values[k] != cell) ++k;
    if (k == AMemo->Count) {
      // The memo holds two numbers: the first two fill places 0 and 1, and any further one
      // replaces place 1. With 0, 1 and 7 in turn, 7 takes the place of 1 and 0 stays. It suits
      // columns where few values repeat.
      k = AMemo->Count < 2 ? AMemo->Count++ : 1;
      AMemo->Values[k] = cell;
      AMemo->Texts[k] = ValueText(area, d);
    }
    textDiffers = AMemo->Texts[k] != text;
  } else {
    textDiffers = GetStoredDisplayText(index, d) != text;
  }
  uint8_t* b = CheckRecordBuffer(index);
  if (valueDiffers) {
    // The text that matched may be only marked and not yet made. For a cell with 5, set to 6 with
    // the text "5", the "5" must be stored before the value changes. If the text differs,
    // StoreText replaces it anyway.
    if (!textDiffers) MakeValueText(b + d->FOffset, d);
    StoreValue(b, d, value);
  }
  if (textDiffers) StoreText(b, d, text);
  return valueDiffers || textDiffers;
}

void TvqDataStorage::SetDisplayText(Integer index, TvqValueDef* valueDef, const String& text) {
  TvqValueDef* d = Resolve(index, valueDef);
  if (!d || !d->HasArea()) return;
  uint8_t* b = CheckRecordBuffer(index);
  if (d->HasTextArea()) StoreText(b, d, text);
}

void* TvqDataStorage::GetTag(Integer index, TvqValueDef* valueDef) {
  TvqValueDef* d = Resolve(index, valueDef);
  uint8_t* b = d && d->HasArea() ? Slot(index) : nullptr;
  // The flag bit spares records without tags the search in the map.
  return b && (b[0] & kHasTags) ? FindTag(b, d) : nullptr;
}

void* TvqDataStorage::FindTag(const uint8_t* record, const TvqValueDef* d) const {
  auto it = FTags.find(record);
  if (it == FTags.end()) return nullptr;
  for (const auto& [def, tag] : it->second)
    if (def == d) return tag;
  return nullptr;
}

void*& TvqDataStorage::TagOf(uint8_t* record, TvqValueDef* d) {
  auto& list = FTags[record];
  // The bit and the map entry are kept in step: whoever adds an entry sets the bit, and removing
  // the last tag clears both. The reference returned holds only until the record's list changes.
  record[0] |= kHasTags;
  for (auto& [def, tag] : list)
    if (def == d) return tag;
  list.emplace_back(d, nullptr);
  return list.back().second;
}

void TvqDataStorage::ReleaseTag(uint8_t* record, TvqValueDef* d) {
  auto it = FTags.find(record);
  if (it == FTags.end()) return;
  auto& list = it->second;
  void* tag = nullptr;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].first == d) {
      tag = list[i].second;
      // Taken off the list before the handler runs, so a handler that asks for the cell's tag
      // finds none and the tag is released once.
      list.erase(list.begin() + std::ptrdiff_t(i));
      break;
    }
  if (list.empty()) {
    FTags.erase(it);
    record[0] &= uint8_t(~kHasTags);
  }
  if (tag && d->OnFreeTagEvent) d->OnFreeTagEvent(d, tag);
}

void TvqDataStorage::MoveTags(uint8_t* from, uint8_t* to) {
  if (!(from[0] & kHasTags)) return;
  // Re-keys the map node in place of copying it, so the tags themselves stay where they are and no
  // handler is called.
  auto node = FTags.extract(from);
  if (node.empty()) return;
  node.key() = to;
  FTags.insert(std::move(node));
}

void TvqDataStorage::SetTag(Integer index, TvqValueDef* valueDef, void* tag) {
  // Checked first because Slot does not check: data indexes run from 0 to the count less one,
  // internal ones from -1 down to minus their count.
  const bool exists = index >= 0 ? index < RecordCount() : -index <= InternalRecordCount();
  TvqValueDef* d = exists ? Resolve(index, valueDef) : nullptr;
  if (!d || !d->HasArea()) throw EInvalidOperation("单元格不存在，不能设置标记");
  // A tag is released only through the column's handler, so without one it could not be accepted.
  if (tag && !d->OnFreeTagEvent) throw EInvalidOperation("列没有释放标记的处理，不能设置标记");
  uint8_t* b = CheckRecordBuffer(index);
  void* old = b[0] & kHasTags ? FindTag(b, d) : nullptr;
  // Setting the tag that is already there must not reach the end of the method, where the handler
  // would free a tag still in use.
  if (old == tag) return;
  if (!tag) {
    ReleaseTag(b, d);
    return;
  }
  // The new tag is in place before the old one is freed, so the handler sees the cell in its final
  // state.
  TagOf(b, d) = tag;
  if (old && d->OnFreeTagEvent) d->OnFreeTagEvent(d, old);
}

int TvqDataStorage::CompareRecords(Integer index1, Integer index2, TvqValueDef* valueDef) {
  // Resolved for each record on its own, since one may be internal and the other not; their
  // offsets then differ.
  TvqValueDef* d1 = Resolve(index1, valueDef);
  TvqValueDef* d2 = Resolve(index2, valueDef);
  if (!d1 || !d2 || !d1->HasArea()) return 0;
  CheckValue(index1, d1);
  CheckValue(index2, d2);
  // Fetched after both checks, because computing the second value can create or move buffers.
  uint8_t* b1 = Slot(index1);
  uint8_t* b2 = Slot(index2);
  bool n1 = !b1 || !b1[d1->FOffset + kFlag], n2 = !b2 || !b2[d2->FOffset + kFlag];
  // Nulls sort before values, and two nulls are equal.
  if (n1 || n2) return n1 && n2 ? 0 : n1 ? -1 : 1;
  if (IsTextCell(d1->FValueTypeClass)) {
    const int c = AnsiCompareText(SlotText(d1, b1 + d1->FOffset + d1->FCellOffset), SlotText(d2, b2 + d2->FOffset + d2->FCellOffset));
    return c < 0 ? -1 : c > 0 ? 1 : 0;
  }
  return d1->FValueTypeClass->Compare(b1 + d1->FOffset + d1->FCellOffset, b2 + d2->FOffset + d2->FCellOffset);
}

void TvqDataStorage::ReadRecord(Integer index, TvqValueDefReader* reader) {
  uint8_t* b = CheckRecordBuffer(index);
  TvqValueDefs* defs = ValueDefsByRecordIndex(index);
  for (Integer i = 0; i < defs->Count(); ++i) {
    TvqValueDef* d = defs->Items(i);
    // Columns the reader calls internal keep what they hold; the others take both value and text
    // from the reader.
    if (reader->IsInternal(d) || !d->HasArea()) continue;
    StoreValue(b, d, reader->GetValue(d));
    if (!d->HasTextArea()) continue;
    // Where the text is the value's own, the cell is only marked and the text is made when someone
    // asks for it, which saves a text per cell during a load.
    if (reader->IsTextOfValue(d)) SetTextOfValue(d, b + d->FOffset);
    else StoreText(b, d, reader->GetDisplayText(d));
  }
}

Integer TvqDataStorage::GetRecordID(Integer index) {
  if (!FUseRecordID || index < 0) return 0;
  // The ID lies in bytes 1 to 4, right after the flags. Reading it creates a missing buffer, where
  // it is 0.
  return LoadNative<int32_t>(CheckRecordBuffer(index) + 1);
}

void TvqDataStorage::SetRecordID(Integer index, Integer id) {
  if (!FUseRecordID || index < 0) return;
  StoreNative<int32_t>(CheckRecordBuffer(index) + 1, id);
}

void TvqDataStorage::SetStoredValuesOnly(bool v) {
  if (FStoredValuesOnly == v) return;
  // The cells must be freed under the old setting: FreeBuffer goes by the column's offsets and by
  // whether it has an area, and both depend on the flag changed next.
  EmptyRecordsForLayout();
  FStoredValuesOnly = v;
  InitStructure(FValueDefs.get());
  GiveIDs();
}

void TvqDataStorage::SetUseRecordID(bool v) {
  if (FUseRecordID == v) return;
  EmptyRecordsForLayout();
  FUseRecordID = v;
  InitStructure(FValueDefs.get());
  GiveIDs();
}

// The records stay, their values go. The IDs are handed out only once the
// new layout holds (GiveIDs): written under the old one, an ID's bytes
// would read as a cell of the new one.
void TvqDataStorage::EmptyRecordsForLayout() {
  for (Integer i = 0; i < RecordCount(); ++i) FreeAndNilRecordBuffer(i);
  if (FRecordBuffers.empty()) FRecordIDCounter = 1;
}

void TvqDataStorage::GiveIDs() {
  for (Integer i = 0; i < RecordCount(); ++i) GiveID(i);
}

// ---- numbers read from the cells ---------------------------------------------------

TvqCellNumberKind TvqDataStorage::CellNumberKind(const TvqValueDef* d) const {
  using K = TvqCellNumberKind;
  // The readers below go straight to the cells of the data records, without CheckValue and its
  // handler. Computed columns, internal ones and those without an area are therefore refused.
  if (!d || d->ValueDefs() != FValueDefs.get() || !d->HasArea() || d->ValueSourceType() != TvqValueSourceType::vstNormal)
    return K::cnNone;
  const TvqValueTypeClass t = d->ValueTypeClass();
  if (t == TvqIntegerValueType::ClassRef()) return K::cnInteger;
  if (t == TvqFloatValueType::ClassRef()) return K::cnFloat;
  if (t == TvqDateTimeValueType::ClassRef()) return K::cnDateTime;
  if (t == TvqSmallintValueType::ClassRef()) return K::cnSmallint;
  if (t == TvqWordValueType::ClassRef()) return K::cnWord;
  if (t == TvqLargeIntValueType::ClassRef()) return K::cnLargeInt;
  if (t == TvqBooleanValueType::ClassRef()) return K::cnBoolean;
  return K::cnNone;
}

namespace {
// One pass of a column's cells: the kind is decided once, outside the loop.
template <class T, class TRead>
Integer GatherCells(const std::vector<uint8_t*>& ABuffers, Integer AOffset, Integer ACellOffset, const Integer* ARecords, Integer ACount,
                    T* AValues, uint8_t* ANulls, TRead ARead) {
  Integer nulls = 0;
  for (Integer i = 0; i < ACount; ++i) {
    // A null ARecords means the first ACount records in order. The indexes are not checked against
    // the list.
    const uint8_t* b = ABuffers[size_t(ARecords ? ARecords[i] : i)];
    const uint8_t* area = b ? b + AOffset : nullptr;
    if (!area || !area[kFlag]) {
      // A null still gets a defined number, 0; ANulls, where given, tells it from a real 0. The
      // count of nulls is the result.
      AValues[i] = T(0);
      if (ANulls) ANulls[i] = 1;
      ++nulls;
      continue;
    }
    AValues[i] = ARead(area + ACellOffset);
    if (ANulls) ANulls[i] = 0;
  }
  return nulls;
}

template <class T>
Integer GatherNumbers(const std::vector<uint8_t*>& ABuffers, TvqCellNumberKind AKind, Integer AOffset, Integer ACellOffset,
                      const Integer* ARecords, Integer ACount, T* AValues, uint8_t* ANulls) {
  using K = TvqCellNumberKind;
  switch (AKind) {
    case K::cnSmallint:
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(LoadNative<int16_t>(c)); });
    case K::cnInteger:
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(LoadNative<int32_t>(c)); });
    case K::cnWord:
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(LoadNative<uint16_t>(c)); });
    case K::cnLargeInt:
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(LoadNative<int64_t>(c)); });
    case K::cnBoolean:
      // True counts as -1, so three true cells add up to -3.
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(c[0] ? -1 : 0); });
    case K::cnFloat:
    case K::cnDateTime:
      return GatherCells(ABuffers, AOffset, ACellOffset, ARecords, ACount, AValues, ANulls, [](const uint8_t* c) { return T(LoadNative<double>(c)); });
    default:
      return -1;
  }
}
}  // namespace

Integer TvqDataStorage::ReadNumbers(const TvqValueDef* d, const Integer* ARecords, Integer ACount, double* AValues,
                                    uint8_t* ANulls) const {
  const TvqCellNumberKind kind = CellNumberKind(d);
  // -1 says that the column cannot be read this way; it cannot be mistaken for a count of nulls,
  // which is 0 or more.
  if (kind == TvqCellNumberKind::cnNone) return -1;
  return GatherNumbers(FRecordBuffers, kind, d->Offset(), d->CellOffset(), ARecords, ACount, AValues, ANulls);
}

Integer TvqDataStorage::ReadIntegers(const TvqValueDef* d, const Integer* ARecords, Integer ACount, int64_t* AValues,
                                     uint8_t* ANulls) const {
  const TvqCellNumberKind kind = CellNumberKind(d);
  // Floats and dates are refused, since a cast to an integer would drop their fraction: 2.75 would
  // read as 2. 64-bit integers come through exactly here, while ReadNumbers rounds those beyond
  // 2^53.
  if (kind == TvqCellNumberKind::cnNone || kind == TvqCellNumberKind::cnFloat || kind == TvqCellNumberKind::cnDateTime)
    return -1;
  return GatherNumbers(FRecordBuffers, kind, d->Offset(), d->CellOffset(), ARecords, ACount, AValues, ANulls);
}

size_t TvqDataStorage::BytesReserved() const {
  // Counts whole blocks, free and unused slots included, so this is memory held and not memory
  // filled.
  size_t n = FSlotCapacity * FSlotSize + FTexts.BytesReserved() + FInternalTexts.BytesReserved() +
             FDisplays.BytesReserved() + FInternalDisplays.BytesReserved();
  const size_t internalSize = size_t(FInternalValueDefs->RecordSize()) + 1;
  for (uint8_t* b : FInternalRecordBuffers)
    if (b) n += internalSize;
  return n;
}
