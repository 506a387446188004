// Start-up: the initialisers that fill the host service table by name, kiln.setup_extra and the
// abort trampoline. The frame knows the routines only as rows of the table below.
#include "frame/host_services.h"

#include "frame/entry.h"

namespace outline2d {

HostServiceTable gHostServices;

namespace {

// Routine bits, in the order kiln.initialize runs the initialisers.
enum RoutineBit : uint32_t {
  // The enumerator names are also pasted into the Externals_ and Statics_ function names by the
  // macro below, so renaming one means changing its macro line and its calls in KilnInitialize.
  kScanVertexSharing = 1u << 0,
  kLineListToEdges = 1u << 1,
  kShrinkOutlines = 1u << 2,
  kFlipOutlineWinding = 1u << 3,
  kBuildQuadVertices = 1u << 4,
  kTriangleListToEdges = 1u << 5,
  kMeasureBounds = 1u << 6,
  kBuildQuadIndices = 1u << 7,
  kFillInterior = 1u << 8,
  kPairEdgeEndpoints = 1u << 9,
  // Ten routines give 1024 - 1 = 0x3FF, bits 0 to 9. An eleventh routine needs the shift raised as
  // well, or its bit would miss the kiln_abort row.
  kAllRoutines = (1u << 10) - 1,
};

// A routine that begins to create arrays must be added here, otherwise its own initialiser leaves
// the allocation and handle slots untouched.
constexpr uint32_t kAllocating =
    kScanVertexSharing | kLineListToEdges | kShrinkOutlines | kTriangleListToEdges | kFillInterior;
// The allocating set without kScanVertexSharing, which hands its one new array to the caller and
// disposes of nothing.
constexpr uint32_t kDisposing =
    kLineListToEdges | kShrinkOutlines | kTriangleListToEdges | kFillInterior;
// kLineListToEdges is absent because it writes through raw element pointers, without access
// checks.
constexpr uint32_t kWriteChecking = kScanVertexSharing | kShrinkOutlines | kFlipOutlineWinding |
                                    kTriangleListToEdges | kFillInterior;
// kScanVertexSharing checks write access on its edge list and then reads through the raw buffer,
// so it needs no read check.
constexpr uint32_t kReadChecking =
    kShrinkOutlines | kFlipOutlineWinding | kTriangleListToEdges | kFillInterior;
constexpr uint32_t kClipping = kShrinkOutlines | kTriangleListToEdges;

// A row is looked up for a routine when its mask shares a bit with the mask being resolved.
struct HostName {
  const char* name;
  uint32_t routines;
};

// One row per named slot, in slot order, which is also the order of resolution.
constexpr HostName kHostNames[kNamedSlotCount] = {
    {"kiln_abort", kAllRoutines},
    {"Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::MallocTracked", kAllocating},
    {"Vantor.Jobs.LowLevel.Unsafe.JobsUtility::get_AreHandlesPatched", kAllocating},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut_Injected",
     kWriteChecking},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Create_Injected", kAllocating},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::GetTempMemoryHandle_Injected",
     kAllocating},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::SetNestedContainer_Injected",
     kAllocating},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsDefaultValue", kDisposing},
    {"Vantor.Collections.LowLevel.Unsafe.UnsafeUtility::FreeTracked", kDisposing},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckDeallocateAndThrow_Injected",
     kDisposing},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::IsTempMemoryHandle_Injected",
     kDisposing},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::Release_Injected", kDisposing},
    {"VantorEngine.V2D.Clipper2D::Internal_Execute_Cleanup", kClipping},
    {"VantorEngine.V2D.ClipperOffset2D::Internal_Execute", kShrinkOutlines},
    {"VantorEngine.V2D.ClipperOffset2D::Internal_Execute_Cleanup", kShrinkOutlines},
    {"VantorEngine.V2D.Clipper2D::Internal_Execute_Injected", kClipping},
    {"Vantor.Collections.LowLevel.Unsafe.AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut_Injected",
     kReadChecking},
};

// Unlinks the innermost frame record, then hands the failure to the host's abort unchanged.
void AbortTrampoline(const char* typeName, const char* message) {
  // The slot is the address of the list head, so the record can be unlinked by storing its link
  // there. This has to precede the host's abort, since control does not come back afterwards.
  FrameRecord** head = FrameHeadSlot();
  FrameRecord* innermost = *head;
  // There are no preserved vector registers to reload on this platform (see FrameRecord).
  if (innermost != nullptr) *head = innermost->link;
  // The saved slot is used because kSlotAbort holds this very function once kiln.setup_extra has
  // run; calling through that one would recurse without end.
  ServiceAt<AbortService>(kSlotSavedAbort)(typeName, message);
  __builtin_unreachable();
}

}  // namespace

void ResolveHostNames(HostResolver resolver, uint32_t routineMask) {
  for (int32_t slot = 0; slot < kNamedSlotCount; ++slot) {
    if ((kHostNames[slot].routines & routineMask) != 0) {
      gHostServices.slots[slot] = resolver(kHostNames[slot].name);
    }
  }
}

}  // namespace outline2d

using outline2d::HostResolver;

// One externals and one statics initialiser per routine, named after its export.
#define OUTLINE2D_INITIALISERS(hexName, bit)                                 \
  extern "C" void Externals_##bit(HostResolver resolver) {                   \
    outline2d::ResolveHostNames(resolver, outline2d::bit);                   \
  }                                                                          \
  extern "C" void Statics_##bit() {}                                         \
  OUTLINE2D_EXPORT_AS(void ExternalsExport_##bit(HostResolver),              \
                      "kiln.initialize.externals." hexName, Externals_##bit) \
  OUTLINE2D_EXPORT_AS(void StaticsExport_##bit(), "kiln.initialize.statics." hexName, Statics_##bit)

// The hex text goes into both export names and has to equal the one under which the routine itself
// is exported, as it does for FlipOutlineWinding.
OUTLINE2D_INITIALISERS("988a40d3aa93620eb189303886118f02", kScanVertexSharing)
OUTLINE2D_INITIALISERS("a6d65874e98f4719cd829230df3e2d32", kLineListToEdges)
OUTLINE2D_INITIALISERS("c08293264b30953ea71a17b5583decd0", kShrinkOutlines)
OUTLINE2D_INITIALISERS("579647f853f6ee5654b7a57f6a2705bb", kFlipOutlineWinding)
OUTLINE2D_INITIALISERS("c0f203d8da3a5c5a2ea74f891c3f77ec", kBuildQuadVertices)
OUTLINE2D_INITIALISERS("3bfa5fda442fd5668eedd331d03bfb27", kTriangleListToEdges)
OUTLINE2D_INITIALISERS("42aff6ac0d65367b7d84a9458dd461a7", kMeasureBounds)
OUTLINE2D_INITIALISERS("2c35c78b2a3680810635a43f22779691", kBuildQuadIndices)
OUTLINE2D_INITIALISERS("7f134032f58654d1a1e32b15afeb1ca9", kFillInterior)
OUTLINE2D_INITIALISERS("843202c908bab7e5d293b945a4d70509", kPairEdgeEndpoints)

extern "C" void KilnInitialize(HostResolver resolver) {
  // Each call walks the whole table with a single bit, so kiln_abort is resolved ten times and the
  // Clipper2D rows twice, for kShrinkOutlines and kTriangleListToEdges.
  Externals_kScanVertexSharing(resolver);
  Externals_kLineListToEdges(resolver);
  Externals_kShrinkOutlines(resolver);
  Externals_kFlipOutlineWinding(resolver);
  Externals_kBuildQuadVertices(resolver);
  Externals_kTriangleListToEdges(resolver);
  Externals_kMeasureBounds(resolver);
  Externals_kBuildQuadIndices(resolver);
  Externals_kFillInterior(resolver);
  Externals_kPairEdgeEndpoints(resolver);
  // The statics bodies are empty. They run after all externals, so one that gained a body could
  // already call the host services its routine uses.
  Statics_kScanVertexSharing();
  Statics_kLineListToEdges();
  Statics_kShrinkOutlines();
  Statics_kFlipOutlineWinding();
  Statics_kBuildQuadVertices();
  Statics_kTriangleListToEdges();
  Statics_kMeasureBounds();
  Statics_kBuildQuadIndices();
  Statics_kFillInterior();
  Statics_kPairEdgeEndpoints();
}

// Must run once, after the externals. Before them there is no host abort to save, and a second run
// would save the trampoline as the host's abort, making it call itself.
extern "C" void KilnSetupExtra(outline2d::FrameAccessor accessor) {
  using namespace outline2d;
  gHostServices.slots[kSlotFrameAccessor] = reinterpret_cast<void*>(accessor);
  // Read before the next line overwrites the slot; otherwise the host's abort would be lost.
  void* hostAbort = gHostServices.slots[kSlotAbort];
  // CallAbort goes through this slot, so from here on each Raise passes through the trampoline
  // without its callers changing.
  gHostServices.slots[kSlotAbort] = reinterpret_cast<void*>(&AbortTrampoline);
  gHostServices.slots[kSlotSavedAbort] = hostAbort;
}

OUTLINE2D_EXPORT_AS(void KilnInitializeExport(HostResolver), "kiln.initialize", KilnInitialize)
OUTLINE2D_EXPORT_AS(void KilnSetupExtraExport(outline2d::FrameAccessor), "kiln.setup_extra",
                    KilnSetupExtra)
