// Vertex fans (the triangles around each point, as pairs of the other two corners; fans.h draws
// them) and the sorted set of constraint edges: the two questions the flips and the flood ask.
//
// A fan keeps its pairs in the order the plain fan windows would hold them (appended at the
// end, removed by moving the last pair into the gap), since the first match of every scan
// depends on it. The fans share one pool: a fan that outgrows its window moves to the pool's
// end, and a full pool is compacted. The window length halfEdgeCount survives as the limit
// that a fan or a point index must stay below.
#include "fill/fans.h"

#include "fill/edge_map.h"
#include "fill/fan_scan.h"
#include "fill/limits.h"
#include "fill/stable_sort.h"
#include "fill/workspace.h"
#include "frame/bytes.h"

namespace outline2d {

namespace {

constexpr int32_t kFanSlack = 4;

inline int32_t CompareKeys(EdgeKey x, EdgeKey y) {
  const int32_t d = WrappingDifference(x.lo, y.lo);
  return d != 0 ? d : WrappingDifference(x.hi, y.hi);
}

// Where each point's keys start in the sorted set, so that a membership test scans only the few
// keys of its low end. Every key's ends were checked against the points by the sweep.
void IndexConstraintsByLowEnd(TessWorkspace* workspace) {
  const int32_t points = workspace->pointCount;
  workspace->constraintStarts = WorkspaceScratch<int32_t>(workspace, points + 1);
  int32_t* starts = workspace->constraintStarts.at;
  const EdgeKey* keys = workspace->constraintEdges.at;
  int32_t k = 0;
  for (int32_t v = 0; v <= points; ++v) {
    while (k < workspace->constraintCount && keys[k].lo < v) k += 1;
    starts[v] = k;
  }
}

// Lays the fans out again in pool order, closing the gaps.
void CompactFans(TessWorkspace* workspace) {
  VertexFan* fans = workspace->fans.at;
  int32_t* order = workspace->fanOrder.at;
  const int32_t count = workspace->fans.array.length;
  for (int32_t v = 0; v < count; ++v) order[v] = v;
  StableSort(order, workspace->fanOrderTemp.at, count,
             [fans](int32_t x, int32_t y) { return fans[x].start < fans[y].start; });
  int32_t* pool = workspace->fanPool.at;
  int32_t end = 0;
  for (int32_t k = 0; k < count; ++k) {
    VertexFan& fan = fans[order[k]];
    for (int32_t e = 0; e < fan.used; ++e) pool[end + e] = pool[fan.start + e];
    fan.start = end;
    // Never more than the old window: the fans not yet moved lie beyond it.
    if (fan.used + kFanSlack < fan.room) fan.room = fan.used + kFanSlack;
    end += fan.room;
  }
  workspace->fanPoolEnd = end;
}

// Gives the fan room for `need` entries at the pool's end.
bool GrowFan(TessWorkspace* workspace, VertexFan* fan, int32_t need) {
  const int32_t room = 2 * need + kFanSlack;
  const int32_t poolRoom = workspace->fanPool.array.length;
  if (workspace->fanPoolEnd + room > poolRoom) {
    CompactFans(workspace);
    if (workspace->fanPoolEnd + room > poolRoom) {
      workspace->outOfRoom = true;
      return false;
    }
  }
  int32_t* pool = workspace->fanPool.at;
  const int32_t start = workspace->fanPoolEnd;
  // The old window lies below the pool's end: the two never overlap.
  CopyBytes(pool + start, pool + fan->start, 4 * static_cast<int64_t>(fan->used));
  fan->start = start;
  fan->room = room;
  workspace->fanPoolEnd = start + room;
  return true;
}

void AppendPair(TessWorkspace* workspace, PointIndex owner, PointIndex p, PointIndex q) {
  VertexFan* fan = &workspace->fans.at[owner];
  if (fan->used + 2 > fan->room && !GrowFan(workspace, fan, fan->used + 2)) return;
  int32_t* entries = workspace->fanPool.at + fan->start;
  entries[fan->used] = p;
  entries[fan->used + 1] = q;
  fan->used += 2;
}

}  // namespace

const VertexFan& FanOf(const TessWorkspace& workspace, PointIndex point) {
  CheckLogicalIndex(workspace.halfEdgeCount, point);
  return workspace.fans.at[point];
}

// Normalises the caller's edges in place and collects their distinct keys, sorted. More
// distinct keys than halfEdgeCount fail as the plain key list of that length would.
void BuildConstraintSet(TessWorkspace* workspace, const NativeArray& edges, int32_t edgeCount) {
  const int32_t h = 3 * workspace->triangleCount;
  workspace->halfEdgeCount = h;
  // The plain fan pool's length, tested as its creation would.
  RefuseNegativeLength(ProductLength(h, h), workspace->allocator);
  Scratch<EdgeKey> keys = WorkspaceScratch<EdgeKey>(workspace, edgeCount);
  // The caller's edges are read and rewritten unchecked when every access would pass.
  const bool unchecked =
      AccessesPass(edges, 0, edgeCount, kReadMask) && AccessesPass(edges, 0, edgeCount, kWriteMask);
  OutlineEdge* elements = ElementsOf<OutlineEdge>(edges);
  for (int32_t i = 0; i < edgeCount; ++i) {
    const OutlineEdge edge = unchecked ? elements[i] : CheckedRead<OutlineEdge>(edges, i);
    const int32_t u = edge.start, v = edge.end;
    const EdgeKey key{u < v ? u : v, u > v ? u : v};
    if (unchecked) {
      elements[i] = OutlineEdge{key.lo, key.hi};
    } else {
      CheckedWrite(edges, i, OutlineEdge{key.lo, key.hi});
    }
    keys.at[i] = key;
  }
  auto before = [](EdgeKey x, EdgeKey y) { return CompareKeys(x, y) < 0; };
  // Ring after ring, the keys come nearly sorted: only each ring's closing edge is out of place.
  if (!SortedByInsertion(keys.at, edgeCount, before, 2 * static_cast<int64_t>(edgeCount) + 64)) {
    Scratch<EdgeKey> temp = WorkspaceScratch<EdgeKey>(workspace, edgeCount);
    StableSort(keys.at, temp.at, edgeCount, before);
    ReleaseScratch(workspace, &temp);
  }
  int32_t count = 0;
  for (int32_t i = 0; i < edgeCount; ++i) {
    if (count == 0 || CompareKeys(keys.at[count - 1], keys.at[i]) != 0)
      keys.at[count++] = keys.at[i];
  }
  if (count > workspace->halfEdgeCount)
    CheckLogicalIndex(workspace->halfEdgeCount, workspace->halfEdgeCount);
  workspace->constraintEdges = keys;
  workspace->constraintCount = count;
  IndexConstraintsByLowEnd(workspace);
}

void BuildFans(TessWorkspace* workspace) {
  const int32_t t = workspace->triangleCount;
  const int32_t h = workspace->halfEdgeCount;

  // Fans for the point indices below both the point count and the window length: no triangle
  // corner lies beyond the first, and none may lie beyond the second.
  const int32_t count = workspace->pointCount < h ? workspace->pointCount : h;
  workspace->fans = WorkspaceScratch<VertexFan>(workspace, count);
  workspace->fanOrder = WorkspaceScratch<int32_t>(workspace, count);
  workspace->fanOrderTemp = WorkspaceScratch<int32_t>(workspace, count);
  VertexFan* fans = workspace->fans.at;
  for (int32_t v = 0; v < count; ++v) fans[v] = VertexFan{0, 0, kFanSlack};
  const TessTriangle* triangles = workspace->triangles.at;
  for (int32_t k = 0; k < t; ++k) {
    const int32_t corners[3] = {triangles[k].a, triangles[k].b, triangles[k].c};
    for (const int32_t v : corners) {
      if (v >= 0 && v < count) fans[v].room += 2;
    }
  }
  int32_t end = 0;
  for (int32_t v = 0; v < count; ++v) {
    fans[v].start = end;
    end += fans[v].room;
  }
  workspace->fanPoolEnd = end;
  workspace->fanPool = WorkspaceScratch<int32_t>(
      workspace, RoomFor(*workspace, 2 * static_cast<int64_t>(end) + 64, 0x7FFFFFFF));
  if (end > workspace->fanPool.array.length) {
    workspace->outOfRoom = true;
    return;
  }
  for (int32_t k = 0; k < t && !workspace->outOfRoom; ++k) {
    FanAddTriangle(workspace, triangles[k].a, triangles[k].b, triangles[k].c);
  }
}

void DisposeFans(TessWorkspace* workspace) {
  ReleaseScratch(workspace, &workspace->fanPool);
  ReleaseScratch(workspace, &workspace->fanOrderTemp);
  ReleaseScratch(workspace, &workspace->fanOrder);
  ReleaseScratch(workspace, &workspace->fans);
  ReleaseScratch(workspace, &workspace->constraintStarts);
  ReleaseScratch(workspace, &workspace->constraintEdges);
  ReleaseEdgeMap(workspace, &workspace->edgeMap);
}

bool IsConstraintEdge(const TessWorkspace& workspace, PointIndex lo, PointIndex hi) {
  if (lo < 0 || lo >= workspace.pointCount) return false;
  const EdgeKey* keys = workspace.constraintEdges.at;
  int32_t low = workspace.constraintStarts.at[lo], end = workspace.constraintStarts.at[lo + 1];
  // A point with many edges (a hub) is searched by halves; the usual two or three are scanned.
  while (end - low > 8) {
    const int32_t mid = low + ((end - low) >> 1);
    if (keys[mid].hi > hi) {
      end = mid;
    } else {
      low = mid;
    }
  }
  for (int32_t k = low; k < end; ++k) {
    if (keys[k].hi == hi) return true;
  }
  return false;
}

PointIndex ApexOf(const TessWorkspace& workspace, PointIndex a, PointIndex b) {
  const VertexFan& fan = FanOf(workspace, b);
  const int32_t* entries = FanEntries(workspace, fan);
  const int32_t k = FindPairEndingWith(entries, fan.used, a);
  return k < 0 ? -1 : entries[k];
}

void FanAddTriangle(TessWorkspace* workspace, PointIndex a, PointIndex b, PointIndex c) {
  // The plain rule copies all three fan records before any append, so with two equal corners
  // the last copy wins: each distinct fan gets the pair of the last corner equal to it.
  const int32_t corners[3] = {a, b, c};
  int32_t used[3];
  for (int32_t k = 0; k < 3; ++k) used[k] = FanOf(*workspace, corners[k]).used;
  for (int32_t k = 0; k < 3; ++k) {
    CheckLogicalIndex(workspace->halfEdgeCount, used[k]);
    CheckLogicalIndex(workspace->halfEdgeCount, used[k] + 1);
  }
  if (a != b && a != c) AppendPair(workspace, a, b, c);
  if (b != c) AppendPair(workspace, b, c, a);
  AppendPair(workspace, c, a, b);
}

void FanRemoveTriangle(TessWorkspace* workspace, PointIndex a, PointIndex b, PointIndex c) {
  FanOf(*workspace, a);
  VertexFan& fan = workspace->fans.at[a];
  int32_t* entries = workspace->fanPool.at + fan.start;
  const int32_t k = FindPair(entries, fan.used, b, c);
  if (k < 0) return;
  entries[k] = entries[fan.used - 2];
  entries[k + 1] = entries[fan.used - 1];
  fan.used -= 2;
}

}  // namespace outline2d
