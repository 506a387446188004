#include "svg_geometry.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace outline2d::tool::svg {

Affine Affine::then(const Affine& o) const {
  return {o.a * a + o.c * b, o.b * a + o.d * b,       o.a * c + o.c * d,
          o.b * c + o.d * d, o.a * e + o.c * f + o.e, o.b * e + o.d * f + o.f};
}

double Affine::largestScale() const {
  const double sum = a * a + b * b + c * c + d * d;
  const double det = a * d - b * c;
  return std::sqrt((sum + std::sqrt(std::max(0.0, sum * sum - 4 * det * det))) / 2);
}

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
    if (pos_ < text_.size() && text_[pos_] == ',') {
      ++pos_;
      skipSpace();
    }
  }
  bool atEnd() {
    skipSpace();
    return pos_ >= text_.size();
  }
  char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }
  char take() { return text_[pos_++]; }
  size_t position() const { return pos_; }

  bool startsNumber() const {
    const char c = peek();
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
  }

  std::optional<double> number() {
    skipSpace();
    size_t start = pos_;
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
    if (!digits) return std::nullopt;
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      size_t exponent = end + 1;
      if (exponent < text_.size() && (text_[exponent] == '+' || text_[exponent] == '-')) {
        ++exponent;
      }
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
  const size_t start = position > 10 ? position - 10 : 0;
  return " near \"" + std::string(text.substr(start, 20)) + "\"";
}

int PiecesForBezier(double secondDifference, double factor, double tolerance) {
  const double pieces = std::ceil(std::sqrt(factor * secondDifference / tolerance));
  return static_cast<int>(std::clamp(pieces, 1.0, static_cast<double>(kMaxPiecesPerCurve)));
}

double Length(Vec v) {
  return std::hypot(v.x, v.y);
}
Vec SecondDifference(Vec p0, Vec p1, Vec p2) {
  return {p0.x - 2 * p1.x + p2.x, p0.y - 2 * p1.y + p2.y};
}

}  // namespace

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

std::optional<Affine> ParseTransform(std::string_view text, std::string& error) {
  Scanner scan(text);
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
      const auto value = scan.number();
      if (!value) break;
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
      step = {args[0], args[1], args[2], args[3], args[4], args[5]};
    } else if (name == "translate" && (n == 1 || n == 2)) {
      step = {1, 0, 0, 1, args[0], n == 2 ? args[1] : 0};
    } else if (name == "scale" && (n == 1 || n == 2)) {
      step = {args[0], 0, 0, n == 2 ? args[1] : args[0], 0, 0};
    } else if (name == "rotate" && (n == 1 || n == 3)) {
      const double cosA = std::cos(args[0] * kDegree), sinA = std::sin(args[0] * kDegree);
      step = {cosA, sinA, -sinA, cosA, 0, 0};
      if (n == 3) {
        const Affine to{1, 0, 0, 1, -args[1], -args[2]}, back{1, 0, 0, 1, args[1], args[2]};
        step = to.then(step).then(back);
      }
    } else if (name == "skewX" && n == 1) {
      step = {1, 0, std::tan(args[0] * kDegree), 1, 0, 0};
    } else if (name == "skewY" && n == 1) {
      step = {1, std::tan(args[0] * kDegree), 0, 1, 0, 0};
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

std::vector<Vec> FlattenArc(Vec centre, double rx, double ry, double rotation, double start,
                            double sweep, const Affine& toOutput, double tolerance) {
  const double radius = std::max(rx, ry) * toOutput.largestScale();
  double pieces = std::ceil(std::fabs(sweep) / (std::numbers::pi / 2));
  if (radius > tolerance) {
    const double step = 2 * std::acos(1 - tolerance / radius);
    pieces = std::max(pieces, std::ceil(std::fabs(sweep) / step));
  }
  const int count = static_cast<int>(std::clamp(pieces, 1.0, double{kMaxPiecesPerCurve}));
  const double cosR = std::cos(rotation), sinR = std::sin(rotation);
  std::vector<Vec> points;
  points.reserve(count + 1);
  for (int i = 0; i <= count; ++i) {
    const double angle = start + sweep * i / count;
    const double x = rx * std::cos(angle), y = ry * std::sin(angle);
    points.push_back(
        toOutput.apply({centre.x + cosR * x - sinR * y, centre.y + sinR * x + cosR * y}));
  }
  return points;
}

namespace {

// Builds the subpaths of one path element in output coordinates.
class PathBuilder {
 public:
  PathBuilder(const Affine& toOutput, double tolerance)
      : toOutput_(toOutput), tolerance_(tolerance) {}

  void moveTo(Vec p) {
    finish();
    current_ = start_ = p;
    open_.points.push_back(toOutput_.apply(p));
  }
  void lineTo(Vec p) {
    ensureStarted();
    current_ = p;
    open_.points.push_back(toOutput_.apply(p));
  }
  void cubicTo(Vec c1, Vec c2, Vec p) {
    ensureStarted();
    const Vec p0 = toOutput_.apply(current_), p1 = toOutput_.apply(c1), p2 = toOutput_.apply(c2),
              p3 = toOutput_.apply(p);
    const double m =
        std::max(Length(SecondDifference(p0, p1, p2)), Length(SecondDifference(p1, p2, p3)));
    const int pieces = PiecesForBezier(m, 0.75, tolerance_);
    for (int i = 1; i <= pieces; ++i) {
      const double t = static_cast<double>(i) / pieces, u = 1 - t;
      const double w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
      open_.points.push_back({w0 * p0.x + w1 * p1.x + w2 * p2.x + w3 * p3.x,
                              w0 * p0.y + w1 * p1.y + w2 * p2.y + w3 * p3.y});
    }
    current_ = p;
  }
  void quadTo(Vec c, Vec p) {
    ensureStarted();
    const Vec p0 = toOutput_.apply(current_), p1 = toOutput_.apply(c), p2 = toOutput_.apply(p);
    const int pieces = PiecesForBezier(Length(SecondDifference(p0, p1, p2)), 0.25, tolerance_);
    for (int i = 1; i <= pieces; ++i) {
      const double t = static_cast<double>(i) / pieces, u = 1 - t;
      open_.points.push_back({u * u * p0.x + 2 * u * t * p1.x + t * t * p2.x,
                              u * u * p0.y + 2 * u * t * p1.y + t * t * p2.y});
    }
    current_ = p;
  }
  void arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep, Vec p);
  void close() {
    if (!open_.points.empty()) {
      open_.closed = true;
      finish();
    }
    current_ = start_;
  }
  Vec current() const { return current_; }

  std::vector<Subpath> take() {
    finish();
    return std::move(done_);
  }

 private:
  void ensureStarted() {
    if (open_.points.empty()) open_.points.push_back(toOutput_.apply(current_));
  }
  void finish() {
    if (open_.points.size() > 1 || open_.closed) done_.push_back(std::move(open_));
    open_ = {};
  }

  Affine toOutput_;
  double tolerance_;
  Vec current_, start_;
  Subpath open_;
  std::vector<Subpath> done_;
};

// The endpoint-to-centre conversion of an SVG arc, then the flattening.
void PathBuilder::arcTo(double rx, double ry, double rotationDegrees, bool large, bool sweep,
                        Vec p) {
  ensureStarted();
  const Vec from = current_;
  rx = std::fabs(rx);
  ry = std::fabs(ry);
  if ((from.x == p.x && from.y == p.y)) return;
  if (rx == 0 || ry == 0) {
    lineTo(p);
    return;
  }
  const double phi = rotationDegrees * std::numbers::pi / 180;
  const double cosP = std::cos(phi), sinP = std::sin(phi);
  const double dx = (from.x - p.x) / 2, dy = (from.y - p.y) / 2;
  const double x1 = cosP * dx + sinP * dy, y1 = -sinP * dx + cosP * dy;
  const double lambda = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
  if (lambda > 1) {
    rx *= std::sqrt(lambda);
    ry *= std::sqrt(lambda);
  }
  const double num = rx * rx * ry * ry - rx * rx * y1 * y1 - ry * ry * x1 * x1;
  const double den = rx * rx * y1 * y1 + ry * ry * x1 * x1;
  double factor = std::sqrt(std::max(0.0, num / den));
  if (large == sweep) factor = -factor;
  const double cx1 = factor * rx * y1 / ry, cy1 = -factor * ry * x1 / rx;
  const Vec centre{cosP * cx1 - sinP * cy1 + (from.x + p.x) / 2,
                   sinP * cx1 + cosP * cy1 + (from.y + p.y) / 2};
  const double start = std::atan2((y1 - cy1) / ry, (x1 - cx1) / rx);
  const double end = std::atan2((-y1 - cy1) / ry, (-x1 - cx1) / rx);
  double delta = end - start;
  if (sweep && delta < 0) delta += 2 * std::numbers::pi;
  if (!sweep && delta > 0) delta -= 2 * std::numbers::pi;
  const auto points = FlattenArc(centre, rx, ry, phi, start, delta, toOutput_, tolerance_);
  open_.points.insert(open_.points.end(), points.begin() + 1, points.end() - 1);
  open_.points.push_back(toOutput_.apply(p));  // land exactly on the end point
  current_ = p;
}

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

}  // namespace

std::optional<std::vector<Subpath>> ParsePathData(std::string_view text, const Affine& toOutput,
                                                  double tolerance, std::string& error) {
  Scanner scan(text);
  PathBuilder path(toOutput, tolerance);
  char command = '\0';
  Vec lastControl;  // reflected by S and T
  char lastCommand = '\0';
  bool first = true;
  while (!scan.atEnd()) {
    if (std::isalpha(static_cast<unsigned char>(scan.peek()))) {
      command = scan.take();
      if (ArgumentCount(command) == SIZE_MAX) {
        error = std::string("unsupported path command '") + command + "'";
        return std::nullopt;
      }
    } else if (command == '\0' || ArgumentCount(command) == 0) {
      error = "expected a path command" + Near(text, scan.position());
      return std::nullopt;
    }
    if (first && command != 'M' && command != 'm') {
      error = "path data must start with M or m";
      return std::nullopt;
    }
    first = false;
    const bool relative = std::islower(static_cast<unsigned char>(command));
    const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(command)));
    double v[7];
    const size_t count = ArgumentCount(command);
    for (size_t i = 0; i < count; ++i) {
      std::optional<double> value;
      if (upper == 'A' && (i == 3 || i == 4)) {
        const auto flag = scan.flag();
        if (flag) value = *flag ? 1.0 : 0.0;
      } else {
        value = scan.number();
      }
      if (!value) {
        error = std::string("command '") + command + "' needs " + std::to_string(count) +
                " numbers" + Near(text, scan.position());
        return std::nullopt;
      }
      v[i] = *value;
      scan.skipSeparator();
    }
    const Vec at = path.current();
    const auto point = [&](size_t i) {
      return relative ? Vec{at.x + v[i], at.y + v[i + 1]} : Vec{v[i], v[i + 1]};
    };
    const auto reflected = [&](char previousLike1, char previousLike2) {
      return lastCommand == previousLike1 || lastCommand == previousLike2
                 ? Vec{2 * at.x - lastControl.x, 2 * at.y - lastControl.y}
                 : at;
    };
    switch (upper) {
      case 'M':
        path.moveTo(point(0));
        command = relative ? 'l' : 'L';  // further pairs are line-tos
        break;
      case 'L':
        path.lineTo(point(0));
        break;
      case 'H':
        path.lineTo({relative ? at.x + v[0] : v[0], at.y});
        break;
      case 'V':
        path.lineTo({at.x, relative ? at.y + v[0] : v[0]});
        break;
      case 'C':
        lastControl = point(2);
        path.cubicTo(point(0), lastControl, point(4));
        break;
      case 'S': {
        const Vec c1 = reflected('C', 'S');
        lastControl = point(0);
        path.cubicTo(c1, lastControl, point(2));
        break;
      }
      case 'Q':
        lastControl = point(0);
        path.quadTo(lastControl, point(2));
        break;
      case 'T':
        lastControl = reflected('Q', 'T');
        path.quadTo(lastControl, point(0));
        break;
      case 'A':
        path.arcTo(v[0], v[1], v[2], v[3] != 0, v[4] != 0, point(5));
        break;
      case 'Z':
        path.close();
        break;
    }
    lastCommand = upper;
  }
  return path.take();
}

}  // namespace outline2d::tool::svg
