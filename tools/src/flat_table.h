// A table from small keys to small values for lookups by the thousand, of open addressing with
// linear probing: one allocation, sized for its entries up front and at most half full, where a
// node-based map allocates an entry at a time and chases pointers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace outline2d::tool {

// `Hash` gives a 64-bit hash of a key; the table takes its highest bits.
template <typename Key, typename Value, typename Hash>
class FlatTable {
 public:
  // Room for `entries` keys.
  explicit FlatTable(size_t entries)
      : bits_(std::max(4, static_cast<int>(std::bit_width(2 * entries)))),
        slots_(size_t{1} << bits_) {}

  // The value of `key`, and whether it was missing: then it is inserted with `fresh`.
  std::pair<Value*, bool> insert(const Key& key, const Value& fresh) {
    Slot& slot = find(key);
    const bool missing = !slot.used;
    if (missing) slot = {key, fresh, true};
    return {&slot.value, missing};
  }

  // The value of `key`, if the table has it.
  const Value* get(const Key& key) const {
    const Slot& slot = const_cast<FlatTable*>(this)->find(key);
    return slot.used ? &slot.value : nullptr;
  }

 private:
  struct Slot {
    Key key{};
    Value value{};
    bool used = false;
  };

  Slot& find(const Key& key) {
    const size_t mask = slots_.size() - 1;
    size_t at = static_cast<size_t>(Hash()(key) >> (64 - bits_));
    while (slots_[at].used && !(slots_[at].key == key)) at = (at + 1) & mask;
    return slots_[at];
  }

  int bits_;
  std::vector<Slot> slots_;
};

// A float position as one 64-bit key: equal positions give equal keys, zeros of either sign
// too (adding +0 turns -0 into +0).
inline uint64_t PositionKey(float x, float y) {
  return uint64_t{std::bit_cast<uint32_t>(x + 0.0f)} << 32 | std::bit_cast<uint32_t>(y + 0.0f);
}

// Fibonacci hashing: the product's high bits depend on every bit of the key.
struct MixHash {
  uint64_t operator()(uint64_t key) const { return key * 0x9E3779B97F4A7C15u; }
};

}  // namespace outline2d::tool
