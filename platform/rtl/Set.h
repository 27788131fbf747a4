// Set<E>: the original's "set of" an enumeration, over a bitset of up to
// 256 members. Byte() gives the stored image of sets of at most 8 members
// (bit n stands for ordinal n), as the original stored them.
#pragma once

#include <bitset>
#include <cstdint>
#include <initializer_list>

template <class E, size_t N = 256>
class Set {
 public:
  constexpr Set() = default;
  Set(std::initializer_list<E> items) {
    for (E e : items) Include(e);
  }

  bool Contains(E e) const { return FBits.test(Index(e)); }
  Set& Include(E e) {
    FBits.set(Index(e));
    return *this;
  }
  Set& Exclude(E e) {
    FBits.reset(Index(e));
    return *this;
  }
  bool Empty() const { return FBits.none(); }
  size_t Count() const { return FBits.count(); }

  Set operator+(const Set& o) const { return Set(FBits | o.FBits); }
  Set operator-(const Set& o) const { return Set(FBits & ~o.FBits); }
  Set operator*(const Set& o) const { return Set(FBits & o.FBits); }
  Set& operator+=(const Set& o) { FBits |= o.FBits; return *this; }
  Set& operator-=(const Set& o) { FBits &= ~o.FBits; return *this; }
  bool operator==(const Set& o) const { return FBits == o.FBits; }
  // Subset test, the original's "<=".
  bool SubsetOf(const Set& o) const { return (FBits & ~o.FBits).none(); }

  // The stored image of the first 64 members.
  uint64_t Bits() const {
    uint64_t r = 0;
    for (size_t i = 0; i < 64 && i < N; ++i)
      if (FBits.test(i)) r |= uint64_t(1) << i;
    return r;
  }
  static Set FromBits(uint64_t bits) {
    Set s;
    for (size_t i = 0; i < 64 && i < N; ++i)
      if (bits & (uint64_t(1) << i)) s.FBits.set(i);
    return s;
  }
  uint8_t Byte() const { return uint8_t(Bits()); }

 private:
  explicit Set(const std::bitset<N>& b) : FBits(b) {}
  static size_t Index(E e) { return static_cast<size_t>(e); }
  std::bitset<N> FBits;
};
