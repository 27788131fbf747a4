// Storage for many small records and their texts, made for bulk: records
// of one fixed size in slabs, texts out of line in an arena. Loading a
// hundred thousand records costs a few dozen allocations, not one per
// record or per text, and what is freed is handed out again.
//
// TTextArena: byte runs of any length. Runs are cut from 64 KB chunks;
// a freed run goes on a free list of its size class and the next run of
// that class takes it. Runs beyond a chunk's quarter get a chunk of their
// own, which a later run of at most that size may reuse.
//
// TSlabPool: blocks of one size (set once, before the first block), cut
// from slabs of many blocks; freed blocks are reused first. Blocks start
// zeroed.
//
// TStoredText: a text as an 8-byte slot of a record. Up to seven bytes
// are kept in the slot itself; a longer text is a pointer to a run of the
// arena holding its length and its bytes. Both classes own what they hand
// out: Clear (or the destructor) releases everything at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

class TTextArena {
 public:
  TTextArena() = default;
  TTextArena(const TTextArena&) = delete;
  TTextArena& operator=(const TTextArena&) = delete;
  TTextArena(TTextArena&&) noexcept = default;
  TTextArena& operator=(TTextArena&&) noexcept = default;

  // A run of at least n bytes (n > 0), 8-byte aligned.
  char* Alloc(size_t n);
  // Gives back a run that Alloc(n) made.
  void Free(char* p, size_t n);
  void Clear();
  // Bytes the arena holds from the system.
  size_t Reserved() const { return FReserved; }

 private:
  static constexpr size_t kChunk = 64 * 1024;
  static constexpr size_t kSmallLimit = 256;  // classes of 8 bytes up to here
  static constexpr size_t kClassCount = kSmallLimit / 8 + 16;
  static size_t RoundUp(size_t n);
  static size_t ClassOf(size_t rounded);
  struct TBig {
    char* P;
    size_t Size;
  };
  std::vector<std::unique_ptr<char[]>> FChunks;
  char* FCur = nullptr;
  size_t FLeft = 0;
  char* FFree[kClassCount] = {};  // each freed run holds the next one's address
  std::vector<TBig> FFreeBig;
  size_t FReserved = 0;
};

class TSlabPool {
 public:
  TSlabPool() = default;
  explicit TSlabPool(size_t blockSize) { SetBlockSize(blockSize); }
  TSlabPool(const TSlabPool&) = delete;
  TSlabPool& operator=(const TSlabPool&) = delete;
  TSlabPool(TSlabPool&&) noexcept = default;
  TSlabPool& operator=(TSlabPool&&) noexcept = default;

  // Only while the pool holds no block.
  void SetBlockSize(size_t n);
  size_t BlockSize() const { return FBlock; }
  // Room for n more blocks in one slab, so that a load of known size
  // takes one allocation.
  void Reserve(size_t n);
  uint8_t* Alloc();
  void Free(uint8_t* p);
  void Clear();
  size_t Reserved() const { return FReserved; }

 private:
  void NewSlab(size_t blocks);
  struct TFreeSlab {
    void operator()(uint8_t* p) const noexcept;
  };
  size_t FBlock = 8;
  std::vector<std::unique_ptr<uint8_t, TFreeSlab>> FSlabs;
  uint8_t* FCur = nullptr;
  size_t FLeft = 0;  // blocks left in the current slab
  size_t FNextSlab = 64;
  uint8_t* FFree = nullptr;
  size_t FReserved = 0;
};

// The 8-byte slot of a stored text (see above). A slot of all zero bytes
// is the empty text.
namespace StoredText {

constexpr size_t kInline = 7;

inline std::string_view View(const uint8_t* slot) {
  const uint8_t tag = slot[7];
  if (tag & 0x80) return std::string_view(reinterpret_cast<const char*>(slot), tag & 0x7F);
  const char* p;
  std::memcpy(&p, slot, sizeof p);
  if (!p) return std::string_view();
  uint32_t n;
  std::memcpy(&n, p, 4);
  return std::string_view(p + 4, n);
}

// Bytes an out-of-line text of n bytes takes from the arena.
inline size_t RunSize(size_t n) { return n + 4; }

// Writes t into an empty slot.
inline void Put(uint8_t* slot, std::string_view t, TTextArena& arena) {
  if (t.size() <= kInline) {
    std::memset(slot, 0, 8);
    if (!t.empty()) std::memcpy(slot, t.data(), t.size());
    slot[7] = uint8_t(0x80 | t.size());
    return;
  }
  char* p = arena.Alloc(RunSize(t.size()));
  const uint32_t n = uint32_t(t.size());
  std::memcpy(p, &n, 4);
  std::memcpy(p + 4, t.data(), t.size());
  std::memcpy(slot, &p, sizeof p);
}

// Gives the slot's run back and leaves the slot empty.
inline void Release(uint8_t* slot, TTextArena& arena) {
  if (!(slot[7] & 0x80)) {
    char* p;
    std::memcpy(&p, slot, sizeof p);
    if (p) {
      uint32_t n;
      std::memcpy(&n, p, 4);
      arena.Free(p, RunSize(n));
    }
  }
  std::memset(slot, 0, 8);
}

}  // namespace StoredText
