// The text arena and the slab pool (RecordStore.h).
#include "platform/db/RecordStore.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Gives multiples of 8 up to 256 and powers of two from 512 on: 13 becomes 16, 257 becomes 512,
// 700 becomes 1024. At least 8 bytes are needed to hold a free-list link.
size_t TTextArena::RoundUp(size_t n) {
  if (n <= kSmallLimit) return (std::max<size_t>(n, 8) + 7) & ~size_t(7);
  size_t p = kSmallLimit * 2;
  while (p < n) p *= 2;
  return p;
}

// Expects a size from RoundUp: 8 is class 0, 256 is class 31, 512 is class 32 and 16384, the
// largest size that gets here, is class 37.
size_t TTextArena::ClassOf(size_t rounded) {
  if (rounded <= kSmallLimit) return rounded / 8 - 1;
  size_t c = kSmallLimit / 8;
  for (size_t p = kSmallLimit * 2; p < rounded; p *= 2) ++c;
  return c;
}

char* TTextArena::Alloc(size_t n) {
  const size_t size = RoundUp(n);
  if (size > kChunk / 4) {
    // Reuse the smallest freed big run that fits.
    size_t best = FFreeBig.size();
    for (size_t i = 0; i < FFreeBig.size(); ++i)
      if (FFreeBig[i].Size >= size && (best == FFreeBig.size() || FFreeBig[i].Size < FFreeBig[best].Size)) best = i;
    if (best != FFreeBig.size()) {
      char* p = FFreeBig[best].P;
      // The order of this list carries no meaning, so the last entry fills the gap.
      FFreeBig[best] = FFreeBig.back();
      FFreeBig.pop_back();
      return p;
    }
    FChunks.emplace_back(new char[size]);
    FReserved += size;
    return FChunks.back().get();
  }
  const size_t c = ClassOf(size);
  if (char* p = FFree[c]) {
    // Pops the run: its first bytes hold the address of the next free one.
    std::memcpy(&FFree[c], p, sizeof(char*));
    return p;
  }
  if (FLeft < size) {
    // What is left of the chunk serves the smaller classes later.
    while (FLeft >= 8) {
      // Cuts the largest power of two that fits, up to 256, so that Free's rounding leaves the
      // size unchanged. A rest of 200 bytes becomes 128, 64 and 8.
      size_t piece = 8;
      while (piece * 2 <= FLeft && piece * 2 <= kSmallLimit) piece *= 2;
      Free(FCur, piece);
      FCur += piece;
      FLeft -= piece;
    }
    FChunks.emplace_back(new char[kChunk]);
    FReserved += kChunk;
    FCur = FChunks.back().get();
    FLeft = kChunk;
  }
  char* p = FCur;
  FCur += size;
  FLeft -= size;
  return p;
}

// n must be the length given to Alloc, as it alone selects the free list. The link overwrites the
// start of the run.
void TTextArena::Free(char* p, size_t n) {
  const size_t size = RoundUp(n);
  if (size > kChunk / 4) {
    FFreeBig.push_back({p, size});
    return;
  }
  const size_t c = ClassOf(size);
  std::memcpy(p, &FFree[c], sizeof(char*));
  FFree[c] = p;
}

void TTextArena::Clear() {
  FChunks.clear();
  FCur = nullptr;
  FLeft = 0;
  // The free lists point into the chunks just released, so they must be emptied with them.
  std::fill(std::begin(FFree), std::end(FFree), nullptr);
  FFreeBig.clear();
  FReserved = 0;
}

void TSlabPool::SetBlockSize(size_t n) {
  // Rounds up to 8 bytes, so that a freed block can hold its link: 13 becomes 16, 0 becomes 8.
  FBlock = std::max<size_t>((n + 7) & ~size_t(7), 8);
}

void TSlabPool::TFreeSlab::operator()(uint8_t* p) const noexcept { std::free(p); }

// Zeroed by the system: a large slab's pages are touched only when used.
void TSlabPool::NewSlab(size_t blocks) {
  auto* p = static_cast<uint8_t*>(std::calloc(blocks, FBlock));
  if (!p) throw std::bad_alloc();
  FSlabs.emplace_back(p);
  FReserved += blocks * FBlock;
  FCur = FSlabs.back().get();
  FLeft = blocks;
}

void TSlabPool::Reserve(size_t n) {
  if (FLeft >= n) return;
  // Freed blocks count as room.
  size_t freed = 0;
  for (uint8_t* p = FFree; p && freed < n; ++freed) std::memcpy(&p, p, sizeof p);
  if (FLeft + freed >= n) return;
  // The new slab replaces the current one, so blocks left there are not subtracted: n 100, freed
  // 20 and FLeft 10 ask for 80.
  NewSlab(n - freed);
}

uint8_t* TSlabPool::Alloc() {
  if (uint8_t* p = FFree) {
    std::memcpy(&FFree, p, sizeof p);
    // A used block holds old data and a link, whereas fresh ones come zeroed from calloc.
    std::memset(p, 0, FBlock);
    return p;
  }
  if (FLeft == 0) {
    NewSlab(FNextSlab);
    // Slabs grow with the store, to a quarter of a million blocks.
    FNextSlab = std::min<size_t>(FNextSlab * 2, 256 * 1024);
  }
  uint8_t* p = FCur;
  FCur += FBlock;
  --FLeft;
  return p;
}

void TSlabPool::Free(uint8_t* p) {
  std::memcpy(p, &FFree, sizeof p);
  FFree = p;
}

void TSlabPool::Clear() {
  FSlabs.clear();
  FCur = nullptr;
  FLeft = 0;
  // Growth starts over, but the block size is kept.
  FNextSlab = 64;
  FFree = nullptr;
  FReserved = 0;
}
