// Open addressing with linear probing: the one hash table of the fill. The preparation keeps
// its positions, edges and pieces in tables of it, and the flips their edge table (edge_map.h).
//
// A table is an array of slots and a shape. The slot type says which slots are empty (a
// cleared or all-ones slot, as the table's creator fills it); the shape says where a key's
// search starts and which slot follows. A search runs from the key's home slot until it reaches
// an empty slot or one the caller accepts, so a key's entry always lies between its home and
// the first empty slot after it.
#pragma once

#include <stdint.h>

namespace outline2d {

// A power of two slots, at most half of them in use; a key's home is the high bits of the key
// mixed. The high half of the key is folded in first: keys that differ only in their high or
// only in their low half (x or y alone, lo or hi alone) still spread over the table.
struct PowerOfTwoShape {
  int64_t slots;  // 0 when there are no keys
  int32_t shift;

  static PowerOfTwoShape For(int64_t keys) {
    if (keys <= 0) return {0, 0};
    int32_t bits = 1;
    while ((int64_t{1} << bits) < 2 * keys) bits += 1;
    return {int64_t{1} << bits, 64 - bits};
  }
  uint32_t Home(uint64_t key) const {
    return static_cast<uint32_t>(((key ^ (key >> 32)) * 0x9E3779B97F4A7C15ull) >> shift);
  }
  uint32_t Next(uint32_t slot) const { return static_cast<uint32_t>((slot + 1) & (slots - 1)); }
};

// Any slot count, for tables that must take no more room than they ask: a 32-bit key's hash
// scaled to the count, the last slot followed by the first.
struct ScaledShape {
  uint32_t slots;

  uint32_t Home(uint64_t key) const {
    const uint32_t hash = static_cast<uint32_t>(key) * 0x9E3779B1u;
    return static_cast<uint32_t>((uint64_t{hash} * slots) >> 32);
  }
  uint32_t Next(uint32_t slot) const { return slot + 1 == slots ? 0 : slot + 1; }
  // How far `slot` lies ahead of `from`, round the end of the table.
  uint32_t Ahead(uint32_t slot, uint32_t from) const {
    return slot >= from ? slot - from : slot + slots - from;
  }
};

template <typename Slot, typename Shape>
struct OpenTable {
  Slot* slots;
  Shape shape;

  // The slot where the search for `key` ends: the first from its home that is empty or that
  // `holds` (called with the slot's index) accepts.
  template <typename Holds>
  [[gnu::always_inline]] uint32_t Search(uint64_t key, Holds holds) const {
    uint32_t slot = shape.Home(key);
    while (!slots[slot].Empty() && !holds(slot)) slot = shape.Next(slot);
    return slot;
  }

  // Empties slot `hole` (with the slot's Clear) and moves later entries of its run back into
  // the gap, so that no search ever meets a slot emptied in the middle of its run. `homeOf`
  // gives the home slot of an occupied slot's entry.
  template <typename HomeOf>
  void RemoveAt(uint32_t hole, HomeOf homeOf) {
    for (uint32_t j = shape.Next(hole); !slots[j].Empty(); j = shape.Next(j)) {
      // The entry at j may fill the hole when its home slot does not lie between the two.
      if (shape.Ahead(j, homeOf(slots[j])) >= shape.Ahead(j, hole)) {
        slots[hole] = slots[j];
        hole = j;
      }
    }
    slots[hole].Clear();
  }
};

}  // namespace outline2d
