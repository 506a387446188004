// A line swept across the edges of rings, keeping the edges it crosses in their order along it:
// whether any of them cross, in about n log n steps however long and close together they lie.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "edge_grid.h"

namespace outline2d::prepare {

// What becomes of two edges that have come next to each other on the sweep line.
enum class Neighbours {
  kApart,  // they stay
  kDrop,   // both leave the sweep
  kStop,   // the sweep ends
};

// Sweeps a line across `segments`, the edges of rings as RingEdges numbers them, from left to
// right: points taken by x and then by y (as if the line leaned a hair off the vertical, so that
// an upright edge runs left to right too), edges of no length left out. `neighbours(a, b)` is
// called with every pair of edges that come next to each other on the line, `a` below `b`. It
// must drop or stop at every pair that crosses or overlaps (EdgesMeet), as the order along the
// line holds only while no two edges on it do; it may pass edges that only touch. Then no two
// edges that never leave cross or overlap: the leftmost such crossing would have had its edges
// next to each other, and handed over, before the line got there. Returns false when stopped.
//
// `atRing(ring, winding, count)`, when given, is called at each ring's leftmost vertex as the
// ring's first edges join the line, with the edges on the line below that vertex: their winding
// number (those that run left to right counting +1, the others -1) and how many there are. Where
// no edges cross or touch, these are what a ray cast from the vertex finds of the other rings.
// When it returns false the sweep ends.
bool SweepEdges(const std::vector<Segment>& segments,
                const std::function<Neighbours(int32_t, int32_t)>& neighbours,
                const std::function<bool(int32_t, int, int)>& atRing = {});

}  // namespace outline2d::prepare
