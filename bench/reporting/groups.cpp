/*
 * Turns the parsed benchmark results into the report's tables, one builder per group of
 * benchmarks. A builder lists the distinct case and size pairs of its group, looks up the result
 * of each implementation for that pair, and makes one row of cells from them; the scaling table
 * instead walks a fixed list of sizes. A result that is absent or failed travels as an empty
 * optional through the ratios and formatting, so one lost benchmark blanks its cells and not the
 * whole row. The cells of a row must stay in the order of the table's headers, since nothing ties
 * them together but position.
 */
#include "groups.h"

#include <cmath>
#include <set>
#include <utility>

namespace outline2d::bench::report {
namespace {

using Key = std::pair<std::string, long>;  // case, size

// The (case, size) pairs of a group in the order they ran.
std::vector<Key> Keys(const Results& results, const std::string& group) {
  // The vector keeps the order of the run and the set only spots repeats: ours, glu and cgal of
  // one case and size give a single key, hence a single row.
  std::vector<Key> keys;
  std::set<Key> seen;
  for (const Result& r : results.results) {
    if (r.group == group && seen.insert({r.caseName, r.size}).second) {
      keys.push_back({r.caseName, r.size});
    }
  }
  return keys;
}

// Absent and failed results both come back empty, so callers can pass on what find returned
// without a check. A value here also proves that the pointer is not null.
std::optional<double> TimeOf(const Result* r) {
  if (r == nullptr || r->failed()) return std::nullopt;
  return r->seconds;
}

std::optional<double> CounterOf(const Result* r, const std::string& name) {
  if (r == nullptr || r->failed()) return std::nullopt;
  return r->counter(name);
}

// Gives text such as 120 / 120 / —, with the dash for an implementation that has no count, so the
// three positions keep their meaning.
std::string TriangleCounts(const Result* ours, const Result* glu, const Result* cgal) {
  std::string text;
  for (const Result* r : {ours, glu, cgal}) {
    const auto t = CounterOf(r, "triangles");
    text += (text.empty() ? "" : " / ") + (t ? std::to_string(static_cast<long>(*t)) : "—");
  }
  return text;
}

// Why our fill has no time or no triangles, in the library's terms.
std::string FillNote(const Result* ours) {
  if (ours == nullptr) return "";
  const long e = ours->size;  // closed rings: one edge per vertex
  if (ours->failed()) {
    // Computed in double, as the product would overflow 32-bit integers. E = 23170 gives
    // 2147441940 and still fits; E = 23171 gives 2147627306 and does not.
    const bool poolTooLong = 2.0 * e * (2.0 * e + 1) > 2147483647.0;
    return "fails: " + ours->error +
           (poolTooLong ? " (the chain pools' length 2E(2E + 1) passes 2^31 - 1)" : "");
  }
  std::string note;
  if (ours->label.find("empty fill") != std::string::npos) {
    // The label only says that the fill was empty; the reason is told from the size. 65535 edges
    // still count as an unfinished phase, 65536 as a refusal.
    note = e > 65535 ? "refused: more than 65535 edges, empty fill"
                     : "empty fill: a tessellation phase could not finish";
  }
  if (ours->label.find("outline vertices only") != std::string::npos) {
    note += std::string(note.empty() ? "" : "; ") +
            "mesh: outline vertices only (edge-quad routines not built yet)";
  }
  return note;
}

// Least-squares slope of log(value) over log(n): value grows about as n^slope.
std::optional<double> Exponent(const std::vector<std::pair<double, double>>& points) {
  // A slope needs two points. The values must be above zero, since their logarithm is taken.
  if (points.size() < 2) return std::nullopt;
  double sx = 0, sy = 0, sxx = 0, sxy = 0;
  for (const auto& [n, value] : points) {
    const double x = std::log(n), y = std::log(value);
    sx += x;
    sy += y;
    sxx += x * x;
    sxy += x * y;
  }
  const double count = static_cast<double>(points.size());
  const double d = count * sxx - sx * sx;
  // The divisor is zero when all sizes are equal, and then there is no slope. Otherwise times of
  // 1, 4 and 16 ms at n = 256, 1024 and 4096 give 1, and times of 1, 16 and 256 ms give 2.
  if (d == 0) return std::nullopt;
  return (count * sxy - sx * sy) / d;
}

Cell Percent(std::optional<double> fraction) {
  // A fraction of 0.42 is shown as 42; an empty one stays empty.
  return Number(fraction ? std::optional(100 * *fraction) : std::nullopt, 0);
}

}  // namespace

// Fills two tables in one pass over the same keys, so their rows match line by line.
std::vector<Section> FillSections(const Results& results) {
  Section time{"Fill: time per call",
               "fill_time",
               "FillInterior (mesh built beforehand, outside the timing; result arrays disposed "
               "inside it) beside the GLU tessellator (odd winding rule) and CGAL's constrained "
               "Delaunay triangulation with even-odd marking, on the same outlines. Median time "
               "per call over the repetitions; ratios are our time divided by the peer's "
               "(above 1: ours is slower). cv: coefficient of variation of our time over the "
               "repetitions. Triangles: ours / GLU / CGAL; they differ where a library reads "
               "touching or overlapping rings differently.",
               {}};
  time.table.headers = {"input",      "n",           "ours",    "GLU",       "CGAL",
                        "ours ÷ GLU", "ours ÷ CGAL", "ours cv", "triangles", "note"};
  Section memory{"Fill: memory of one call",
                 "fill_memory",
                 "Host allocator: the peak of what our library asked of the host's allocator "
                 "during one call. Heap: the peak of live heap blocks in the whole process "
                 "during one call (malloc family replaced by a counting one; sizes as "
                 "malloc_usable_size gives them; our heap figure includes the host's own "
                 "bookkeeping). Ratios: our heap peak divided by the peer's.",
                 {}};
  memory.table.headers = {"input",     "n",          "ours: host allocator", "ours: heap",
                          "GLU: heap", "CGAL: heap", "ours ÷ GLU",           "ours ÷ CGAL"};
  for (const auto& [caseName, n] : Keys(results, "fill")) {
    const Result* ours = results.find("fill", caseName, n, "ours");
    const Result* glu = results.find("fill", caseName, n, "glu");
    const Result* cgal = results.find("fill", caseName, n, "cgal");
    const auto oursTime = TimeOf(ours);
    // oursTime holds a value only if ours is not null, which makes the dereference for cv valid.
    // With a single repetition there is no spread to show, so the cell is left missing.
    time.table.rows.push_back(
        {Text(caseName), Text(std::to_string(n)), Duration(oursTime), Duration(TimeOf(glu)),
         Duration(TimeOf(cgal)), Ratio(Quotient(oursTime, TimeOf(glu))),
         Ratio(Quotient(oursTime, TimeOf(cgal))),
         oursTime && ours->repetitions > 1 ? Number(100 * ours->cv, 1) : Missing(),
         Text(TriangleCounts(ours, glu, cgal)), Text(FillNote(ours))});
    // The ratios to the peers use this heap figure, the one counted the same way for all three,
    // and not the host allocator's.
    const auto oursHeap = CounterOf(ours, "heap_peak_bytes");
    memory.table.rows.push_back({Text(caseName), Text(std::to_string(n)),
                                 Bytes(CounterOf(ours, "host_peak_bytes")), Bytes(oursHeap),
                                 Bytes(CounterOf(glu, "heap_peak_bytes")),
                                 Bytes(CounterOf(cgal, "heap_peak_bytes")),
                                 Ratio(Quotient(oursHeap, CounterOf(glu, "heap_peak_bytes"))),
                                 Ratio(Quotient(oursHeap, CounterOf(cgal, "heap_peak_bytes")))});
  }
  // Index 7 is the cv column, whose cells hold 100 * cv. The index must change if a column is
  // added or moved before it.
  time.table.headers[7] = "ours cv %";
  return {time, memory};
}

Section ScalingSection(const Results& results) {
  Section s{"Scaling of the fill with n",
            "scaling",
            "Growth exponents of the fill on the generated outlines: between successive sizes, "
            "log(t2 / t1) / log(n2 / n1), and a least-squares fit of log t over log n for "
            "n >= 256 (1: linear, 2: quadratic). Memory: the same fit for the peak of our host "
            "allocator use and the peers' heap peak.",
            {}};
  // Ascending, and the last entry must stay 4096 to agree with the headers and the lookup of the
  // largest size below. A size without a result leaves its cells missing.
  static const long kSizes[] = {16, 64, 256, 1024, 4096};
  s.table.headers = {"input", "implementation"};
  // Five sizes make four steps, so each row has 2 + 4 + 4 cells.
  for (size_t i = 0; i + 1 < std::size(kSizes); ++i) {
    s.table.headers.push_back("time " + std::to_string(kSizes[i]) + "→" +
                              std::to_string(kSizes[i + 1]));
  }
  s.table.headers.insert(s.table.headers.end(),
                         {"time fit n≥256", "memory fit n≥256", "time at 4096", "memory at 4096"});
  for (const char* kind : {"convex", "star", "holes"}) {
    for (const char* impl : {"ours", "glu", "cgal"}) {
      // Our memory is read from the host allocator's counter and the peers' from the heap counter,
      // so these figures are for growth and not for comparing the implementations directly.
      const std::string memoryCounter =
          std::string(impl) == "ours" ? "host_peak_bytes" : "heap_peak_bytes";
      std::vector<Cell> row{Text(kind), Text(impl)};
      std::vector<std::pair<double, double>> timeFit, memoryFit;
      for (size_t i = 0; i < std::size(kSizes); ++i) {
        const Result* r = results.find("fill", kind, kSizes[i], impl);
        const auto t = TimeOf(r);
        const auto m = CounterOf(r, memoryCounter);
        // Only 256, 1024 and 4096 enter the fit, so fixed costs that dominate small inputs do not
        // flatten the slope.
        if (kSizes[i] >= 256 && t) timeFit.push_back({double(kSizes[i]), *t});
        if (kSizes[i] >= 256 && m) memoryFit.push_back({double(kSizes[i]), *m});
        // Leaves after the last size has joined the fits but before kSizes[i + 1] would read past
        // the end.
        if (i + 1 == std::size(kSizes)) break;
        const auto next = TimeOf(results.find("fill", kind, kSizes[i + 1], impl));
        // From 1 ms at 256 to 16 ms at 1024 gives log 16 / log 4 = 2, quadratic growth.
        row.push_back(
            t && next
                ? Number(std::log(*next / *t) / std::log(double(kSizes[i + 1]) / kSizes[i]), 2)
                : Missing());
      }
      const Result* largest = results.find("fill", kind, 4096, impl);
      row.push_back(Number(Exponent(timeFit), 2));
      row.push_back(Number(Exponent(memoryFit), 2));
      row.push_back(Duration(TimeOf(largest)));
      row.push_back(Bytes(CounterOf(largest, memoryCounter)));
      s.table.rows.push_back(std::move(row));
    }
  }
  return s;
}

Section QuadMeshSection(const Results& results) {
  Section s{"Edge-quad mesh: output bandwidth",
            "quad_mesh",
            "Each routine on E edges in closed rings of 64 (V = E vertices), into output arrays "
            "allocated beforehand. Output bytes: PairEdgeEndpoints 8(V + 4E), "
            "BuildQuadVertices 28(V + 4E), BuildQuadIndices 36E. memcpy: a plain copy of the "
            "same number of bytes between two buffers, in the same run. Ratio: our output "
            "bytes per second divided by memcpy's (1: as fast as the copy).",
            {}};
  s.table.headers = {"routine",   "E",           "time",          "output bytes",
                     "ours GB/s", "memcpy GB/s", "ours ÷ memcpy", "cv %"};
  for (const auto& [routine, e] : Keys(results, "quad")) {
    const Result* ours = results.find("quad", routine, e, "ours");
    const Result* copy = results.find("quad", routine, e, "memcpy");
    const auto oursRate = CounterOf(ours, "bytes_per_second");
    const auto copyRate = CounterOf(copy, "bytes_per_second");
    // The bytes of one call are worked back from rate and time: 2e9 bytes per second over 20 µs
    // are 40000 bytes.
    const auto bytes =
        oursRate && TimeOf(ours) ? std::optional(*oursRate * *TimeOf(ours)) : std::nullopt;
    // A failed run shows its error in the time column, while its other measured cells stay
    // missing. GB here means 1e9 bytes.
    s.table.rows.push_back(
        {Text(routine), Text(std::to_string(e)),
         ours && ours->failed() ? Text("fails: " + ours->error) : Duration(TimeOf(ours)),
         Bytes(bytes), Number(Quotient(oursRate, 1e9), 2), Number(Quotient(copyRate, 1e9), 2),
         Ratio(Quotient(oursRate, copyRate)),
         TimeOf(ours) && ours->repetitions > 1 ? Number(100 * ours->cv, 1) : Missing()});
  }
  return s;
}

Section EdgeModelSection(const Results& results) {
  Section s{"Edge model: time per edge",
            "edge_model",
            "Each routine on E edges in closed rings of 64. LineListToEdges and "
            "ScanVertexSharing create their results, which are disposed inside the timing; "
            "FlipOutlineWinding works in place. Host allocator: peak of what the routine asked "
            "of the host's allocator in one call.",
            {}};
  s.table.headers = {"routine", "E", "time", "ns per edge", "host allocator", "cv %"};
  for (const auto& [routine, e] : Keys(results, "edges")) {
    const Result* ours = results.find("edges", routine, e, "ours");
    const auto t = TimeOf(ours);
    // The time per edge is in nanoseconds: 131.072 µs over 65536 edges gives 2. There is no peer
    // in this group, so no ratio.
    s.table.rows.push_back({Text(routine), Text(std::to_string(e)),
                            ours && ours->failed() ? Text("fails: " + ours->error) : Duration(t),
                            Number(t ? std::optional(*t * 1e9 / double(e)) : std::nullopt, 2),
                            Bytes(CounterOf(ours, "host_peak_bytes")),
                            t && ours->repetitions > 1 ? Number(100 * ours->cv, 1) : Missing()});
  }
  return s;
}

Section ContractionSection(const Results& results) {
  Section s{"Contraction: time per call and the host's polygon services",
            "contraction",
            "ShrinkOutlines (amount: 1% of the smaller side of the bounds) on real-world outlines "
            "(size: vertices) and TriangleListToEdges on their GLU triangulations (size: "
            "triangles). Services alone: the same clip and offset requests the routine makes, "
            "sent straight to the host's services with the same values and result copies; "
            "share: that time divided by the routine's time.",
            {}};
  s.table.headers = {"routine",          "input",          "size", "time", "services alone",
                     "services share %", "host allocator", "heap"};
  for (const auto& [caseName, size] : Keys(results, "contract")) {
    const Result* ours = results.find("contract", caseName, size, "ours");
    const Result* services = results.find("contract", caseName, size, "services");
    // Case names read routine.input and are split at the first dot. Without a dot, npos + 1 wraps
    // to 0 and both columns show the whole name.
    const size_t dot = caseName.find('.');
    s.table.rows.push_back(
        {Text(caseName.substr(0, dot)), Text(caseName.substr(dot + 1)), Text(std::to_string(size)),
         ours && ours->failed() ? Text("fails: " + ours->error) : Duration(TimeOf(ours)),
         Duration(TimeOf(services)), Percent(Quotient(TimeOf(services), TimeOf(ours))),
         Bytes(CounterOf(ours, "host_peak_bytes")), Bytes(CounterOf(ours, "heap_peak_bytes"))});
  }
  return s;
}

}  // namespace outline2d::bench::report
