// The library's routines, one row each. With the list of host services in abi/host_services.h
// this is the one manifest of the boundary. Derived from it:
//   - each routine's export, beside the routine (OUTLINE2D_EXPORT_ROUTINE, frame/entry.h);
//   - the externals and statics initialisers and kiln.initialize (lib/startup/);
//   - the reference host's table of exports and its lookup of them (outline2d/host.h);
//   - the expectations of tests/initialise_test.cpp, and the routine table of docs/hosting.md,
//     which tests/manifest_doc_test.cpp holds to this file.
//
// A row is X(Name, field, export, needs, (parameters), arguments):
//   Name        the routine; its row is the macro OUTLINE2D_ROUTINE_<Name>
//   field       its member of host::Exports
//   export      the 32-digit export name; its initialisers are named by the prefixes of
//               abi/host_services.h followed by it
//   needs       what it does that needs host services (ServiceUse); its initialiser resolves
//               those services, in slot order
//   parameters  the C parameter list of the export
//   arguments   the parameters as docs/hosting.md describes them
// Each row is a macro of its own, so that a routine's export can expand its row alone; the list
// OUTLINE2D_ROUTINES below gives the order in which kiln.initialize runs the initialisers. A host
// sees that order, so a new routine goes at the end: its row, its name in the list, its folder.
#pragma once

#include "abi/boundary.h"
#include "abi/host_services.h"

// clang-format off
#define OUTLINE2D_ROUTINE_ScanVertexSharing(X, ...)                                               \
  X(ScanVertexSharing, scanVertexSharing, "988a40d3aa93620eb189303886118f02",                     \
    kCreatesArrays | kChecksWrites,                                                               \
    (void* unused, const NativeArray* edges, int32_t vertexCount, uint8_t* anyShared,             \
     int32_t* slotCount, NativeArray* vertexShares),                                              \
    "pointer (not read), `edges`, `vertexCount` (int32 by value), `anyShared` (address of a "     \
    "byte), `slotCount` (address of an int32), out `vertexShares`" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_LineListToEdges(X, ...)                                                 \
  X(LineListToEdges, lineListToEdges, "a6d65874e98f4719cd829230df3e2d32",                         \
    kCreatesArrays | kDisposesArrays,                                                             \
    (const NativeArray* lines, NativeArray* edges, NativeArray* shapeStarts,                      \
     NativeArray* shapeClosed),                                                                   \
    "`lines` (int32, two per line); out `edges`, out `shapeStarts`, out `shapeClosed`"            \
    __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_ShrinkOutlines(X, ...)                                                  \
  X(ShrinkOutlines, shrinkOutlines, "c08293264b30953ea71a17b5583decd0",                           \
    kCreatesArrays | kDisposesArrays | kChecksWrites | kChecksReads | kClips | kOffsets,          \
    (const NativeArray* vertices, const NativeArray* edges, const NativeArray* shapeStarts,       \
     const NativeArray* shapeClosed, float amount, NativeArray* outVertices,                      \
     NativeArray* outEdges, NativeArray* outShapeStarts),                                         \
    "`vertices`, `edges`, `shapeStarts`, `shapeClosed`, `amount` (float by value); out "          \
    "`vertices`, out `edges`, out `shapeStarts`" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_FlipOutlineWinding(X, ...)                                              \
  X(FlipOutlineWinding, flipOutlineWinding, "579647f853f6ee5654b7a57f6a2705bb",                   \
    kChecksWrites | kChecksReads,                                                                 \
    (const NativeArray* shapeStarts, const NativeArray* edges),                                   \
    "`shapeStarts`, `edges` (rewritten in place)" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_BuildQuadVertices(X, ...)                                               \
  X(BuildQuadVertices, buildQuadVertices, "c0f203d8da3a5c5a2ea74f891c3f77ec",                     \
    kAnyRoutine,                                                                                  \
    (const NativeArray* vertices, const NativeArray* edges, const NativeArray* attributes,        \
     const NativeArray* quadVertices),                                                            \
    "`vertices`, `edges`, `attributes` (points, V + 4E), `quadVertices` (V + 4E)"                 \
    __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_TriangleListToEdges(X, ...)                                             \
  X(TriangleListToEdges, triangleListToEdges, "3bfa5fda442fd5668eedd331d03bfb27",                 \
    kCreatesArrays | kDisposesArrays | kChecksWrites | kChecksReads | kClips,                     \
    (const NativeArray* vertices, const NativeArray* triangles, uint8_t /* not read */,           \
     NativeArray* outVertices, NativeArray* edges, NativeArray* shapeStarts,                      \
     NativeArray* shapeClosed),                                                                   \
    "`vertices`, `triangles` (int32, three per triangle), a byte (not read); out `vertices`, "    \
    "out `edges`, out `shapeStarts`, out `shapeClosed`" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_MeasureBounds(X, ...)                                                   \
  X(MeasureBounds, measureBounds, "42aff6ac0d65367b7d84a9458dd461a7",                             \
    kAnyRoutine,                                                                                  \
    (const NativeArray* vertices, OutlineBounds* bounds),                                         \
    "`vertices`, `bounds` (address of an `OutlineBounds`)" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_BuildQuadIndices(X, ...)                                                \
  X(BuildQuadIndices, buildQuadIndices, "2c35c78b2a3680810635a43f22779691",                       \
    kAnyRoutine,                                                                                  \
    (const NativeArray* vertices, const NativeArray* edges, const NativeArray* shapeStarts,       \
     void* unused, const NativeArray* quadIndices),                                               \
    "`vertices` (only its length is read), `edges`, `shapeStarts`, pointer (not read), "          \
    "`quadIndices` (nine per edge)" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_FillInterior(X, ...)                                                    \
  X(FillInterior, fillInterior, "7f134032f58654d1a1e32b15afeb1ca9",                               \
    kCreatesArrays | kDisposesArrays | kChecksWrites | kChecksReads,                              \
    (const NativeArray* meshVertices, const NativeArray* meshIndices,                             \
     const NativeArray* outlineEdges, NativeArray* resultVertices, NativeArray* resultIndices,    \
     int32_t* fillStart, int32_t* fillCount),                                                     \
    "`meshVertices`, `meshIndices`, `outlineEdges`; out `vertices`, out `indices`, `fillStart` "  \
    "and `fillCount` (addresses of int32)" __VA_OPT__(,) __VA_ARGS__)

#define OUTLINE2D_ROUTINE_PairEdgeEndpoints(X, ...)                                               \
  X(PairEdgeEndpoints, pairEdgeEndpoints, "843202c908bab7e5d293b945a4d70509",                     \
    kAnyRoutine,                                                                                  \
    (const NativeArray* vertices, const NativeArray* edges, void* unused0, void* unused1,         \
     const NativeArray* endpoints),                                                               \
    "`vertices`, `edges`, two pointers (not read), `endpoints` (points, V + 4E)"                  \
    __VA_OPT__(,) __VA_ARGS__)

// Every routine, in the order kiln.initialize runs their initialisers.
#define OUTLINE2D_ROUTINES(X)                  \
  OUTLINE2D_ROUTINE_ScanVertexSharing(X)       \
  OUTLINE2D_ROUTINE_LineListToEdges(X)         \
  OUTLINE2D_ROUTINE_ShrinkOutlines(X)          \
  OUTLINE2D_ROUTINE_FlipOutlineWinding(X)      \
  OUTLINE2D_ROUTINE_BuildQuadVertices(X)       \
  OUTLINE2D_ROUTINE_TriangleListToEdges(X)     \
  OUTLINE2D_ROUTINE_MeasureBounds(X)           \
  OUTLINE2D_ROUTINE_BuildQuadIndices(X)        \
  OUTLINE2D_ROUTINE_FillInterior(X)            \
  OUTLINE2D_ROUTINE_PairEdgeEndpoints(X)
// clang-format on

namespace outline2d {

// The rows as data, for hosts, tests and documentation.
struct RoutineRow {
  const char* name;
  const char* exportName;
  uint32_t needs;
  const char* parameters;  // as written in the row, spaces normalised
  const char* arguments;
};

inline constexpr RoutineRow kRoutineRows[] = {
#define OUTLINE2D_ROUTINE_ROW(name, field, exportName, needs, parameters, arguments) \
  {#name, exportName, needs, #parameters, arguments},
    OUTLINE2D_ROUTINES(OUTLINE2D_ROUTINE_ROW)
#undef OUTLINE2D_ROUTINE_ROW
};

inline constexpr int32_t kRoutineCount = sizeof(kRoutineRows) / sizeof(kRoutineRows[0]);

}  // namespace outline2d
