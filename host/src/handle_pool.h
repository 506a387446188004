// The safety handles the host hands out, to the library (Create_Injected and the other handle
// services) and to its own arrays.
//
// Each handle points at a 32-bit version word. Bits 3 and up are the generation, bumped when the
// handle is released; bit 0 denies reads, bit 1 denies writes, bit 2 denies deallocation. The
// library compares the word, under its masks, with the version it holds and asks the host only
// when they differ.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/boundary.h"

namespace outline2d::host {

constexpr uint32_t kDenyReadBit = 1u;
constexpr uint32_t kDenyWriteBit = 2u;
constexpr uint32_t kDenyDeallocateBit = 4u;
constexpr uint32_t kGenerationMask = ~7u;
constexpr uint32_t kTempHandleMark = 1u;  // in `extra`

// Moves the generation on, so that every copy of the old handle now reads as disposed; false
// when the handle was not held. `node` must be null or a node the pool handed out.
bool ReleaseHandleNode(uint32_t* node);

// For nodes that come from outside the library, which may be anything.
bool IsLiveHandle(const uint32_t* node);
bool ReleaseHandleNodeIfOwned(uint32_t* node);

void ReleaseHandlesOfCall(uint64_t owner);
size_t LiveHandleCount();

// Whether the handle's word has moved on to a later generation (the handle was released).
bool IsStale(const AtomicSafetyHandle* handle);

void SetWordBit(const AtomicSafetyHandle& handle, uint32_t bit, bool on);

}  // namespace outline2d::host
