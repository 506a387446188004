// A minimal Windows host for outline2d.dll and the tests of the library's frame on Windows x64:
// the DLL's exports, calls that succeed, and the abort path with the caller's callee-preserved
// vector registers (xmm6-xmm15). The host loads the DLL with LoadLibraryW and GetProcAddress,
// gives it an allocator, safety handles, a frame accessor and an abort, and leaves a failed call
// by longjmp (in one test by a C++ exception), which on Windows x64 unwinds through the
// library's frames.
//
// Usage: outline2d_frame_host_test [path of outline2d.dll]
#include <windows.h>

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "abi/boundary.h"
#include "abi/host_services.h"
#include "abi/routines.h"
#include "frame/frame_layout.h"

struct Vector128 {
  uint64_t low;
  uint64_t high;
};

// vector_registers.S
extern "C" {
void CallWithVectorRegisters(const void* routine, const uint64_t arguments[8],
                             const Vector128 set[10], Vector128 got[10]);
void CapturingAbort(const char* typeName, const char* message);
void CallWithVectorRegistersReturn();
Vector128 gAbortVectors[10];
uint64_t gRoutineCallRsp;
uint64_t gRoutineCallRbx;
[[noreturn]] void HostAbort(const char* typeName, const char* message);
}

namespace {

using namespace outline2d;

// ---- checks -------------------------------------------------------------------------------

int gFailures = 0;
std::string gTest;

void Check(bool passed, const std::string& what) {
  if (passed) return;
  ++gFailures;
  std::printf("FAILED %s: %s\n", gTest.c_str(), what.c_str());
}

std::string Hex(const Vector128& v) {
  char text[40];
  std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(v.high),
                static_cast<unsigned long long>(v.low));
  return text;
}

bool Same(const Vector128& a, const Vector128& b) {
  return a.low == b.low && a.high == b.high;
}

// Compares xmm6..xmm15 as found with the values expected, register by register.
void CheckVectors(const Vector128 (&found)[10], const Vector128 (&expected)[10],
                  const std::string& where) {
  for (int i = 0; i < 10; ++i) {
    Check(Same(found[i], expected[i]), where + ": xmm" + std::to_string(6 + i) + " holds " +
                                           Hex(found[i]) + ", expected " + Hex(expected[i]));
  }
}

// What the caller holds in xmm6..xmm15 around a routine call: a pattern that no value the
// library computes is likely to match, different in every register and in both halves.
constexpr Vector128 kCallerVectors[10] = {
    {0x0611a5c0de000006u, 0x16f00dfeed000006u}, {0x0711a5c0de000007u, 0x17f00dfeed000007u},
    {0x0811a5c0de000008u, 0x18f00dfeed000008u}, {0x0911a5c0de000009u, 0x19f00dfeed000009u},
    {0x1011a5c0de000010u, 0x20f00dfeed000010u}, {0x1111a5c0de000011u, 0x21f00dfeed000011u},
    {0x1211a5c0de000012u, 0x22f00dfeed000012u}, {0x1311a5c0de000013u, 0x23f00dfeed000013u},
    {0x1411a5c0de000014u, 0x24f00dfeed000014u}, {0x1511a5c0de000015u, 0x25f00dfeed000015u},
};

// ---- the host's frame chain ---------------------------------------------------------------

// The library's FrameRecord as a host may read it: the link, then the save area, xmm6 first.
struct RecordView {
  RecordView* link;
  uint64_t pad;
  Vector128 saved[10];
};
static_assert(offsetof(RecordView, saved) == OUTLINE2D_SAVE_AREA_OFFSET &&
              sizeof(RecordView) == OUTLINE2D_FRAME_RECORD_SIZE);

thread_local RecordView* tHead = nullptr;

FrameRecord** FrameAccessorService() {
  return reinterpret_cast<FrameRecord**>(&tHead);
}

// ---- the services -------------------------------------------------------------------------

std::set<void*> gLiveBlocks;
std::deque<uint32_t> gVersionWords;  // a deque keeps every word where it was
// The innermost record's save area as the allocator saw it during a routine call.
bool gSawRecord = false;
Vector128 gSaveAreaSeen[10];

void* MallocTracked(int64_t size, int32_t alignment, int32_t, int32_t, int64_t) {
  if (tHead != nullptr) {
    gSawRecord = true;
    std::memcpy(gSaveAreaSeen, tHead->saved, sizeof gSaveAreaSeen);
  }
  if (size < 0 || (alignment != 1 && alignment != 4 && alignment != 8)) return nullptr;
  void* block = std::malloc(size > 0 ? static_cast<size_t>(size) : 1);
  if (block != nullptr) gLiveBlocks.insert(block);
  return block;
}

void FreeTracked(void* block, int32_t) {
  Check(gLiveBlocks.erase(block) == 1, "FreeTracked of a block that is not live");
  std::free(block);
}

bool AreHandlesPatched() {
  return false;
}

AtomicSafetyHandle NewHandle(uint32_t extra) {
  gVersionWords.push_back(8u);
  return AtomicSafetyHandle{&gVersionWords.back(), 8u, extra};
}

void CreateHandle(AtomicSafetyHandle* handle) {
  *handle = NewHandle(0);
}
void GetTempHandle(AtomicSafetyHandle* handle) {
  *handle = NewHandle(1);
}
void SetNestedContainer(AtomicSafetyHandle*, bool) {}
bool IsDefaultValue(const AtomicSafetyHandle* handle) {
  return handle->node == nullptr && handle->version == 0 && handle->extra == 0;
}
uint8_t IsTempHandle(AtomicSafetyHandle* handle) {
  return static_cast<uint8_t>(handle->extra & 1u);
}
void ReleaseHandle(AtomicSafetyHandle* handle) {
  *handle->node += 8u;  // every copy of the handle now reads as released
}
// The library asks only when a handle's word moved on; this host never denies an access.
void AllowAccess(AtomicSafetyHandle*) {}

[[noreturn]] void MissingService() {
  std::printf("FAILED: the library called a host service that this host does not provide\n");
  std::exit(2);
}

template <typename Fn>
void* AddressOf(Fn* function) {
  return reinterpret_cast<void*>(function);
}

void* ServiceFor(int32_t service) {
  switch (service) {
    case kServiceAbort:
      return AddressOf(&CapturingAbort);
    case kServiceMallocTracked:
      return AddressOf(&MallocTracked);
    case kServiceAreHandlesPatched:
      return AddressOf(&AreHandlesPatched);
    case kServiceCheckWrite:
      return AddressOf(&AllowAccess);
    case kServiceCreateHandle:
      return AddressOf(&CreateHandle);
    case kServiceGetTempHandle:
      return AddressOf(&GetTempHandle);
    case kServiceSetNestedContainer:
      return AddressOf(&SetNestedContainer);
    case kServiceIsDefaultValue:
      return AddressOf(&IsDefaultValue);
    case kServiceFreeTracked:
      return AddressOf(&FreeTracked);
    case kServiceCheckDeallocate:
      return AddressOf(&AllowAccess);
    case kServiceIsTempHandle:
      return AddressOf(&IsTempHandle);
    case kServiceReleaseHandle:
      return AddressOf(&ReleaseHandle);
    case kServiceCheckRead:
      return AddressOf(&AllowAccess);
    default:
      return AddressOf(&MissingService);  // the polygon services
  }
}

void* Resolve(const char* name) {
  for (int32_t service = 0; service < kHostServiceCount; ++service) {
    if (std::strcmp(name, kHostServiceNames[service]) == 0) return ServiceFor(service);
  }
  Check(false, std::string("the library resolved a name outside the manifest: ") + name);
  return AddressOf(&MissingService);
}

// ---- the abort path -----------------------------------------------------------------------

struct Failure {
  std::string typeName;
  std::string message;
  RecordView* headAtAbort = nullptr;
};

std::jmp_buf* gJump = nullptr;
// When set, the abort leaves by throwing AbortThrown instead of by longjmp.
bool gAbortThrows = false;
struct AbortThrown {};
Failure gFailure;
RecordView* gHeadBeforeCall = nullptr;

HMODULE gLibraryModule = nullptr;

bool InLibrary(DWORD64 address) {
  HMODULE module = nullptr;
  return GetModuleHandleExW(
             GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
             reinterpret_cast<LPCWSTR>(address), &module) &&
         module == gLibraryModule;
}

// Walks out of the abort frame by frame with Windows' own unwinder, as a longjmp or an exception
// does. It takes each frame's unwind data as it stands (a frame without any would be taken for a
// leaf function, which a lenient unwinder may get past by luck), so every frame must have unwind
// data, and the walk must arrive at the host's call of the routine with the stack pointer and
// the callee-preserved registers that the call had: rbx, and xmm6-xmm15 as the caller set them.
void CheckUnwindingToTheRoutineCall() {
  CONTEXT context;
  RtlCaptureContext(&context);
  int libraryFrames = 0;
  for (int frame = 0; frame < 64; ++frame) {
    if (context.Rip == reinterpret_cast<DWORD64>(&CallWithVectorRegistersReturn)) {
      Check(libraryFrames > 0, "the walk to the routine's call met no frame of the library");
      Check(context.Rsp == gRoutineCallRsp, "the unwound call has another stack pointer");
      Check(context.Rbx == gRoutineCallRbx, "the unwound call has another rbx");
      Vector128 unwound[10];
      std::memcpy(unwound, &context.Xmm6, sizeof unwound);
      CheckVectors(unwound, kCallerVectors, "unwound to the routine's call");
      return;
    }
    libraryFrames += InLibrary(context.Rip) ? 1 : 0;
    DWORD64 imageBase = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(context.Rip, &imageBase, nullptr);
    if (function == nullptr) {
      char where[80];
      std::snprintf(where, sizeof where, "no unwind data for the code at %#llx%s",
                    static_cast<unsigned long long>(context.Rip),
                    InLibrary(context.Rip) ? " in the library" : "");
      Check(false, where);
      return;
    }
    void* handlerData = nullptr;
    DWORD64 establisherFrame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, imageBase, context.Rip, function, &context, &handlerData,
                     &establisherFrame, nullptr);
  }
  Check(false, "the unwinder did not reach the routine's call");
}

}  // namespace

// Reached from CapturingAbort once it has stored the registers.
extern "C" void HostAbort(const char* typeName, const char* message) {
  gFailure.typeName = typeName;
  gFailure.message = message;
  gFailure.headAtAbort = tHead;
  CheckUnwindingToTheRoutineCall();
  // A host restores its chain itself when its abort is reached without the trampoline.
  tHead = gHeadBeforeCall;
  if (gAbortThrows) throw AbortThrown{};
  std::longjmp(*gJump, 1);
}

namespace {

// ---- the library --------------------------------------------------------------------------

struct Library {
  HMODULE module = nullptr;
  void (*initialize)(HostResolver) = nullptr;
  void (*setupExtra)(FrameAccessor) = nullptr;
  void (*scanVertexSharingExternals)(HostResolver) = nullptr;
  const void* scanVertexSharing = nullptr;
  const void* lineListToEdges = nullptr;
};

template <typename Fn>
Fn Export(HMODULE module, const std::string& name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name.c_str())));
}

bool Load(const std::wstring& path, Library* library) {
  library->module = LoadLibraryW(path.c_str());
  gLibraryModule = library->module;
  if (library->module == nullptr) {
    std::printf("FAILED: LoadLibraryW: error %lu\n", GetLastError());
    return false;
  }
  library->initialize =
      Export<void (*)(HostResolver)>(library->module, OUTLINE2D_INITIALIZE_EXPORT);
  library->setupExtra =
      Export<void (*)(FrameAccessor)>(library->module, OUTLINE2D_SETUP_EXTRA_EXPORT);
  library->scanVertexSharingExternals = Export<void (*)(HostResolver)>(
      library->module, std::string(OUTLINE2D_EXTERNALS_EXPORT_PREFIX) + kRoutineRows[0].exportName);
  library->scanVertexSharing = Export<const void*>(library->module, kRoutineRows[0].exportName);
  library->lineListToEdges = Export<const void*>(library->module, kRoutineRows[1].exportName);
  return library->initialize != nullptr && library->setupExtra != nullptr &&
         library->scanVertexSharingExternals != nullptr && library->scanVertexSharing != nullptr &&
         library->lineListToEdges != nullptr;
}

template <typename T>
NativeArray HostArray(std::vector<T>& elements) {
  NativeArray array{};
  array.buffer = elements.data();
  array.length = static_cast<int32_t>(elements.size());
  array.maxIndex = array.length - 1;
  array.handle = NewHandle(0);
  array.allocatorId = kAllocatorPersistent;
  return array;
}

template <typename T>
T* Elements(const NativeArray& array) {
  return static_cast<T*>(array.buffer);
}

// What a host does with an array a routine created for it, once it is done with it.
void Dispose(NativeArray* array) {
  ReleaseHandle(&array->handle);
  FreeTracked(array->buffer, array->allocatorId);
  *array = NativeArray{};
}

template <typename... Arguments>
void Pack(uint64_t (&slots)[8], Arguments... arguments) {
  static_assert(sizeof...(Arguments) <= 8);
  int i = 0;
  ((slots[i++] = (uint64_t)(arguments)), ...);
}

// Calls a routine with xmm6-xmm15 set to kCallerVectors; false when it aborted (gFailure says
// how), after the abort left it by longjmp. `after` receives xmm6-xmm15 as the routine returned.
template <typename... Arguments>
bool CallRoutine(const void* routine, Vector128 (&after)[10], Arguments... arguments) {
  uint64_t slots[8] = {};
  Pack(slots, arguments...);
  std::jmp_buf jump;
  gJump = &jump;
  gFailure = Failure{};
  gHeadBeforeCall = tHead;
  std::memset(gAbortVectors, 0, sizeof gAbortVectors);
  if (setjmp(jump) == 0) {
    try {
      CallWithVectorRegisters(routine, slots, kCallerVectors, after);
    } catch (const AbortThrown&) {
      gJump = nullptr;
      return false;
    }
    gJump = nullptr;
    return true;
  }
  gJump = nullptr;
  return false;
}

// ---- the tests ----------------------------------------------------------------------------

void ExportsAreTheManifestNames(const Library& library) {
  std::vector<std::string> names = {OUTLINE2D_INITIALIZE_EXPORT, OUTLINE2D_SETUP_EXTRA_EXPORT};
  for (const RoutineRow& row : kRoutineRows) {
    names.push_back(row.exportName);
    names.push_back(std::string(OUTLINE2D_EXTERNALS_EXPORT_PREFIX) + row.exportName);
    names.push_back(std::string(OUTLINE2D_STATICS_EXPORT_PREFIX) + row.exportName);
  }
  for (const std::string& name : names) {
    Check(Export<const void*>(library.module, name) != nullptr, "no export named " + name);
  }
}

// Edges 0-1, 1-2, 2-0, 0-2 over three vertices: vertex 0 starts two edges.
std::vector<OutlineEdge> SharedVertexEdges() {
  return {{0, 1}, {1, 2}, {2, 0}, {0, 2}};
}

void ScanVertexSharingSucceeds(const Library& library) {
  std::vector<OutlineEdge> edgeList = SharedVertexEdges();
  NativeArray edges = HostArray(edgeList);
  NativeArray shares{};
  uint8_t anyShared = 0;
  int32_t slotCount = -1;
  Vector128 after[10] = {};
  gSawRecord = false;
  // Six arguments: the last two reach the routine through the stack.
  const bool returned = CallRoutine(library.scanVertexSharing, after, nullptr, &edges, 3,
                                    &anyShared, &slotCount, &shares);
  Check(returned, "aborted: " + gFailure.typeName + ": " + gFailure.message);
  if (!returned) return;
  Check(anyShared == 1 && slotCount == 4,
        "anyShared " + std::to_string(anyShared) + ", slotCount " + std::to_string(slotCount));
  Check(shares.length == 3, "vertexShares.length " + std::to_string(shares.length));
  if (shares.length == 3) {
    const VertexShare* s = Elements<VertexShare>(shares);
    Check(s[0].useCount == 2 && s[0].firstSlot == 0 && s[1].useCount == 1 && s[1].firstSlot == 2 &&
              s[2].useCount == 1 && s[2].firstSlot == 3,
          "vertexShares differ from {2, 0}, {1, 2}, {1, 3}");
  }
  Check(tHead == nullptr, "the call left a record in the frame chain");
  CheckVectors(after, kCallerVectors, "after the call");
  // The allocator ran inside the call, with the call's record innermost.
  Check(gSawRecord, "the allocator saw no record in the frame chain");
  CheckVectors(gSaveAreaSeen, kCallerVectors, "the record's save area");
  Dispose(&shares);
  Check(gLiveBlocks.empty(), std::to_string(gLiveBlocks.size()) + " blocks left live");
}

void LineListToEdgesSucceeds(const Library& library) {
  // A closed triangle, then an open line.
  std::vector<int32_t> lineList = {0, 1, 1, 2, 2, 0, 3, 4};
  NativeArray lines = HostArray(lineList);
  NativeArray edges{}, shapeStarts{}, shapeClosed{};
  Vector128 after[10] = {};
  const bool returned =
      CallRoutine(library.lineListToEdges, after, &lines, &edges, &shapeStarts, &shapeClosed);
  Check(returned, "aborted: " + gFailure.typeName + ": " + gFailure.message);
  if (!returned) return;
  Check(edges.length == 4 && Elements<OutlineEdge>(edges)[3].start == 3 &&
            Elements<OutlineEdge>(edges)[3].end == 4,
        "edges are not the lines as pairs");
  Check(shapeStarts.length == 2 && Elements<int32_t>(shapeStarts)[0] == 0 &&
            Elements<int32_t>(shapeStarts)[1] == 3,
        "shapeStarts differ from {0, 3}");
  Check(shapeClosed.length == 2 && Elements<uint8_t>(shapeClosed)[0] == 1 &&
            Elements<uint8_t>(shapeClosed)[1] == 0,
        "shapeClosed differs from {1, 0}");
  CheckVectors(after, kCallerVectors, "after the call");
  // The routine disposed of its two scratch arrays itself; the three results are the host's.
  Check(gLiveBlocks.size() == 3, std::to_string(gLiveBlocks.size()) + " blocks live, expected 3");
  Dispose(&edges);
  Dispose(&shapeStarts);
  Dispose(&shapeClosed);
}

// An edge that leaves vertex 7 of three: ScanVertexSharing fails with an index error after it
// has created its result array and filled it, which puts values of its own in xmm6.
bool CallFailingScan(const Library& library, NativeArray* shares) {
  static std::vector<OutlineEdge> edgeList = {{0, 1}, {7, 2}};
  static NativeArray edges = HostArray(edgeList);
  uint8_t anyShared = 0;
  int32_t slotCount = 0;
  Vector128 after[10];
  return CallRoutine(library.scanVertexSharing, after, nullptr, &edges, 3, &anyShared, &slotCount,
                     shares);
}

void CheckIndexFailure() {
  Check(gFailure.typeName == "System.IndexOutOfRangeException" &&
            gFailure.message == "Index 7 is out of range of '3' Length.",
        "the abort received " + gFailure.typeName + ": " + gFailure.message);
}

// The control for the next test: an externals initialiser called after kiln.setup_extra puts
// the host's abort straight back into the abort slot, so the failure reaches it without the
// trampoline. It must then find registers that differ from the caller's, or the failing call
// would not show that the trampoline reloads them.
void WithoutTheTrampolineTheAbortSeesTheRoutinesRegisters(const Library& library) {
  library.scanVertexSharingExternals(&Resolve);
  NativeArray shares{};
  const bool returned = CallFailingScan(library, &shares);
  library.setupExtra(&FrameAccessorService);  // the trampoline back in front of the abort
  Check(!returned, "the failing call returned");
  if (returned) return;
  CheckIndexFailure();
  bool anyDiffers = false;
  for (int i = 0; i < 10; ++i)
    anyDiffers = anyDiffers || !Same(gAbortVectors[i], kCallerVectors[i]);
  Check(anyDiffers,
        "xmm6-xmm15 reached the abort unchanged although the library used them; this failing "
        "input no longer clobbers them, so the next test would pass without a reload");
  Check(gFailure.headAtAbort != nullptr, "no record was linked at the abort");
  Dispose(&shares);
}

// The abort, reached through the trampoline, finds the caller's xmm6-xmm15 and the innermost
// record unlinked; leaving it by longjmp unwinds through the library, which then serves the next
// call as before.
void TheAbortSeesTheCallersRegisters(const Library& library) {
  RecordView outer{};  // a record of an outer call, which must stay linked
  tHead = &outer;
  NativeArray shares{};
  const bool returned = CallFailingScan(library, &shares);
  Check(!returned, "the failing call returned");
  if (!returned) {
    CheckIndexFailure();
    CheckVectors(gAbortVectors, kCallerVectors, "at the host's abort");
    Check(gFailure.headAtAbort == &outer, "the abort found the failed call's record still linked");
    Dispose(&shares);
  }
  Check(tHead == &outer, "the outer record is no longer the head");
  tHead = nullptr;
  ScanVertexSharingSucceeds(library);
}

// Leaving the abort by a C++ exception instead: the exception's unwinder walks the same unwind
// data through the library's frames (it terminates the program at a frame it cannot pass) to the
// handler around the call, and the library serves the next call.
void AnExceptionFromTheAbortUnwindsThroughTheLibrary(const Library& library) {
  gAbortThrows = true;
  NativeArray shares{};
  const bool returned = CallFailingScan(library, &shares);
  gAbortThrows = false;
  Check(!returned, "the failing call returned");
  if (!returned) {
    CheckIndexFailure();
    CheckVectors(gAbortVectors, kCallerVectors, "at the host's abort");
    Dispose(&shares);
  }
  Check(tHead == nullptr, "the failed call's record is still linked");
  ScanVertexSharingSucceeds(library);
}

struct Test {
  const char* name;
  void (*run)(const Library&);
};

}  // namespace

int main(int argc, char** argv) {
  std::wstring path = L"outline2d.dll";
  if (argc > 1) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, nullptr, 0);
    path.resize(static_cast<size_t>(length));
    MultiByteToWideChar(CP_UTF8, 0, argv[1], -1, path.data(), length);
    path.resize(static_cast<size_t>(length - 1));
  }
  Library library;
  if (!Load(path, &library)) {
    std::printf("FAILED: cannot load the library or a start-up export is missing\n");
    return 1;
  }
  library.initialize(&Resolve);
  library.setupExtra(&FrameAccessorService);

  const Test tests[] = {
      {"ExportsAreTheManifestNames", &ExportsAreTheManifestNames},
      {"ScanVertexSharingSucceeds", &ScanVertexSharingSucceeds},
      {"LineListToEdgesSucceeds", &LineListToEdgesSucceeds},
      {"WithoutTheTrampolineTheAbortSeesTheRoutinesRegisters",
       &WithoutTheTrampolineTheAbortSeesTheRoutinesRegisters},
      {"TheAbortSeesTheCallersRegisters", &TheAbortSeesTheCallersRegisters},
      {"AnExceptionFromTheAbortUnwindsThroughTheLibrary",
       &AnExceptionFromTheAbortUnwindsThroughTheLibrary},
  };
  for (const Test& test : tests) {
    gTest = test.name;
    const int before = gFailures;
    test.run(library);
    std::printf("%s %s\n", gFailures == before ? "ok    " : "FAILED", test.name);
  }
  std::printf("%s\n", gFailures == 0 ? "all passed" : "some failed");
  return gFailures == 0 ? 0 : 1;
}
