// A bump arena for the short-lived scratch arrays of one call. One host array holds many small
// ones, so a call on a small outline makes a handful of host calls instead of hundreds; requests
// that do not fit go to the host as arrays of their own. Arrays may be released in any order:
// space comes back once everything placed after it is released as well.
//
// Arena arrays carry a handle on the arena's own version word, which is never denied nor moved
// on, so checked accesses on them pass the version test without asking the host.
#pragma once

#include "frame/arrays.h"

namespace outline2d {

inline constexpr int32_t kArenaEntries = 48;

struct ScratchArena {
  NativeArray block;  // from the host at the first request; buffer null until then
  int32_t label;
  int32_t capacity;  // bytes of the block the arrays are placed in
  int32_t start;     // where that space starts in the host's block: its first 16-byte boundary
  int32_t used;
  int32_t depth;  // live[0..depth): the arrays placed, in order
  struct Entry {
    int32_t offset;
    bool released;
  } live[kArenaEntries];
  uint32_t versionWord;
};

// An empty arena whose block, once needed, holds `capacity` bytes with the given label.
void InitArena(ScratchArena* arena, int32_t label, int32_t capacity);

// A new uncleared array of `length` elements: from the block when it fits, else from the host.
// A negative length fails exactly as creating it from the host would.
NativeArray ArenaArray(ScratchArena* arena, int32_t length, int32_t elementSize, int32_t alignment);

// Releases an array from ArenaArray (or a missing one, whose buffer is null).
void ArenaRelease(ScratchArena* arena, NativeArray* array);

// Returns the block to the host; every array of the arena must be released by then or unused.
void DisposeArena(ScratchArena* arena);

}  // namespace outline2d
