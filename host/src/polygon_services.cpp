// The polygon services on the polyclipping library: Clipper2D clips (merges) closed paths,
// ClipperOffset2D offsets them. Both work on integer coordinates, the inputs scaled by a factor
// the caller gives. They run inside library calls, so nothing may be thrown out of them: any
// failure returns zero points. docs/polygon-services.md describes every parameter.
#include "polygon_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <polyclipping/clipper.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host_internal.h"
#include "services.h"

namespace outline2d::host {

namespace {

namespace cl = ClipperLib;

// ---- result blocks ------------------------------------------------------------------------

// One execute's result: the points block and the sizes block, freed together by the clean-up.
struct ReturnedResult {
  // The address of this buffer is the result's key in ResultStore and is held by the library, so
  // the vector must not grow once Keep has it.
  std::vector<Point2> points;
  std::vector<int32_t> sizes;
  std::thread::id owner;
};

// Owns each delivered result between its execute and its clean-up. Both polygon services and all
// threads share one store, so every method takes the mutex.
class ResultStore {
 public:
  // Keeps the result until its clean-up and hands out the two addresses.
  void Keep(std::unique_ptr<ReturnedResult> result, void** points, void** sizes) {
    std::lock_guard lock(mutex_);
    // The addresses stay good after the move below: moving the unique_ptr leaves the vectors and
    // their buffers where they are.
    void* key = result->points.data();
    *points = key;
    *sizes = result->sizes.data();
    results_.emplace(key, std::move(result));
    // Counts are in blocks, two per result (points and sizes): one result kept and then released
    // leaves live 0, returned 2, cleanedUp 2.
    counts_.live += 2;
    counts_.returned += 2;
  }

  void Release(void* points, void* sizes) {
    if (points == nullptr && sizes == nullptr) return;  // an empty result holds no blocks
    // Declared before the lock and so destroyed after it: the vectors are freed once the mutex is
    // open again.
    std::unique_ptr<ReturnedResult> released;
    std::lock_guard lock(mutex_);
    auto it = results_.find(points);
    // Both addresses must belong to the same result. A known points address with another sizes
    // address is counted as stray, and nothing is freed.
    if (it == results_.end() || it->second->sizes.data() != sizes) {
      counts_.strayCleanups += 1;
      std::fprintf(stderr, "outline2d host: polygon result clean-up of blocks not live (%p, %p)\n",
                   points, sizes);
      return;
    }
    released = std::move(it->second);
    results_.erase(it);
    counts_.live -= 2;
    counts_.cleanedUp += 2;
  }

  // Frees whatever the given thread has not cleaned up yet. The addresses it was given dangle from
  // here on, and a later Release of them counts as stray.
  void ReleaseOwnedBy(std::thread::id owner) {
    std::lock_guard lock(mutex_);
    for (auto it = results_.begin(); it != results_.end();) {
      if (it->second->owner == owner) {
        it = results_.erase(it);
        counts_.live -= 2;
        counts_.cleanedUp += 2;
      } else {
        ++it;
      }
    }
  }

  PolygonBlockCounts Counts() const {
    std::lock_guard lock(mutex_);
    return counts_;
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<void*, std::unique_ptr<ReturnedResult>> results_;
  PolygonBlockCounts counts_;
};

ResultStore& TheStore() {
  static ResultStore store;
  return store;
}

// ---- requests seen, for tests ---------------------------------------------------------------

thread_local std::vector<PolygonRequest> tRequests;

// Copies the request as it arrived, before ReadPaths checks it, so refused requests are recorded
// too. A null pointer or a count of zero or less leaves the matching lists empty.
void RecordRequest(const char* service, const void* points, int32_t pointCount,
                   const void* pathSizes, const void* pathParams, int32_t pathCount) {
  if (!TraceActive()) return;
  PolygonRequest request;
  request.service = service;
  if (points != nullptr && pointCount > 0) {
    const auto* p = static_cast<const Point2*>(points);
    request.points.assign(p, p + pointCount);
  }
  if (pathSizes != nullptr && pathParams != nullptr && pathCount > 0) {
    const auto* sizes = static_cast<const int32_t*>(pathSizes);
    const auto* params = static_cast<const PathParams*>(pathParams);
    request.pathSizes.assign(sizes, sizes + pathCount);
    request.pathParams.assign(params, params + pathCount);
  }
  tRequests.push_back(std::move(request));
}

// ---- reading the request -------------------------------------------------------------------

// Scaled coordinates stay well inside the range the clipping library accepts.
constexpr double kMaxScaledCoordinate = 4.0e18;

// One path in scaled integers with its own parameters. RunClip reads `params.clip` and RunOffset
// reads `params.offset`.
struct InputPath {
  cl::Path path;
  PathParams params;
};

// Zero must be refused as well as NaN and infinity, since AppendResultPaths divides by the same
// scale.
bool ValidScale(double scale) {
  return std::isfinite(scale) && scale > 0.0;
}

// Multiplies in double and tests the limit before llround, whose result is unspecified for values
// that do not fit. With scale 1000, 1.5 becomes 1500; halves round away from zero, so 2.5 at scale
// 1 becomes 3.
std::optional<cl::cInt> Scaled(float value, double scale) {
  const double scaled = static_cast<double>(value) * scale;
  if (!std::isfinite(scaled) || std::fabs(scaled) > kMaxScaledCoordinate) return std::nullopt;
  return static_cast<cl::cInt>(std::llround(scaled));
}

// The flat paths of a request, scaled to integers; nullopt when the request is inconsistent.
// The sizes may add up to fewer points than given: the points after them are not read.
std::optional<std::vector<InputPath>> ReadPaths(const void* points, int32_t pointCount,
                                                const void* pathSizes, const void* pathParams,
                                                int32_t pathCount, double scale) {
  if (pointCount < 0 || pathCount < 0 || !ValidScale(scale)) return std::nullopt;
  if ((pointCount > 0 && points == nullptr) ||
      (pathCount > 0 && (pathSizes == nullptr || pathParams == nullptr))) {
    return std::nullopt;
  }
  const auto* point = static_cast<const Point2*>(points);
  const auto* size = static_cast<const int32_t*>(pathSizes);
  const auto* params = static_cast<const PathParams*>(pathParams);
  // With a path count of 0 this stays an empty vector, which callers can tell from the nullopt of
  // a refused request.
  std::vector<InputPath> paths(static_cast<size_t>(pathCount));
  int64_t next = 0;
  for (int32_t p = 0; p < pathCount; ++p) {
    // `next` is 64 bits wide, so the sum cannot overflow. With 5 points and sizes {3, 3}, the
    // second path would end at 6 and the request is refused.
    if (size[p] < 0 || next + size[p] > pointCount) return std::nullopt;
    paths[p].params = params[p];
    paths[p].path.reserve(static_cast<size_t>(size[p]));
    // `next` runs on across paths, so each path starts where the one before it ended: with sizes
    // {4, 3} the second path reads points 4 to 6.
    for (int32_t i = 0; i < size[p]; ++i, ++next) {
      const auto x = Scaled(point[next].x, scale);
      const auto y = Scaled(point[next].y, scale);
      // One coordinate out of range refuses the whole request; no path is dropped or shortened.
      if (!x || !y) return std::nullopt;
      paths[p].path.emplace_back(*x, *y);
    }
  }
  return paths;
}

// ---- writing the result --------------------------------------------------------------------

// Result paths list each corner once; closed paths of fewer than three corners enclose nothing.
void AppendResultPaths(const cl::Paths& paths, size_t minimumSize, bool reverse, double scale,
                       ReturnedResult* result) {
  for (const cl::Path& path : paths) {
    if (path.size() < minimumSize) continue;
    // Remembered as an index, since push_back may move the buffer. It also limits the reversal
    // below to this path and leaves earlier paths as they are.
    const size_t first = result->points.size();
    for (const cl::IntPoint& p : path) {
      result->points.push_back(Point2{static_cast<float>(static_cast<double>(p.X) / scale),
                                      static_cast<float>(static_cast<double>(p.Y) / scale)});
    }
    if (reverse) std::reverse(result->points.begin() + first, result->points.end());
    // Written only for paths whose points were appended, so the sizes always add up to the number
    // of points.
    result->sizes.push_back(static_cast<int32_t>(path.size()));
  }
}

// Run before anything can fail and again after an exception, so that the four outputs describe an
// empty result unless a delivery was completed.
void ClearResult(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                 int32_t* resultPathCount) {
  *resultPoints = nullptr;
  *resultPointCount = 0;
  *resultSizes = nullptr;
  *resultPathCount = 0;
}

// Hands the result out; an empty one returns no blocks, as nothing will be cleaned up.
void DeliverResult(std::unique_ptr<ReturnedResult> result, void** resultPoints,
                   int32_t* resultPointCount, void** resultSizes, int32_t* resultPathCount) {
  if (result->points.empty()) return;
  if (result->points.size() > INT32_MAX || result->sizes.size() > INT32_MAX) return;
  // The counts are read before the move below, which leaves `result` null.
  const auto pointCount = static_cast<int32_t>(result->points.size());
  const auto pathCount = static_cast<int32_t>(result->sizes.size());
  // Lets ReleaseOwnedBy find the result if its clean-up never comes.
  result->owner = std::this_thread::get_id();
  // Keep writes the addresses before it inserts the result, so an exception there leaves them set;
  // the callers' catch blocks clear them again.
  TheStore().Keep(std::move(result), resultPoints, resultSizes);
  *resultPointCount = pointCount;
  *resultPathCount = pathCount;
}

// ---- Clipper2D ------------------------------------------------------------------------------

enum ServiceStatus : uint32_t { kStatusDone = 0, kStatusInvalidRequest = 1, kStatusFailed = 2 };

// The 16-byte block: status, paths returned, points returned, zero.
void WriteStatusBlock(void* block16, ServiceStatus status, int32_t pathCount, int32_t pointCount) {
  if (block16 == nullptr) return;
  // Two paths with nine points in all, delivered without trouble, give {0, 2, 9, 0}.
  const uint32_t words[4] = {status, static_cast<uint32_t>(pathCount),
                             static_cast<uint32_t>(pointCount), 0};
  // Copied as bytes, so the block needs no particular alignment.
  std::memcpy(block16, words, sizeof(words));
}

// The request's numbers cannot simply be cast: ClipType has intersection as 0 and union as 1, the
// reverse of the order used here.
std::optional<cl::ClipType> ClipOperation(int32_t value) {
  switch (value) {
    case 0:
      return cl::ctUnion;
    case 1:
      return cl::ctIntersection;
    case 2:
      return cl::ctDifference;
    case 3:
      return cl::ctXor;
    default:
      return std::nullopt;
  }
}

// These numbers do match PolyFillType, so a range check and a cast are enough; -1 and 4 are both
// refused.
std::optional<cl::PolyFillType> FillRule(int32_t value) {
  if (value < cl::pftEvenOdd || value > cl::pftNegative) return std::nullopt;
  return static_cast<cl::PolyFillType>(value);
}

// Returns false when the request is not one the service understands.
bool RunClip(const ClipParams& params, float precision, uint8_t flag, std::vector<InputPath>& paths,
             ReturnedResult* result) {
  const auto operation = ClipOperation(params.operation);
  const auto subjectFill = FillRule(params.subjectFillRule);
  const auto clipFill = FillRule(params.clipFillRule);
  if (!operation || !subjectFill || !clipFill) return false;
  // Bit 0 of the flag keeps closed paths in the direction they were given; the other bits are not
  // read.
  const bool windingsAsGiven = (flag & 1) != 0;

  cl::Clipper clipper;
  clipper.StrictlySimple(params.strictlySimple != 0);
  clipper.ReverseSolution(params.reverseOrientation != 0);
  for (InputPath& input : paths) {
    const ClipPath& path = input.params.clip;
    // Checked here because the cast to PolyType in AddPath accepts any number.
    if (path.role != cl::ptSubject && path.role != cl::ptClip) return false;
    const bool closed = path.closed != 0;
    // The clipping library clips open paths only as subjects.
    if (!closed && path.role == cl::ptClip) return false;
    // Gives closed paths one common direction. Under the non-zero rule, two overlapping paths of
    // opposite direction would add up to 1 - 1 = 0 and leave a hole where they overlap. The path
    // is reversed in place, which is why `paths` is not const.
    if (closed && !windingsAsGiven && !cl::Orientation(input.path)) cl::ReversePath(input.path);
    // A path that encloses nothing is refused by the library; it adds nothing either.
    clipper.AddPath(input.path, static_cast<cl::PolyType>(path.role), closed);
  }
  // A tree is needed because the clipping library throws when open paths are present and the
  // solution is a plain list of paths.
  cl::PolyTree tree;
  if (!clipper.Execute(*operation, tree, *subjectFill, *clipFill)) return false;
  cl::Paths closedPaths, openPaths;
  cl::ClosedPathsFromPolyTree(tree, closedPaths);
  cl::OpenPathsFromPolyTree(tree, openPaths);
  // Closed paths come first, then open ones, which need only two points. Nothing in the result
  // marks where the open ones begin.
  AppendResultPaths(closedPaths, 3, false, precision, result);
  AppendResultPaths(openPaths, 2, false, precision, result);
  return true;
}

// Stream formatting keeps six significant digits where std::to_string keeps six decimals:
// 0.0000001 prints as 1e-07, not as 0.000000.
std::string TraceNumber(double value) {
  std::ostringstream out;
  out << value;
  return out.str();
}

}  // namespace

// Reads the paths, clips them and delivers the result, then reports through the status block. A
// request that ReadPaths or RunClip turns down keeps the initial status 1, and an exception gives
// 2.
void services::ClipExecute(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                           int32_t* resultPathCount, const void* points, int32_t pointCount,
                           const void* pathSizes, const void* pathParams, int32_t pathCount,
                           const ClipParams* params, float precision, uint8_t flag,
                           void* statusBlock) {
  ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
  ServiceStatus status = kStatusInvalidRequest;
  try {
    if (TraceActive()) {
      TraceHostCall("Clipper2D::Internal_Execute_Injected " + std::to_string(pointCount) + " " +
                    std::to_string(pathCount) + " " + TraceNumber(precision) + " " +
                    std::to_string(flag));
    }
    RecordRequest("Clipper2D", points, pointCount, pathSizes, pathParams, pathCount);
    auto paths = ReadPaths(points, pointCount, pathSizes, pathParams, pathCount, precision);
    auto result = std::make_unique<ReturnedResult>();
    if (paths && params != nullptr && RunClip(*params, precision, flag, *paths, result.get())) {
      DeliverResult(std::move(result), resultPoints, resultPointCount, resultSizes,
                    resultPathCount);
      // Set only after delivery, so an exception while the result is being stored is still
      // reported as a failure. An empty result also counts as done, with both counts 0.
      status = kStatusDone;
    }
  } catch (...) {
    ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
    status = kStatusFailed;
  }
  // The counts are read back from the outputs, so the block agrees with what the library was
  // handed.
  WriteStatusBlock(statusBlock, status, *resultPathCount, *resultPointCount);
}

// Takes the pair of addresses that the execute returned; two nulls, as from an empty result, are
// ignored.
void services::ClipCleanup(void* resultPoints, void* resultSizes) {
  try {
    TheStore().Release(resultPoints, resultSizes);
    TraceHostCall("Clipper2D::Internal_Execute_Cleanup");
  } catch (...) {
    // Nothing may be thrown into the library; the blocks are freed before the trace entry.
  }
}

// ---- ClipperOffset2D ------------------------------------------------------------------------

namespace {

// The join of the whole call arrives as a double and is compared exactly, so 0.5 and NaN are
// refused.
std::optional<cl::JoinType> CallJoin(double value) {
  if (value == 0.0) return cl::jtMiter;
  if (value == 1.0) return cl::jtSquare;
  if (value == 2.0) return cl::jtRound;
  return std::nullopt;
}

// Here 0 means "use the call's join" and the real joins are shifted up by one. With a call join of
// 2.0, a path value of 0 gives round and a path value of 2 gives square.
std::optional<cl::JoinType> PathJoin(int32_t value, cl::JoinType callJoin) {
  switch (value) {
    case 0:
      return callJoin;
    case 1:
      return cl::jtMiter;
    case 2:
      return cl::jtSquare;
    case 3:
      return cl::jtRound;
    default:
      return std::nullopt;
  }
}

struct OffsetRequest {
  // In input units; RunOffset scales it. A positive delta grows closed polygons and a negative one
  // shrinks them.
  double delta;
  double miterLimit;
  // Passed on unscaled, so it is measured in scaled integer units: at scale 1000, a value of 250
  // stands for 0.25 input units.
  double arcTolerance;
  double joinType;
  double scale;
  uint8_t flag;
};

bool RunOffset(const OffsetRequest& request, const std::vector<InputPath>& paths,
               ReturnedResult* result) {
  const auto callJoin = CallJoin(request.joinType);
  // At scale 1000 a delta of 0.5 becomes 500. The product is what gets tested, since two finite
  // factors can still overflow to infinity.
  const double delta = request.delta * request.scale;
  if (!callJoin || !std::isfinite(delta) || !std::isfinite(request.miterLimit) ||
      !std::isfinite(request.arcTolerance)) {
    return false;
  }
  cl::ClipperOffset offset(request.miterLimit, request.arcTolerance);
  for (const InputPath& input : paths) {
    const OffsetPath& path = input.params.offset;
    const auto join = PathJoin(path.join, *callJoin);
    // EndType runs without gaps from etClosedPolygon to etOpenRound, so this range check makes the
    // cast below valid.
    if (!join || path.endType < cl::etClosedPolygon || path.endType > cl::etOpenRound) {
      return false;
    }
    offset.AddPath(input.path, *join, static_cast<cl::EndType>(path.endType));
  }
  cl::Paths solution;
  offset.Execute(solution, delta);
  // Offsetting yields closed outlines even for open input paths, hence the minimum of three. Bit 0
  // of the flag reverses the output here, whereas in RunClip it concerns the input.
  AppendResultPaths(solution, 3, (request.flag & 1) != 0, request.scale, result);
  return true;
}

}  // namespace

// Follows the same steps as ClipExecute but has no status block: a refused request, a failure and
// an empty solution all look alike to the library, as zero points and null addresses.
void services::OffsetExecute(void** resultPoints, int32_t* resultPointCount, void** resultSizes,
                             int32_t* resultPathCount, const void* points, int32_t pointCount,
                             const void* pathSizes, const void* pathParams, int32_t pathCount,
                             double delta, double miterLimit, double arcTolerance, double joinType,
                             double scale, uint8_t flag) {
  ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
  try {
    if (TraceActive()) {
      TraceHostCall("ClipperOffset2D::Internal_Execute " + std::to_string(pointCount) + " " +
                    std::to_string(pathCount) + " " + TraceNumber(delta));
    }
    RecordRequest("ClipperOffset2D", points, pointCount, pathSizes, pathParams, pathCount);
    const OffsetRequest request{delta, miterLimit, arcTolerance, joinType, scale, flag};
    auto paths = ReadPaths(points, pointCount, pathSizes, pathParams, pathCount, scale);
    auto result = std::make_unique<ReturnedResult>();
    if (paths && RunOffset(request, *paths, result.get())) {
      DeliverResult(std::move(result), resultPoints, resultPointCount, resultSizes,
                    resultPathCount);
    }
  } catch (...) {
    ClearResult(resultPoints, resultPointCount, resultSizes, resultPathCount);
  }
}

// Uses the same store as ClipCleanup, so both services share the block counts and the handling of
// stray addresses.
void services::OffsetCleanup(void* resultPoints, void* resultSizes) {
  try {
    TheStore().Release(resultPoints, resultSizes);
    TraceHostCall("ClipperOffset2D::Internal_Execute_Cleanup");
  } catch (...) {
    // Nothing may be thrown into the library; the blocks are freed before the trace entry.
  }
}

// A snapshot over all threads and both services, taken under the store's lock.
PolygonBlockCounts CountPolygonBlocks() {
  return TheStore().Counts();
}

// Hands over the requests recorded on the calling thread and leaves its list empty, so each
// request is returned once.
std::vector<PolygonRequest> TakePolygonRequests() {
  return std::exchange(tRequests, {});
}

// Must run on the thread that made the execute calls, since results are matched by the thread id
// stored at delivery. Results of other threads stay live.
void ReclaimPolygonBlocksOfThisThread() {
  TheStore().ReleaseOwnedBy(std::this_thread::get_id());
}

}  // namespace outline2d::host
