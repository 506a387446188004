// Preparing the fill problem: points that no edge uses dropped, coincident points merged,
// constraint edges split at the points that lie on them and overlapping pieces cancelled by
// parity, and far-off points moved next to the origin. Each step is skipped, and its input
// handed on as it is, when it finds nothing.
//
// Most outlines need none of the steps, so finding out that a step has nothing to do is what
// has to be cheap: the points are copied once into one scratch block, which also holds a hash
// table of the positions (coincident points), a uniform grid of the points (points on edges)
// and a hash table of the edges (repeated edges). Only a step that does change something builds
// its results, with scratch of its own. The steps are in prepare_steps.h; this file holds the
// block and the order they run in.
#include "fill/prepare.h"

#include "fill/prepare_steps.h"

namespace outline2d {

namespace prepare_steps {

NativeArray CreateBlock(int64_t bytes, int32_t label) {
  return CreateArray(ArrayLength((bytes + kUnitBytes - 1) / kUnitBytes),
                     static_cast<int32_t>(kUnitBytes), 8, label, kUncleared);
}

PointWork BeginWork(const NativeArray& points, int32_t edgeCount, int32_t label) {
  PointWork work;
  const int32_t n = points.length;
  work.label = label;
  work.count = n;
  // With no points the first edge fails before any part is used: the block is then empty.
  work.positions.shape = PowerOfTwoShape::For(n);
  work.edges.shape = PowerOfTwoShape::For(n > 0 ? edgeCount : 0);
  Carving carving;
  const int64_t pointsAt = carving.Add<Point2>(n);
  const int64_t cellPointsAt = carving.Add<Point2>(n);
  const int64_t firstsAt = carving.Add<int32_t>(n);
  const int64_t cellOfAt = carving.Add<int32_t>(n);
  const int64_t cellIndicesAt = carving.Add<int32_t>(n);
  const int64_t denseCellsAt = carving.Add<int32_t>(n / kDenseCell);
  const int64_t insideOfAt = carving.Add<int32_t>(n > 0 ? edgeCount : 0);
  const int64_t zeroedAt = carving.bytes;
  const int64_t positionTableAt = carving.Add<IndexSlot>(work.positions.shape.slots);
  const int64_t edgeTableAt = carving.Add<IndexSlot>(work.edges.shape.slots);
  const int64_t endsAt = carving.Add<int32_t>(n > 0 ? CellsFor(n) + 1 : 0);
  const int64_t sortedAlongAt = carving.Add<uint8_t>(n > 0 ? CellsFor(n) : 0);
  work.block = CreateBlock(carving.bytes, label);
  work.points = PartOf<Point2>(work.block, pointsAt);
  work.grid.cellPoints = PartOf<Point2>(work.block, cellPointsAt);
  work.firsts = PartOf<int32_t>(work.block, firstsAt);
  work.cellOf = PartOf<int32_t>(work.block, cellOfAt);
  work.grid.cellIndices = PartOf<int32_t>(work.block, cellIndicesAt);
  work.positions.slots = PartOf<IndexSlot>(work.block, positionTableAt);
  work.edges.slots = PartOf<IndexSlot>(work.block, edgeTableAt);
  work.grid.ends = PartOf<int32_t>(work.block, endsAt) + 1;
  work.grid.sortedAlong = PartOf<uint8_t>(work.block, sortedAlongAt);
  work.grid.denseCells = PartOf<int32_t>(work.block, denseCellsAt);
  work.insideOf = PartOf<int32_t>(work.block, insideOfAt);
  FillBytes(PartOf<uint8_t>(work.block, zeroedAt), 0, carving.bytes - zeroedAt);

  Bounds& b = work.finite;
  b = Bounds{0.0, 0.0, 0.0, 0.0};
  int32_t finite = 0;
  for (int32_t i = 0; i < n; ++i) {
    const Point2 p = CheckedRead<Point2>(points, i);
    work.points[i] = p;
    if (!IsFinite(p)) continue;
    if (finite == 0 || p.x < b.minX) b.minX = p.x;
    if (finite == 0 || p.x > b.maxX) b.maxX = p.x;
    if (finite == 0 || p.y < b.minY) b.minY = p.y;
    if (finite == 0 || p.y > b.maxY) b.maxY = p.y;
    finite += 1;
  }
  work.finiteCount = finite;
  work.allFinite = finite == n;
  return work;
}

void EndWork(PointWork* work) {
  DisposeArray(&work->block);
}

}  // namespace prepare_steps

using namespace prepare_steps;

FillProblem PrepareFillProblem(const NativeArray& points, const NativeArray& edges, int32_t label) {
  FillProblem problem{points, edges, points, false, false, false};
  NativeArray newPoints{}, newEdges{};
  auto adopt = [&]() {
    if (problem.ownsPoints) DisposeArray(&problem.points);
    if (problem.ownsEdges) DisposeArray(&problem.edges);
    problem.points = newPoints;
    problem.edges = newEdges;
    problem.ownsPoints = problem.ownsEdges = true;
  };
  // One copy of the points serves all the steps; the merge leaves its result in it. Points that
  // no edge uses go first, so that the other steps see the problem as if they had never been
  // there; the copy is then taken anew from what is left.
  PointWork work = BeginWork(points, edges.length, label);
  if (DropUnusedWithWork(&work, problem.edges, label, &newPoints, &newEdges)) {
    adopt();
    EndWork(&work);
    work = BeginWork(problem.points, problem.edges.length, label);
  }
  if (FindFirsts(&work)) {
    MergeWithFirsts(&work, problem.edges, label, &newPoints, &newEdges);
    adopt();
  }
  if (SplitWithWork(&work, problem.points, problem.edges, label, &newPoints, &newEdges)) adopt();
  problem.tessPoints = problem.points;
  // The input's bounds were measured as it was read; a step's new points are measured here.
  Bounds bounds = work.finite;
  const Point2* kept = ElementsOf<Point2>(problem.points);
  const int32_t count = problem.points.length;
  const bool finite = problem.ownsPoints ? MeasureBounds(
                                               count, [&](int32_t i) { return kept[i]; }, &bounds)
                                         : count > 0 && work.finiteCount == count;
  if (finite && CentreWithBounds(kept, count, bounds, label, &problem.tessPoints))
    problem.translated = true;
  EndWork(&work);
  return problem;
}

void DisposeFillProblem(FillProblem* problem) {
  if (problem->translated) DisposeArray(&problem->tessPoints);
  if (problem->ownsEdges) DisposeArray(&problem->edges);
  if (problem->ownsPoints) DisposeArray(&problem->points);
}

}  // namespace outline2d
