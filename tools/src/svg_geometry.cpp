/*
 * Turns SVG attribute text and basic shapes into path commands in absolute coordinates, and those
 * commands into polylines or a bounding box in output coordinates. The number list, transform and
 * path parsers all read their text through Scanner. A command carries its end point in `to`,
 * closes included, and the later steps depend on that: a command starts where the one before it
 * ended. Arcs are kept in centre form, so sampling them needs none of SVG's flags. Flattening
 * draws on a point budget that the caller owns, and dashing works on subpaths rather than
 * commands.
 */
#include "svg_geometry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace outline2d::tool::svg {

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// Walks SVG number syntax: signs, decimals, exponents, and numbers that run together ("1.5.5",
// "10-5") the way SVG allows.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  void skipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // White space with at most one comma in it.
  void skipSeparator() {
    skipSpace();
    // A second comma is left in place, so "1,,2" fails when the next number is read.
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      skipSpace();
    }
  }
  bool atEnd() {
    skipSpace();
    return pos_ >= text_.size();
  }
  // The '\0' given at the end is no digit, letter or bracket, so loops that test peek() before
  // take() stop there; take() itself checks nothing.
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char take() { return text_[pos_++]; }
  size_t position() const { return pos_; }

  bool startsNumber() const {
    const char c = peek();
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
  }

  // Finds the extent of the number by hand and lets from_chars convert just that span. On failure,
  // which includes a value outside double's range, the position stays at the number's first
  // character, so that error texts point at it.
  std::optional<double> number() {
    skipSpace();
    size_t start = pos_;
    // from_chars accepts no leading '+', so it is stepped over here.
    if (start < text_.size() && text_[start] == '+') ++start;
    size_t end = start;
    if (end < text_.size() && text_[end] == '-') ++end;
    bool digits = false;
    while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) {
      ++end;
      digits = true;
    }
    if (end < text_.size() && text_[end] == '.') {
      ++end;
      while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) {
        ++end;
        digits = true;
      }
    }
    // ".5" and "5." are numbers, but a sign or a point alone is not.
    if (!digits) return std::nullopt;
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      size_t exponent = end + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
        ++exponent;
      }
      // The exponent counts only when a digit follows: "1e-3" is taken whole, while "2em" reads as
      // 2 and leaves "em" to be read as a unit.
      if (exponent < text_.size() && std::isdigit(static_cast<unsigned char>(text_[exponent]))) {
        end = exponent;
        while (end < text_.size() && std::isdigit(static_cast<unsigned char>(text_[end]))) ++end;
      }
    }
    double value = 0;
    const auto result = std::from_chars(text_.data() + start, text_.data() + end, value);
    if (result.ec != std::errc() || !std::isfinite(value)) return std::nullopt;
    pos_ = end;
    return value;
  }

  // An arc flag: a single 0 or 1, which may run into the next number.
  std::optional<bool> flag() {
    skipSpace();
    const char c = peek();
    if (c != '0' && c != '1') return std::nullopt;
    ++pos_;
    return c == '1';
  }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

std::string Near(std::string_view text, size_t position) {
  // Quotes up to 20 characters, from 10 before the position or from the start of the text if that
  // is nearer.
  const size_t start = position > 10 ? position - 10 : 0;
  return " near \"" + std::string(text.substr(start, 20)) + "\"";
}

}  // namespace

// Blank text gives an empty list, not an error. A bad entry discards the numbers already read.
std::optional<std::vector<double>> ParseNumberList(std::string_view text, std::string& error) {
  Scanner scan(text);
  std::vector<double> numbers;
  while (!scan.atEnd()) {
    const auto value = scan.number();
    if (!value) {
      error = "not a number" + Near(text, scan.position());
      return std::nullopt;
    }
    numbers.push_back(*value);
    scan.skipSeparator();
  }
  return numbers;
}

namespace {

// A CSS unit after a transform argument, as a factor to user units (lengths) or to degrees
// (angles); nullopt for a unit that does not belong there.
std::optional<double> UnitFactor(const std::string& unit, bool angle) {
  // ParseTransform turns degrees into radians later, so even "rad" is brought to degrees here.
  // Examples: 100grad is 90 and 0.5turn is 180.
  if (angle) {
    if (unit.empty() || unit == "deg") return 1.0;
    if (unit == "rad") return 180 / std::numbers::pi;
    if (unit == "grad") return 0.9;
    if (unit == "turn") return 360.0;
    return std::nullopt;
  }
  if (unit.empty() || unit == "px") return 1.0;
  return std::nullopt;
}

bool IsAngleFunction(const std::string& name) {
  return name == "rotate" || name == "skewX" || name == "skewY" || name == "skew";
}

}  // namespace

// With `css` set, arguments may carry units and the single-axis functions are known, but rotate
// takes only its angle. Without it, a unit ends the argument list and fails the test for ')'.
std::optional<Affine> ParseTransform(std::string_view text, std::string& error, bool css) {
  Scanner scan(text);
  // Each new function is put in front of what has gathered here: "translate(10) scale(2)" takes x
  // = 1 to 2 and then to 12.
  Affine total;
  while (!scan.atEnd()) {
    std::string name;
    while (std::isalpha(static_cast<unsigned char>(scan.peek()))) name += scan.take();
    scan.skipSpace();
    if (name.empty() || scan.peek() != '(') {
      error = "malformed transform" + Near(text, scan.position());
      return std::nullopt;
    }
    scan.take();
    std::vector<double> args;
    while (scan.startsNumber() || IsSpace(scan.peek())) {
      auto value = scan.number();
      // A failed number only ends the loop; the test for ')' below reports it with its position.
      if (!value) break;
      if (css) {
        std::string unit;
        while (std::isalpha(static_cast<unsigned char>(scan.peek()))) unit += scan.take();
        const auto factor = UnitFactor(unit, IsAngleFunction(name));
        if (!factor) {
          error = "malformed transform: unit \"" + unit + "\" in " + name;
          return std::nullopt;
        }
        *value *= *factor;
      }
      args.push_back(*value);
      scan.skipSeparator();
    }
    scan.skipSpace();
    if (scan.peek() != ')') {
      error = "malformed transform" + Near(text, scan.position());
      return std::nullopt;
    }
    scan.take();
    const size_t n = args.size();
    Affine step;
    constexpr double kDegree = std::numbers::pi / 180;
    if (name == "matrix" && n == 6) {
      // In SVG's order a, b, c, d, e, f: x' = a*x + c*y + e and y' = b*x + d*y + f. The other
      // branches fill the same six places.
      step = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      step = {1, 0, 0, 1, args[0], n == 2 ? args[1] : 0};
    } else if (css && name == "translateX" && n == 1) {
      step = {1, 0, 0, 1, args[0], 0};
    } else if (css && name == "translateY" && n == 1) {
      step = {1, 0, 0, 1, 0, args[0]};
    } else if (name == "scale" && (n == 1 || n == 2)) {
      step = {args[0], 0, 0, n == 2 ? args[1] : args[0], 0, 0};
    } else if (css && name == "scaleX" && n == 1) {
      step = {args[0], 0, 0, 1, 0, 0};
    } else if (css && name == "scaleY" && n == 1) {
      step = {1, 0, 0, args[0], 0, 0};
    } else if (name == "rotate" && (n == 1 || (n == 3 && !css))) {
      const double cosA = std::cos(args[0] * kDegree), sinA = std::sin(args[0] * kDegree);
      step = {cosA, sinA, -sinA, cosA, 0, 0};
      if (n == 3) {
        // Moves the pivot to the origin, turns, and moves it back.
        const Affine to{1, 0, 0, 1, -args[1], -args[2]}, back{1, 0, 0, 1, args[1], args[2]};
        step = to.then(step).then(back);
      }
    } else if (name == "skewX" && n == 1) {
      step = {1, 0, std::tan(args[0] * kDegree), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      step = {1, std::tan(args[0] * kDegree), 0, 1, 0, 0};
    } else if (css && name == "skew" && (n == 1 || n == 2)) {
      step = {1, n == 2 ? std::tan(args[1] * kDegree) : 0, std::tan(args[0] * kDegree), 1, 0, 0};
    } else {
      error = "unsupported transform " + name + " with " + std::to_string(n) + " values";
      return std::nullopt;
    }
    // The leftmost transform is the outermost: later ones apply to the points first.
    total = step.then(total);
    scan.skipSeparator();
  }
  return total;
}

// With the old limit as the first argument of min and max, a NaN coordinate compares false and
// leaves the box as it was.
void Box::add(Vec p) {
  minX = std::min(minX, p.x);
  minY = std::min(minY, p.y);
  maxX = std::max(maxX, p.x);
  maxY = std::max(maxY, p.y);
}

namespace {

// The endpoint-to-centre conversion of an SVG arc from `from` to `to`; nullopt when the arc is
// a straight line (a zero radius). Radii too small to reach are scaled up, as SVG says.
std::optional<PathCommand> ArcCommand(Vec from, double rx, double ry, double rotationDegrees,
                                      bool large, bool sweep, Vec to) {
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if (rx == 0 || ry == 0) return std::nullopt;
  const double phi = rotationDegrees * std::numbers::pi / 180;
  const double cosP = std::cos(phi), sinP = std::sin(phi);
  // Half the chord, turned into the ellipse's own axes. Seen from the chord's midpoint in that
  // frame, `from` is (x1, y1) and `to` is (-x1, -y1).
  const double dx = (from.x - to.x) / 2, dy = (from.y - to.y) / 2;
  const double x1 = cosP * dx + sinP * dy, y1 = -sinP * dx + cosP * dy;
  // Above 1, the ellipse cannot span the chord. For points 10 apart and both radii 3, lambda is
  // 25/9 and the radii grow to 5, which puts the centre at the midpoint.
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  // Zero when the two points coincide, so the caller has to leave that case out first, as
  // ParsePathData does.
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  // After scaling up, `num` is zero in theory, but rounding can take it slightly below; max keeps
  // the root real.
  double factor = std::sqrt(std::max(0.0, num / den));
  // Two centres fit the same points and radii, mirrored through the chord's midpoint; the flags
  // choose between them.
  if (large == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
  PathCommand arc;
  arc.kind = PathCommand::Kind::kArc;
  arc.to = to;
  arc.centre = {cosP * cx1 - sinP * cy1 + (from.x + to.x) / 2,
                sinP * cx1 + cosP * cy1 + (from.y + to.y) / 2};
  arc.rx = rx;
  arc.ry = ry;
  arc.rotation = phi;
  // Angles are those of the unit circle before rx and ry stretch it, the form in which the arc is
  // sampled later.
  arc.start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  const double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
  // Each atan2 result lies within half a turn of zero, so the difference can run the wrong way.
  // From 170 to -170 degrees it is -340: with `sweep` set it becomes 20, otherwise it stays -340.
  double delta = end - arc.start;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  arc.sweep = delta;
  return arc;
}

// SIZE_MAX marks a letter that is no path command; 0 is the valid count of Z.
size_t ArgumentCount(char command) {
  switch (std::tolower(static_cast<unsigned char>(command))) {
    case 'z':
      return 0;
    case 'h':
    case 'v':
      return 1;
    case 'm':
    case 'l':
    case 't':
      return 2;
    case 's':
    case 'q':
      return 4;
    case 'c':
      return 6;
    case 'a':
      return 7;
    default:
      return SIZE_MAX;
  }
}

PathCommand Simple(PathCommand::Kind kind, Vec to, Vec c1 = {}, Vec c2 = {}) {
  PathCommand command;
  command.kind = kind;
  command.to = to;
  command.c1 = c1;
  command.c2 = c2;
  return command;
}

}  // namespace

// On an error, the commands read before the faulty one stay in the result beside the message.
PathData ParsePathData(std::string_view text) {
  using Kind = PathCommand::Kind;
  Scanner scan(text);
  PathData path;
  auto& out = path.commands;
  char command = '\0';
  Vec at, start;    // the current point and the start of the current subpath
  Vec lastControl;  // reflected by S and T
  char lastCommand = '\0';
  while (!scan.atEnd()) {
    if (std::isalpha(static_cast<unsigned char>(scan.peek()))) {
      command = scan.take();
      if (ArgumentCount(command) == SIZE_MAX) {
        path.error = std::string("unsupported path command '") + command + "'";
        return path;
      }
    } else if (command == '\0' || ArgumentCount(command) == 0) {
      // Numbers after Z also end up here, since Z takes none and cannot repeat.
      path.error = "expected a path command" + Near(text, scan.position());
      return path;
    }
    if (out.empty() && command != 'M' && command != 'm') {
      path.error = "path data must start with M or m";
      return path;
    }
    const bool relative = std::islower(static_cast<unsigned char>(command));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    // Seven is the largest count, that of A; letters with SIZE_MAX have been turned away above.
    double v[7];
    const size_t count = ArgumentCount(command);
    for (size_t i = 0; i < count; ++i) {
      std::optional<double> value;
      // In "a5 5 0 0110 10" the flags are 0 and 1 and x is 10; number() would have read 0110 as
      // one value.
      if (upper == 'A' && (i == 3 || i == 4)) {
        const auto flag = scan.flag();
        if (flag) value = *flag ? 1.0 : 0.0;
      } else {
        value = scan.number();
      }
      if (!value) {
        path.error = std::string("command '") + command + "' needs " + std::to_string(count) +
                     " numbers" + Near(text, scan.position());
        return path;
      }
      v[i] = *value;
      scan.skipSeparator();
    }
    // `at` moves only after the whole command, so the control points and end point of a relative
    // curve are all measured from the curve's start.
    const auto point = [&](size_t i) {
      return relative ? Vec{at.x + v[i], at.y + v[i + 1]} : Vec{v[i], v[i + 1]};
    };
    // Mirrors the last control point through the current one: at (10, 0) with a last control of
    // (8, 3) the result is (12, -3). After a command of another family there is nothing to mirror,
    // and the current point serves.
    const auto reflected = [&](char previousLike1, char previousLike2) {
      return lastCommand == previousLike1 || lastCommand == previousLike2
                 ? Vec{2 * at.x - lastControl.x, 2 * at.y - lastControl.y}
                 : at;
    };
    switch (upper) {
      case 'M':
        start = point(0);
        out.push_back(Simple(Kind::kMove, start));
        command = relative ? 'l' : 'L';  // further pairs are line-tos
        break;
      case 'L':
        out.push_back(Simple(Kind::kLine, point(0)));
        break;
      case 'H':
        out.push_back(Simple(Kind::kLine, {relative ? at.x + v[0] : v[0], at.y}));
        break;
      case 'V':
        out.push_back(Simple(Kind::kLine, {at.x, relative ? at.y + v[0] : v[0]}));
        break;
      case 'C':
        lastControl = point(2);
        out.push_back(Simple(Kind::kCubic, point(4), point(0), lastControl));
        break;
      case 'S': {
        const Vec c1 = reflected('C', 'S');
        lastControl = point(0);
        out.push_back(Simple(Kind::kCubic, point(2), c1, lastControl));
        break;
      }
      case 'Q':
        lastControl = point(0);
        out.push_back(Simple(Kind::kQuad, point(2), lastControl));
        break;
      case 'T':
        // Stored even though it was computed, so that a following T reflects this one in turn.
        lastControl = reflected('Q', 'T');
        out.push_back(Simple(Kind::kQuad, point(0), lastControl));
        break;
      case 'A': {
        const Vec to = point(5);
        if (to.x == at.x && to.y == at.y) break;  // an arc to where it starts draws nothing
        const auto arc = ArcCommand(at, v[0], v[1], v[2], v[3] != 0, v[4] != 0, to);
        out.push_back(arc ? *arc : Simple(Kind::kLine, to));
        break;
      }
      case 'Z':
        // Ending at `start` makes a relative command after Z count from the start of the closed
        // subpath.
        out.push_back(Simple(Kind::kClose, start));
        break;
    }
    // Also right for a skipped arc, because the last stored command still ends at the current
    // point.
    if (!out.empty()) at = out.back().to;
    lastCommand = upper;
  }
  return path;
}

// A single arc makes the whole turn, which endpoint notation cannot express because its two ends
// coincide.
std::vector<PathCommand> EllipseCommands(Vec centre, double rx, double ry) {
  PathCommand arc;
  arc.kind = PathCommand::Kind::kArc;
  arc.to = {centre.x + rx, centre.y};
  arc.centre = centre;
  arc.rx = rx;
  arc.ry = ry;
  arc.sweep = 2 * std::numbers::pi;
  return {Simple(PathCommand::Kind::kMove, arc.to), arc, Simple(PathCommand::Kind::kClose, arc.to)};
}

// Starts at the right end of the side at y and takes the corners in the order of `centres`. rx and
// ry are used as given: beyond half the width or height, the straight sides would run backwards.
std::vector<PathCommand> RectCommands(double x, double y, double w, double h, double rx,
                                      double ry) {
  using Kind = PathCommand::Kind;
  if (rx == 0 || ry == 0) {
    return {Simple(Kind::kMove, {x, y}), Simple(Kind::kLine, {x + w, y}),
            Simple(Kind::kLine, {x + w, y + h}), Simple(Kind::kLine, {x, y + h}),
            Simple(Kind::kClose, {x, y})};
  }
  // Four quarter arcs, each followed by the straight side to the next corner.
  constexpr double kQuarter = std::numbers::pi / 2;
  const Vec centres[4] = {
      {x + w - rx, y + ry}, {x + w - rx, y + h - ry}, {x + rx, y + h - ry}, {x + rx, y + ry}};
  std::vector<PathCommand> out{Simple(Kind::kMove, {x + w - rx, y})};
  for (int corner = 0; corner < 4; ++corner) {
    PathCommand arc;
    arc.kind = Kind::kArc;
    arc.centre = centres[corner];
    arc.rx = rx;
    arc.ry = ry;
    // Corner 0 goes from -90 to 0 degrees, from (x + w - rx, y) to (x + w, y + ry). Its straight
    // side then runs to where corner 1 starts, (x + w, y + h - ry).
    arc.start = (corner - 1) * kQuarter;
    arc.sweep = kQuarter;
    const double end = arc.start + kQuarter;
    arc.to = {arc.centre.x + rx * std::cos(end), arc.centre.y + ry * std::sin(end)};
    out.push_back(arc);
    const Vec& next = centres[(corner + 1) % 4];
    const double nextStart = corner * kQuarter;
    out.push_back(Simple(Kind::kLine,
                         {next.x + rx * std::cos(nextStart), next.y + ry * std::sin(nextStart)}));
  }
  // The last side would reach the first point only to within the rounding of cos and sin; the
  // close that replaces it ends there exactly.
  out.back() = Simple(Kind::kClose, out.front().to);
  return out;
}

std::vector<PathCommand> PolylineCommands(const std::vector<Vec>& points, bool closed) {
  std::vector<PathCommand> out;
  for (size_t i = 0; i < points.size(); ++i) {
    out.push_back(Simple(i == 0 ? PathCommand::Kind::kMove : PathCommand::Kind::kLine, points[i]));
  }
  if (closed && !points.empty()) out.push_back(Simple(PathCommand::Kind::kClose, points.front()));
  return out;
}

namespace {

// Flattens into output coordinates, one subpath at a time.
class Flattener {
 public:
  // The counter is held by reference, so one budget can cover several paths.
  Flattener(const Affine& toOutput, double tolerance, int64_t& pointsLeft)
      : toOutput_(toOutput), tolerance_(tolerance), pointsLeft_(pointsLeft) {}

  void run(const std::vector<PathCommand>& commands) {
    using Kind = PathCommand::Kind;
    for (const PathCommand& command : commands) {
      // Charged even when the command adds no point to the result, so a long run of moves uses up
      // the budget too.
      spend(1);
      switch (command.kind) {
        case Kind::kMove:
          finish();
          open_.points.push_back(toOutput_.apply(command.to));
          break;
        case Kind::kLine:
          started();
          open_.points.push_back(toOutput_.apply(command.to));
          break;
        case Kind::kQuad:
          quad(command);
          break;
        case Kind::kCubic:
          cubic(command);
          break;
        case Kind::kArc:
          arc(command);
          break;
        case Kind::kClose:
          started();
          open_.closed = true;
          finish();
          break;
      }
      // Curves and arcs read current_ as their starting point, so it changes only once the command
      // is done.
      current_ = command.to;
    }
    finish();
  }

  std::vector<prepare::Subpath> take() { return std::move(done_); }

 private:
  void spend(int64_t points) {
    // Checked before the points are stored, so a curve beyond the budget is refused without
    // growing the list.
    if (points > pointsLeft_) throw TooManyPoints{};
    pointsLeft_ -= points;
  }

  // Drawing on after a close starts a new subpath at the closed one's start.
  void started() {
    if (open_.points.empty()) open_.points.push_back(toOutput_.apply(current_));
  }
  // Ends the subpath being drawn. A lone move is dropped, but a closed subpath of one point is
  // kept. A closed one also loses the end points that equal its first, left by a line or curve
  // drawn back to the start.
  void finish() {
    auto& points = open_.points;
    if (open_.closed) {
      while (points.size() > 1 && points.back().x == points.front().x &&
             points.back().y == points.front().y) {
        points.pop_back();
      }
    }
    if (points.size() > 1 || (open_.closed && !points.empty())) done_.push_back(std::move(open_));
    // Restores a known empty state after the move, since started() looks at whether there are
    // points.
    open_ = {};
  }

  // Finds n so that factor * secondDifference / n^2 is within the tolerance, which must be above
  // zero. That quotient bounds the distance between curve and chords, with factor 0.25 for a
  // quadratic and 0.75 for a cubic. A quadratic with difference 16 and tolerance 0.25 gets
  // sqrt(16) = 4 pieces.
  static int Pieces(double secondDifference, double factor, double tolerance) {
    const double pieces = std::ceil(std::sqrt(factor * secondDifference / tolerance));
    // Clamped while still a double, since a huge count would not fit an int. At the cap, the curve
    // may stray further than the tolerance.
    return static_cast<int>(std::clamp(pieces, 1.0, static_cast<double>(kMaxPiecesPerCurve)));
  }
  static double SecondDifference(Vec p0, Vec p1, Vec p2) {
    return std::hypot(p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y);
  }

  void quad(const PathCommand& command) {
    started();
    // Mapping the control points first gives the same curve under an affine map and puts the
    // tolerance in output units. In the last step u is 0, so the curve ends exactly on p2.
    const Vec p0 = toOutput_.apply(current_), p1 = toOutput_.apply(command.c1),
              p2 = toOutput_.apply(command.to);
    const int pieces = Pieces(SecondDifference(p0, p1, p2), 0.25, tolerance_);
    spend(pieces);
    for (int i = 1; i <= pieces; ++i) {
      const double t = static_cast<double>(i) / pieces, u = 1 - t;
      open_.points.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                              u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
  }

  void cubic(const PathCommand& command) {
    started();
    const Vec p0 = toOutput_.apply(current_), p1 = toOutput_.apply(command.c1),
              p2 = toOutput_.apply(command.c2), p3 = toOutput_.apply(command.to);
    // A cubic's second derivative runs linearly between these two differences, so the larger one
    // bounds its bending throughout.
    const double m = std::max(SecondDifference(p0, p1, p2), SecondDifference(p1, p2, p3));
    const int pieces = Pieces(m, 0.75, tolerance_);
    spend(pieces);
    for (int i = 1; i <= pieces; ++i) {
      const double t = static_cast<double>(i) / pieces, u = 1 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      open_.points.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                              w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
    }
  }

  // The arc's inner points from its centre form; it lands exactly on its end point.
  void arc(const PathCommand& a) {
    started();
    // Takes the larger radius at the largest scale, so a flattened ellipse may get more pieces
    // than it needs but not fewer.
    const double radius = std::max(a.rx, a.ry) * toOutput_.largestScale();
    // At least one piece per quarter turn, so a circle smaller than the tolerance still keeps four
    // points.
    double pieces = std::ceil(std::fabs(a.sweep) / (std::numbers::pi / 2));
    if (radius > tolerance_) {
      // A chord over an angle s strays radius * (1 - cos(s / 2)) from the arc. Radius 100 and
      // tolerance 0.5 give a step of about 0.2, so a full turn takes 32 pieces. The test above
      // keeps the argument of acos in range.
      const double step = 2 * std::acos(1 - tolerance_ / radius);
      pieces = std::max(pieces, std::ceil(std::fabs(a.sweep) / step));
    }
    const int count = static_cast<int>(std::clamp(pieces, 1.0, double{kMaxPiecesPerCurve}));
    spend(count);
    const double cosR = std::cos(a.rotation), sinR = std::sin(a.rotation);
    for (int i = 1; i < count; ++i) {
      const double angle = a.start + a.sweep * i / count;
      const double x = a.rx * std::cos(angle), y = a.ry * std::sin(angle);
      open_.points.push_back(
          toOutput_.apply({a.centre.x + cosR * x - sinR * y, a.centre.y + sinR * x + cosR * y}));
    }
    open_.points.push_back(toOutput_.apply(a.to));
  }

  Affine toOutput_;
  double tolerance_;
  int64_t& pointsLeft_;
  Vec current_;
  prepare::Subpath open_;
  std::vector<prepare::Subpath> done_;
};

}  // namespace

// Throws TooManyPoints when the budget runs out; what was spent until then stays taken from
// `pointsLeft`.
std::vector<prepare::Subpath> FlattenPath(const std::vector<PathCommand>& commands,
                                          const Affine& toOutput, double tolerance,
                                          int64_t& pointsLeft) {
  Flattener flattener(toOutput, tolerance, pointsLeft);
  flattener.run(commands);
  return flattener.take();
}

std::optional<std::vector<prepare::Subpath>> DashSubpaths(
    const std::vector<prepare::Subpath>& subpaths, const std::vector<double>& pattern,
    double offset, size_t maxDashes) {
  // Dashes and gaps alternate from entry 0. The pattern needs an even number of entries, so that
  // parity still tells dash from gap after wrapping round, and a total above zero for fmod.
  double total = 0;
  for (double length : pattern) total += length;
  std::vector<prepare::Subpath> dashes;
  for (const prepare::Subpath& subpath : subpaths) {
    std::vector<Vec> points = subpath.points;
    if (points.empty()) continue;
    // Repeating the first point gives the closing side its dashes too.
    if (subpath.closed) points.push_back(points.front());
    // Where the pattern stands at the subpath's start.
    double phase = std::fmod(offset, total);
    // fmod keeps the sign of the offset: with a total of 6, an offset of -1 becomes 5.
    if (phase < 0) phase += total;
    size_t index = 0;
    // For pattern 4, 2 and offset 5, the dash is used up and one unit of the gap is gone, so the
    // walk starts in the gap with 1 remaining.
    while (phase > 0 && phase >= pattern[index]) {
      phase -= pattern[index];
      index = (index + 1) % pattern.size();
    }
    double remaining = pattern[index] - phase;
    bool on = index % 2 == 0;
    prepare::Subpath dash;
    if (on) dash.points.push_back(points.front());
    for (size_t k = 0; k + 1 < points.size(); ++k) {
      const Vec a = points[k], b = points[k + 1];
      const double length = std::hypot(b.x - a.x, b.y - a.y);
      double along = 0;
      // Makes each switch that falls on this segment. On a length of 10, pattern 4, 2 gives dashes
      // from 0 to 4 and from 6 to 10. A dash that ends exactly at the segment's end is finished
      // here, not on the next one.
      while (remaining <= length - along) {
        along += remaining;
        const double t = length > 0 ? along / length : 0;
        const Vec p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        if (on) {
          dash.points.push_back(p);
          dashes.push_back(std::move(dash));
          // Counts the dashes of all subpaths together.
          if (dashes.size() > maxDashes) return std::nullopt;
          dash = {};
        } else {
          dash.points = {p};
        }
        on = !on;
        index = (index + 1) % pattern.size();
        remaining = pattern[index];
        if (remaining == 0 && length == 0) break;  // nothing left to walk on this segment
      }
      // The rest of the entry carries over to the next segment, so a dash bends round the corner
      // and takes the corner point along.
      remaining -= length - along;
      if (on) dash.points.push_back(b);
    }
    if (on && !dash.points.empty()) dashes.push_back(std::move(dash));
  }
  return dashes;
}

void AddToBox(const std::vector<PathCommand>& commands, const Affine& toOutput, Box& box) {
  for (const PathCommand& command : commands) {
    box.add(toOutput.apply(command.to));
    if (command.kind == PathCommand::Kind::kQuad || command.kind == PathCommand::Kind::kCubic) {
      // A Bezier curve stays inside the hull of its end and control points, so adding the controls
      // encloses it, sometimes with room to spare.
      box.add(toOutput.apply(command.c1));
      if (command.kind == PathCommand::Kind::kCubic) box.add(toOutput.apply(command.c2));
    } else if (command.kind == PathCommand::Kind::kArc) {
      // Points along the arc every eighth of a turn: a box close to the arc's own, where the
      // box of its whole ellipse could be far larger (a slight bulge on a huge radius).
      const int steps =
          static_cast<int>(std::ceil(std::fabs(command.sweep) / (std::numbers::pi / 4)));
      const double cosR = std::cos(command.rotation), sinR = std::sin(command.rotation);
      for (int i = 0; i <= steps; ++i) {
        // An arc without sweep has no steps; max keeps it from dividing zero by zero.
        const double angle = command.start + command.sweep * i / std::max(steps, 1);
        const double x = command.rx * std::cos(angle), y = command.ry * std::sin(angle);
        box.add(toOutput.apply(
            {command.centre.x + cosR * x - sinR * y, command.centre.y + sinR * x + cosR * y}));
      }
    }
  }
}

}  // namespace outline2d::tool::svg
