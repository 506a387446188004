/*
 * Hands out scratch arrays by advancing an offset through one host block, created on first use. A
 * stack of entries records the placed offsets, and a release marks its entry, then pops released
 * ones off the top. Release recognises placed arrays by the version word address in their handle,
 * so the arena must not move while they are in use.
 */
#include "frame/scratch_arena.h"

namespace outline2d {

namespace {

// Placed arrays start on 16 bytes (vector loads want it); the host's allocator promises at most
// 8, so the block is 8 bytes longer and the arena starts where its first 16-byte boundary is.
constexpr int32_t kArenaAlignment = 16;
constexpr int32_t kHostAlignment = 8;

inline int64_t RoundUp(int64_t value) {
  // Clearing the low bits works because the alignment is a power of two: 20 becomes 35, then 32,
  // while 16 stays 16.
  return (value + kArenaAlignment - 1) & ~int64_t{kArenaAlignment - 1};
}

inline bool FromArena(const ScratchArena& arena, const NativeArray& array) {
  return array.handle.node == &arena.versionWord;
}

NativeArray PlacedArray(ScratchArena* arena, int32_t offset, int32_t length) {
  NativeArray array;
  array.buffer = static_cast<uint8_t*>(arena->block.buffer) + arena->start + offset;
  array.length = length;
  array.minIndex = 0;
  array.maxIndex = length - 1;
  array.zero0 = 0;
  array.handle = AtomicSafetyHandle{&arena->versionWord, 0, 0};
  array.allocatorId = arena->label;
  array.zero1 = 0;
  return array;
}

}  // namespace

void InitArena(ScratchArena* arena, int32_t label, int32_t capacity) {
  arena->block = NativeArray{};
  arena->label = label;
  arena->capacity = capacity;
  arena->used = 0;
  arena->depth = 0;
  arena->versionWord = 0;
  arena->start = 0;
}

NativeArray ArenaArray(ScratchArena* arena, int32_t length, int32_t elementSize,
                       int32_t alignment) {
  // Never empty: every placed array has an offset of its own to be released by.
  const int64_t size = static_cast<int64_t>(length) * elementSize;
  const int64_t bytes = RoundUp(size > 0 ? size : 1);
  const bool fits = length >= 0 && alignment <= kArenaAlignment && arena->depth < kArenaEntries &&
                    arena->used + bytes <= arena->capacity;
  // The length test is needed because a negative length also rounds to 16 bytes and could pass the
  // capacity test.
  if (!fits) return CreateArray(length, elementSize, alignment, arena->label, kUncleared);
  if (arena->block.buffer == nullptr) {
    arena->block = CreateArray(arena->capacity + (kArenaAlignment - kHostAlignment), 1,
                               kHostAlignment, arena->label, kUncleared);
    const auto address = reinterpret_cast<uintptr_t>(arena->block.buffer);
    // The negated address gives the distance to the next boundary: 8 when the address is 8 past
    // one, 0 when it is on one.
    arena->start = static_cast<int32_t>(-address & (kArenaAlignment - 1));
  }
  const int32_t offset = arena->used;
  arena->live[arena->depth++] = ScratchArena::Entry{offset, false};
  arena->used = static_cast<int32_t>(offset + bytes);
  return PlacedArray(arena, offset, length);
}

void ArenaRelease(ScratchArena* arena, NativeArray* array) {
  if (array->buffer == nullptr) return;
  if (!FromArena(*arena, *array)) {
    DisposeArray(array);
    return;
  }
  const int32_t offset =
      static_cast<int32_t>(static_cast<uint8_t*>(array->buffer) -
                           static_cast<uint8_t*>(arena->block.buffer) - arena->start);
  array->buffer = nullptr;
  for (int32_t k = arena->depth - 1; k >= 0; --k) {
    if (arena->live[k].offset == offset && !arena->live[k].released) {
      arena->live[k].released = true;
      break;
    }
  }
  // With arrays at 0, 32 and 48, releasing the first reclaims nothing, releasing the last sets
  // used to 48, and releasing the middle one pops both remaining entries, back to 0.
  while (arena->depth > 0 && arena->live[arena->depth - 1].released) {
    arena->depth -= 1;
    arena->used = arena->live[arena->depth].offset;
  }
}

void DisposeArena(ScratchArena* arena) {
  DisposeIfPresent(&arena->block);
  arena->used = 0;
  arena->depth = 0;
}

}  // namespace outline2d
