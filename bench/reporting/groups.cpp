/*
 * Turns the benchmark results into the report's sections, one function for each group of
 * benchmarks. Most of them walk the distinct (case, size) pairs from Keys, look up the result of
 * each implementation with results.find and add one table row; the scaling tables go through fixed
 * lists of sizes instead. A result that is absent or failed becomes an empty optional in TimeOf or
 * CounterOf, and that emptiness travels through the arithmetic to the cell, so a partial run still
 * gives a full table. Cells are placed by position: their order in a row must follow the headers.
 */
#include "groups.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <utility>

namespace outline2d::bench::report {
namespace {

using Key = std::pair<std::string, long>;  // case, size

// The (case, size) pairs of a group in the order they ran.
std::vector<Key> Keys(const Results& results, const std::string& group) {
  std::vector<Key> keys;
  std::set<Key> seen;
  for (const Result& r : results.results) {
    // insert reports true only for a pair not seen before, so the results of several
    // implementations on the same input give one key, at the place of the first.
    if (r.group == group && seen.insert({r.caseName, r.size}).second) {
      keys.push_back({r.caseName, r.size});
    }
  }
  return keys;
}

// Takes the null pointer of a failed lookup as well, so callers can pass what results.find returns
// without a check. A value in the result therefore also proves that r is not null, which the
// callers use before they read r->cv.
std::optional<double> TimeOf(const Result* r) {
  if (r == nullptr || r->failed()) return std::nullopt;
  return r->seconds;
}

// A failed run yields nothing here even if it recorded the counter before it failed, so that no
// partial figure gets into a table.
std::optional<double> CounterOf(const Result* r, const std::string& name) {
  if (r == nullptr || r->failed()) return std::nullopt;
  return r->counter(name);
}

std::string TriangleCounts(const Result* ours, const Result* glu, const Result* cgal) {
  std::string text;
  for (const Result* r : {ours, glu, cgal}) {
    const auto t = CounterOf(r, "triangles");
    // A dash holds the place of a missing count, so the order stays readable: "120 / — / 118"
    // means that GLU has no figure.
    text += (text.empty() ? "" : " / ") + (t ? std::to_string(static_cast<long>(*t)) : "—");
  }
  return text;
}

// Why our fill has no time or no triangles, in the library's terms.
std::string FillNote(const Result* ours) {
  if (ours == nullptr) return "";
  const long e = ours->size;  // closed rings: one edge per vertex
  if (ours->failed()) {
    // Worked out in double, where the product cannot overflow. The limit falls between E = 23170,
    // with 46340 * 46341 = 2147441940, and E = 23171, with 46342 * 46343 = 2147627306.
    const bool poolTooLong = 2.0 * e * (2.0 * e + 1) > 2147483647.0;
    return "fails: " + ours->error +
           (poolTooLong ? " (the chain pools' length 2E(2E + 1) passes 2^31 - 1)" : "");
  }
  std::string note;
  // The label is matched by its wording, so these phrases must stay the same as those the
  // benchmark writes. Both notes can apply to one result and are then joined by a semicolon.
  if (ours->label.find("empty fill") != std::string::npos) {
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
  // One point has no slope. The values must be above zero, since their logarithms are taken.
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
  // Zero when all the points have the same n, so no line can be fitted.
  if (d == 0) return std::nullopt;
  // For the points (10, 1) and (100, 100) the natural logs give (2 * 21.21 - 6.91 * 4.61) / 5.30,
  // which is 2: the value grows with the square of n.
  return (count * sxy - sx * sy) / d;
}

Cell Percent(std::optional<double> fraction) {
  // A fraction of 0.25 becomes 25, shown without decimals; a missing fraction stays missing.
  return Number(fraction ? std::optional(100 * *fraction) : std::nullopt, 0);
}

}  // namespace

// Fills both tables in one walk over the keys, so that row i of the time table and row i of the
// memory table are about the same input.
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
    // Kept in a variable because the cv cell tests it first: only when it has a value may `ours`
    // be dereferenced. A single repetition has no spread, so its cv is left out.
    const auto oursTime = TimeOf(ours);
    time.table.rows.push_back(
        {Text(caseName), Text(std::to_string(n)), Duration(oursTime), Duration(TimeOf(glu)),
         Duration(TimeOf(cgal)), Ratio(Quotient(oursTime, TimeOf(glu))),
         Ratio(Quotient(oursTime, TimeOf(cgal))),
         oursTime && ours->repetitions > 1 ? Number(100 * ours->cv, 1) : Missing(),
         Text(TriangleCounts(ours, glu, cgal)), Text(FillNote(ours))});
    // The ratios are built on the heap peak, the counter read for all three implementations; the
    // host allocator's peak is read for ours alone.
    const auto oursHeap = CounterOf(ours, "heap_peak_bytes");
    memory.table.rows.push_back({Text(caseName), Text(std::to_string(n)),
                                 Bytes(CounterOf(ours, "host_peak_bytes")), Bytes(oursHeap),
                                 Bytes(CounterOf(glu, "heap_peak_bytes")),
                                 Bytes(CounterOf(cgal, "heap_peak_bytes")),
                                 Ratio(Quotient(oursHeap, CounterOf(glu, "heap_peak_bytes"))),
                                 Ratio(Quotient(oursHeap, CounterOf(cgal, "heap_peak_bytes")))});
  }
  // Replaces the header "ours cv" by its position. A column added before it moves the index.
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
  // Sets the step columns and the rows together: 5 sizes give 4 steps. The largest size is also
  // written out as 4096 in the lookup below and in two headers, so they change together.
  static const long kSizes[] = {16, 64, 256, 1024, 4096};
  s.table.headers = {"input", "implementation"};
  for (size_t i = 0; i + 1 < std::size(kSizes); ++i) {
    s.table.headers.push_back("time " + std::to_string(kSizes[i]) + "→" +
                              std::to_string(kSizes[i + 1]));
  }
  s.table.headers.insert(s.table.headers.end(),
                         {"time fit n≥256", "memory fit n≥256", "time at 4096", "memory at 4096"});
  // The rows are fixed rather than taken from Keys: a kind or implementation that did not run
  // still gets its row, with missing cells.
  for (const char* kind : {"convex", "star", "holes"}) {
    for (const char* impl : {"ours", "glu", "cgal"}) {
      // Memory growth is judged by a different counter for ours than for the peers, so the rows
      // compare in their exponents rather than in their bytes.
      const std::string memoryCounter =
          std::string(impl) == "ours" ? "host_peak_bytes" : "heap_peak_bytes";
      std::vector<Cell> row{Text(kind), Text(impl)};
      std::vector<std::pair<double, double>> timeFit, memoryFit;
      for (size_t i = 0; i < std::size(kSizes); ++i) {
        const Result* r = results.find("fill", kind, kSizes[i], impl);
        const auto t = TimeOf(r);
        const auto m = CounterOf(r, memoryCounter);
        // The small sizes are left out of the fit, which leaves 256, 1024 and 4096. Time and
        // memory are collected separately, as one may be present without the other.
        if (kSizes[i] >= 256 && t) timeFit.push_back({double(kSizes[i]), *t});
        if (kSizes[i] >= 256 && m) memoryFit.push_back({double(kSizes[i]), *m});
        // Must stay after the two fits: the last size still counts there but has no next size to
        // form a step with.
        if (i + 1 == std::size(kSizes)) break;
        const auto next = TimeOf(results.find("fill", kind, kSizes[i + 1], impl));
        // If the time rises from 1 ms at 1024 to 16 ms at 4096, the cell shows log 16 / log 4 =
        // 2.00.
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
    // The copy is stored under the same routine name and size as our result, so the two are paired
    // by the key alone.
    const Result* copy = results.find("quad", routine, e, "memcpy");
    const auto oursRate = CounterOf(ours, "bytes_per_second");
    const auto copyRate = CounterOf(copy, "bytes_per_second");
    // The byte count is recovered from rate times time: 2e9 bytes per second over 0.001 s are 2e6
    // bytes. Both figures must be there.
    const auto bytes =
        oursRate && TimeOf(ours) ? std::optional(*oursRate * *TimeOf(ours)) : std::nullopt;
    // A failed run shows its error in the time column; its other figures are empty because the
    // lookups above gave nothing.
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
  // The group has results of ours only, as far as this table reads it, so a row needs one lookup
  // and no ratio.
  for (const auto& [routine, e] : Keys(results, "edges")) {
    const Result* ours = results.find("edges", routine, e, "ours");
    const auto t = TimeOf(ours);
    // The time per edge is the time of the call in nanoseconds divided by E: 0.002 s for 1000000
    // edges gives 2.00.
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
    // The replayed services are stored as an implementation of their own under the same case and
    // size, which is what lets the share be formed row by row.
    const Result* services = results.find("contract", caseName, size, "services");
    // The case name holds the routine and the input, parted by the first dot: "A.b.c" gives "A"
    // and "b.c". Without a dot, npos + 1 wraps to 0 and both columns show the whole name.
    const size_t dot = caseName.find('.');
    s.table.rows.push_back(
        {Text(caseName.substr(0, dot)), Text(caseName.substr(dot + 1)), Text(std::to_string(size)),
         ours && ours->failed() ? Text("fails: " + ours->error) : Duration(TimeOf(ours)),
         Duration(TimeOf(services)), Percent(Quotient(TimeOf(services), TimeOf(ours))),
         Bytes(CounterOf(ours, "host_peak_bytes")), Bytes(CounterOf(ours, "heap_peak_bytes"))});
  }
  return s;
}

namespace {

// The parts of one whole-pipeline run, by counter: the stages RunPipeline reports (named as
// the benchmark names their counters), the reading and writing around it, and RunPipeline's
// work outside its stages.
struct RunPart {
  const char* counter;
  const char* name;
  // Decides under which heading the overhead table lists the part; SlowestPart ignores it.
  bool library;
};
// The order here is the order of the rows within each heading. A counter name must match the
// recorded one exactly, because a part whose counter is not found is silently left out of the
// table and of the search for the slowest part.
constexpr RunPart kRunParts[] = {
    {"read_s", "read the file", false},
    {"repair_s", "repair (crossings, near points)", false},
    {"resolve_s", "resolve (fill rules, strokes)", false},
    {"clean_s", "clean (even-odd union)", false},
    {"split_into_calls_s", "split into calls", false},
    {"unstaged_s", "RunPipeline outside its stages (crossing check, layouts, copies)", false},
    {"write_s", "write the .glb", false},
    {"LineListToEdges_s", "LineListToEdges", true},
    {"TriangleListToEdges_s", "TriangleListToEdges", true},
    {"ShrinkOutlines_s", "ShrinkOutlines", true},
    {"FlipOutlineWinding_s", "FlipOutlineWinding", true},
    {"ScanVertexSharing_s", "ScanVertexSharing", true},
    {"edge_quad_mesh_s", "edge-quad mesh", true},
    {"FillInterior_s", "FillInterior", true},
    {"MeasureBounds_s", "MeasureBounds", true},
};

// In rising order, which PipelineScalingSection needs to find the largest finished run. The list
// sets the time columns, the heap columns and the sizes a verdict asks for.
constexpr long kPipelineSizes[] = {1000, 10000, 100000, 1000000};
// The limit is also written by hand in the section's text and in a column header, so a new value
// has to go there too.
constexpr double kPipelineFitTarget = 1.15;

std::string PowerOfTen(long n) {
  int exponent = 0;
  // Counts the trailing zeros; the loop below builds the power again to see whether anything else
  // was in n. 1000 gives "10^3", while 2500 has two zeros, 100 is not 2500, and the plain number
  // is returned.
  for (long v = n; v >= 10 && v % 10 == 0; v /= 10) ++exponent;
  long check = 1;
  for (int i = 0; i < exponent; ++i) check *= 10;
  return check == n ? "10^" + std::to_string(exponent) : std::to_string(n);
}

bool OverBudget(const Result* r) {
  // rfind from position 0 can match only at the very start, so this is a prefix test. An
  // over-budget run is known by this wording alone.
  return r != nullptr && r->failed() && r->error.rfind("over budget", 0) == 0;
}

// The part of a run that took longest, with its share of the whole run.
std::string SlowestPart(const Result& r) {
  const RunPart* slowest = nullptr;
  double longest = 0;
  for (const RunPart& part : kRunParts) {
    const auto t = r.counter(part.counter);
    // Strictly greater, so the part listed first wins a tie and a part that took no time is never
    // named.
    if (t && *t > longest) {
      longest = *t;
      slowest = &part;
    }
  }
  // Covers a run without any known part, and keeps the share from being divided by zero.
  if (slowest == nullptr || r.seconds <= 0) return "";
  char share[32];
  // A part of 0.6 s in a run of 1.5 s adds " (40 %)".
  std::snprintf(share, sizeof share, " (%.0f %%)", 100 * longest / r.seconds);
  return std::string(slowest->name) + " " + Duration(longest).text + share;
}

std::string Budget(const Results& results) {
  const auto found = results.context.find("pipeline_budget_s");
  // Results without this entry in their context still get a readable sentence, only without the
  // number.
  if (found == results.context.end()) return "the budget";
  char text[64];
  // %g drops needless zeros, so "60.0" is shown as "60 s".
  std::snprintf(text, sizeof text, "%g s", std::atof(found->second.c_str()));
  return text;
}

}  // namespace

Section PipelineScalingSection(const Results& results) {
  Section s{"Whole pipeline: scaling on large outlines",
            "pipeline_scaling",
            "The tool's whole run as `outline2d mesh IN.json -o OUT.glb` does it: read the file, "
            "RunPipeline with the tool's defaults (repair on), write the .glb; each run in a "
            "process started afresh (outline2d_pipeline_run, symbols bound at start) that times "
            "itself and meters its own heap. Families: a noisy "
            "circle (one ring, radius 1000 (1 + 0.01 sin 97θ)); a square with up to 10^4 "
            "circular holes of at least 8 points; a GeoJSON FeatureCollection of up to 10^4 "
            "squares touching along their edges, subdivided to the point count; an alternating "
            "star (radii 1000 and 500). Time: median over the repetitions (one run from 10^5 "
            "points). Heap: peak of live heap blocks during the run. Fit: least-squares slope "
            "of log time over log points over the sizes that ran (target: at most 1.15 from "
            "10^3 to 10^6, judged only when all four ran). A run past the budget of one run (" +
                Budget(results) +
                ") is stopped and shows as over budget, and larger sizes of its family are "
                "then not started.",
            {}};
  s.table.headers = {"input"};
  // All time columns come before all heap columns, which is why the rows below gather their heap
  // cells apart and append them after the loop.
  for (long n : kPipelineSizes) s.table.headers.push_back("time " + PowerOfTen(n));
  for (long n : kPipelineSizes) s.table.headers.push_back("heap " + PowerOfTen(n));
  s.table.headers.insert(s.table.headers.end(), {"time fit", "fitted sizes", "target ≤ 1.15",
                                                 "slowest part, largest run", "note"});
  std::vector<std::string> families;
  for (const auto& [caseName, n] : Keys(results, "pipeline")) {
    // Keys has one entry for each size, so a family comes up several times; it is kept once, in
    // the order of first appearance.
    if (std::find(families.begin(), families.end(), caseName) == families.end()) {
      families.push_back(caseName);
    }
  }
  for (const std::string& family : families) {
    std::vector<Cell> row{Text(family)};
    std::vector<Cell> heaps;
    std::vector<std::pair<double, double>> fit;
    // Each size ends up in exactly one of the first three lists: it ran, it has no result, or its
    // run failed. The verdict is made from them.
    std::vector<std::string> fitted, absent, unfinished, notes;
    const Result* largest = nullptr;
    for (long n : kPipelineSizes) {
      const Result* r = results.find("pipeline", family, n, "ours");
      const auto t = TimeOf(r);
      if (t) {
        row.push_back(Duration(t));
        // The fit uses the point count the run itself reported and falls back on the nominal size
        // if that counter is missing.
        fit.push_back({CounterOf(r, "points").value_or(double(n)), *t});
        fitted.push_back(PowerOfTen(n));
        // The sizes rise, so the last assignment leaves the largest run that finished.
        largest = r;
      } else {
        // No result at all leaves the cell missing, while a failed run says so in words and puts
        // its error into the note.
        row.push_back(r == nullptr ? Missing() : Text(OverBudget(r) ? "over budget" : "fails"));
        (r == nullptr ? absent : unfinished).push_back(PowerOfTen(n));
        if (r != nullptr) notes.push_back(PowerOfTen(n) + ": " + r->error);
      }
      // Runs for every size, finished or not, so that the heap cells stay under their headers.
      heaps.push_back(Bytes(CounterOf(r, "heap_peak_bytes")));
    }
    row.insert(row.end(), heaps.begin(), heaps.end());
    const auto sizes = [](const std::vector<std::string>& list) {
      std::string text;
      for (const std::string& size : list) text += (text.empty() ? "" : ", ") + size;
      return text;
    };
    const auto slope = Exponent(fit);
    row.push_back(Number(slope, 2));
    // With fewer than two finished sizes there is no slope, so no sizes are claimed for it.
    row.push_back(Text(fit.size() >= 2 ? sizes(fitted) : ""));
    std::string verdict;
    // A slope over fewer sizes is still shown in its column but not held against the target.
    if (absent.empty() && unfinished.empty() && slope) {
      verdict = *slope <= kPipelineFitTarget ? "met" : "not met";
    } else {
      // With 10^6 stopped and 10^5 absent this reads "not judged: 10^6 did not finish; 10^5 not in
      // this run". If sizes are only absent, the first half and the semicolon drop out.
      verdict = "not judged: " + sizes(unfinished) + (unfinished.empty() ? "" : " did not finish");
      if (!absent.empty()) {
        verdict += (unfinished.empty() ? "" : "; ") + sizes(absent) + " not in this run";
      }
    }
    row.push_back(Text(verdict));
    // Empty if no size of the family finished, as there is then no run to name a part of.
    row.push_back(
        Text(largest ? "at " + PowerOfTen(largest->size) + ": " + SlowestPart(*largest) : ""));
    std::string note;
    for (const std::string& n : notes) note += (note.empty() ? "" : "; ") + n;
    row.push_back(Text(note));
    s.table.rows.push_back(std::move(row));
  }
  return s;
}

Section PipelineOverheadSection(const Results& results) {
  Section s{"Whole pipeline: the library's calls against the pipeline's own work",
            "pipeline_overhead",
            "The countries of the 1:110m world map (GeoJSON) through the tool's whole run as "
            "above. Library calls: the stages of RunPipeline that call the library through the "
            "host (as the pipeline times them, with the copies into and out of the host's "
            "arrays); own work: the whole run less those (target: own work at most the library "
            "calls). Each figure is the median over the repetitions, each repetition one run "
            "that measured all of them.",
            {}};
  s.table.headers = {"measure", "part of", "value", "% of the whole run", "note"};
  const Result* r = nullptr;
  for (const Result& candidate : results.results) {
    // The loop goes on after a match, so the last such result is the one reported.
    if (candidate.group == "overhead" && candidate.caseName == "countries") r = &candidate;
  }
  // Without a result the section keeps its headers and has no rows.
  if (r == nullptr) return s;
  // A failed run has no figures to break down, so one row with the error stands for the whole
  // table.
  if (r->failed()) {
    s.table.rows.push_back({Text("whole run"), Text(""),
                            Text(OverBudget(r) ? "over budget" : "fails"), Missing(),
                            Text(r->error)});
    return s;
  }
  const double total = r->seconds;
  // Share of the whole run; an empty time is passed on as empty.
  const auto share = [total](std::optional<double> t) {
    return Percent(Quotient(t, std::optional(total)));
  };
  s.table.rows.push_back(
      {Text("points read"), Text(""), Number(CounterOf(r, "points"), 0), Missing(), Text("")});
  s.table.rows.push_back({Text("whole run: read, RunPipeline, write"), Text(""), Duration(total),
                          share(total), Text("")});
  // Two passes over the same list put the pipeline's own parts first and the library's stages
  // after them.
  for (bool library : {false, true}) {
    for (const RunPart& part : kRunParts) {
      if (part.library != library) continue;
      const auto t = CounterOf(r, part.counter);
      // A part that was not recorded gets no row, rather than a row without a figure.
      if (!t) continue;
      s.table.rows.push_back({Text(part.name), Text(library ? "library calls" : "own work"),
                              Duration(t), share(t), Text("")});
    }
  }
  // Both sums are read as recorded instead of being added up from the rows above. Medians are
  // taken figure by figure, so the parts need not add up to them exactly.
  const auto library = CounterOf(r, "library_s");
  const auto own = CounterOf(r, "own_s");
  s.table.rows.push_back(
      {Text("library calls"), Text(""), Duration(library), share(library), Text("")});
  s.table.rows.push_back({Text("own work: the whole run less the library calls"), Text(""),
                          Duration(own), share(own), Text("")});
  const auto ratio = Quotient(own, library);
  // With 0.3 s of own work against 0.4 s of library calls the ratio is 0.75 and the target is met;
  // exactly 1 still meets it. Without a ratio the note stays empty.
  s.table.rows.push_back(
      {Text("own work ÷ library calls"), Text(""), Ratio(ratio), Missing(),
       Text(ratio ? std::string("target ≤ 1: ") + (*ratio <= 1 ? "met" : "not met") : "")});
  // From here on the rows are counts and bytes, which have no share of the run's time.
  s.table.rows.push_back({Text("repaired rings"), Text(""),
                          Number(CounterOf(r, "repaired_rings"), 0), Missing(), Text("")});
  s.table.rows.push_back({Text("features they belong to"), Text(""),
                          Number(CounterOf(r, "repaired_regions"), 0), Missing(), Text("")});
  s.table.rows.push_back({Text("FillInterior calls"), Text(""), Number(CounterOf(r, "calls"), 0),
                          Missing(), Text("")});
  s.table.rows.push_back(
      {Text("peak heap"), Text(""), Bytes(CounterOf(r, "heap_peak_bytes")), Missing(), Text("")});
  return s;
}

}  // namespace outline2d::bench::report
