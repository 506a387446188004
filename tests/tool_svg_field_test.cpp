// The tool's fill of real icon sets, compared with how rsvg-convert paints the same files.
//
// For every icon the tool writes its mesh; the fill triangles go back into an SVG with the
// original's frame (width, height, viewBox, preserveAspectRatio), and rsvg-convert renders both
// files at the same size. A pixel is covered when its alpha is at least kCoveredAlpha; a file
// agrees when the intersection over union of the two coverages reaches kAgreeingIou. Each set
// fails when its share of agreeing files falls below its floor.
//
// Environment:
//   OUTLINE2D_TOOL           the tool to run instead of the one in this build tree
//   OUTLINE2D_FIELD_CSV      write every file's result to this CSV
//   OUTLINE2D_FIELD_PICTURES copy both renderings of every file into this directory
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tool_data/run_tool.h"

namespace outline2d::tool_test {
namespace {

// ---- floors: the least share (%) of agreeing files each set must keep ----------------------

struct FieldSet {
  const char* folder;  // under OUTLINE2D_FIXTURES/svg
  double floor;        // percent of files that agree
};

constexpr FieldSet kSets[] = {
    // Solid icons: filled paths.
    {"bootstrap", 99},
    {"simple", 99},
    {"fontawesome", 99},
    // Stroked icons: lines and curves drawn with a pen.
    {"feather", 95},
    {"lucide", 95},
};

constexpr int kPictureSide = 256;  // pixels on the longer side
constexpr int kCoveredAlpha = 64;  // of 255: translucent paint still counts as paint
constexpr double kAgreeingIou = 0.98;
constexpr size_t kListedPerSet = 15;  // disagreeing files printed per set, worst first

using nlohmann::json;

struct FileResult {
  std::string set;
  std::string file;
  double iou = 0;
  std::string note;  // why it could not be compared, when it could not
};

fs::path FieldTool() {
  const char* chosen = std::getenv("OUTLINE2D_TOOL");
  return chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : ToolPath();
}

fs::path FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "";
  for (size_t begin = 0; begin <= dirs.size();) {
    size_t end = dirs.find(':', begin);
    if (end == std::string::npos) end = dirs.size();
    const fs::path candidate = fs::path(dirs.substr(begin, end - begin)) / program;
    if (end > begin && access(candidate.c_str(), X_OK) == 0) return candidate;
    begin = end + 1;
  }
  return {};
}

std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find('\n'));
}

// A length with its unit, such as "24", "16px" or "100%".
struct Length {
  double value = 0;
  std::string unit;
  bool valid = false;
};

Length ParseLength(const char* text) {
  Length length;
  char* end = nullptr;
  length.value = std::strtod(text, &end);
  if (end == text) return length;
  length.unit = end;
  length.valid = std::isfinite(length.value) && length.value > 0;
  return length;
}

// The picture size for a drawing: its intrinsic aspect as rsvg-convert sees it (width and height
// when both are absolute, else the viewBox), scaled to kPictureSide on the longer side.
std::array<int, 2> PictureSize(const pugi::xml_node& root) {
  double aspect = 1;  // width / height
  const Length width = ParseLength(root.attribute("width").as_string());
  const Length height = ParseLength(root.attribute("height").as_string());
  std::array<double, 4> box{};
  const bool hasBox =
      std::sscanf(root.attribute("viewBox").as_string(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &box[0],
                  &box[1], &box[2], &box[3]) == 4 &&
      box[2] > 0 && box[3] > 0;
  if (width.valid && height.valid && width.unit == height.unit && width.unit != "%") {
    aspect = width.value / height.value;
  } else if (hasBox) {
    aspect = box[2] / box[3];
  }
  const auto shorter = [](double ratio) {
    return std::max(1, static_cast<int>(std::lround(kPictureSide * ratio)));
  };
  return aspect >= 1 ? std::array<int, 2>{kPictureSide, shorter(1 / aspect)}
                     : std::array<int, 2>{shorter(aspect), kPictureSide};
}

// The fill triangles of a mesh as one SVG path in the original's frame. The tool reads SVG with
// y up, so y is negated back. Every triangle is written with the same turning sense, so that
// under the nonzero rule the path paints their union, and as one path it is antialiased as a
// whole: neighbouring triangles leave no seams.
std::string FillPicture(const json& mesh, const pugi::xml_node& original) {
  pugi::xml_document picture;
  pugi::xml_node root = picture.append_child("svg");
  root.append_attribute("xmlns") = "http://www.w3.org/2000/svg";
  for (const char* name : {"width", "height", "viewBox", "preserveAspectRatio"}) {
    if (const pugi::xml_attribute a = original.attribute(name)) {
      root.append_attribute(name) = a.value();
    }
  }
  const json& vertices = mesh.at("vertices");
  const json& indices = mesh.at("indices");
  const int start = mesh.at("fillStart"), end = start + mesh.at("fillCount").get<int>();
  std::string d;
  char piece[160];
  for (int i = start; i + 2 < end; i += 3) {
    std::array<std::array<double, 2>, 3> p{};
    for (int k = 0; k < 3; ++k) {
      const json& position = vertices.at(indices.at(i + k).get<size_t>()).at("position");
      p[k] = {position.at(0).get<double>(), -position.at(1).get<double>()};
    }
    const double cross =
        (p[1][0] - p[0][0]) * (p[2][1] - p[0][1]) - (p[1][1] - p[0][1]) * (p[2][0] - p[0][0]);
    if (cross == 0) continue;  // covers nothing
    if (cross < 0) std::swap(p[1], p[2]);
    std::snprintf(piece, sizeof piece, "M%.9g %.9gL%.9g %.9gL%.9g %.9gZ", p[0][0], p[0][1], p[1][0],
                  p[1][1], p[2][0], p[2][1]);
    d += piece;
  }
  if (!d.empty()) {
    pugi::xml_node path = root.append_child("path");
    path.append_attribute("fill") = "#000";
    path.append_attribute("fill-rule") = "nonzero";
    path.append_attribute("d") = d.c_str();
  }
  std::ostringstream text;
  picture.save(text, "", pugi::format_raw);
  return text.str();
}

// Which pixels of a PNG are covered; empty when it cannot be read.
struct Coverage {
  unsigned width = 0, height = 0;
  std::vector<bool> covered;
};

// png_image_free may be called on an image in any state, and more than once.
class PngImage {
 public:
  PngImage() { image_.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image_); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
  png_image* get() { return &image_; }

 private:
  png_image image_{};
};

bool ReadCoverage(const fs::path& file, Coverage& coverage) {
  PngImage image;
  if (!png_image_begin_read_from_file(image.get(), file.c_str())) return false;
  image.get()->format = PNG_FORMAT_RGBA;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(*image.get()));
  if (!png_image_finish_read(image.get(), nullptr, pixels.data(), 0, nullptr)) return false;
  coverage.width = image.get()->width;
  coverage.height = image.get()->height;
  coverage.covered.resize(pixels.size() / 4);
  for (size_t i = 0; i < coverage.covered.size(); ++i) {
    coverage.covered[i] = pixels[4 * i + 3] >= kCoveredAlpha;
  }
  return true;
}

double IntersectionOverUnion(const Coverage& a, const Coverage& b) {
  size_t both = 0, either = 0;
  for (size_t i = 0; i < a.covered.size(); ++i) {
    both += a.covered[i] && b.covered[i];
    either += a.covered[i] || b.covered[i];
  }
  return either == 0 ? 1.0 : static_cast<double>(both) / either;
}

struct Programs {
  fs::path tool, rsvg;
  fs::path pictures;  // where to keep the renderings, or empty
};

FileResult CompareFile(const Programs& programs, const std::string& set, const fs::path& input,
                       const ScratchDirectory& dir) {
  FileResult result{set, input.filename().string(), 0, ""};
  pugi::xml_document original;
  if (!original.load_file(input.c_str())) {
    result.note = "not valid XML";
    return result;
  }
  const pugi::xml_node root = original.document_element();
  const ProgramRun tool =
      RunProgram(programs.tool, {"mesh", input.string(), "-o", "mesh.json"}, dir.path());
  if (tool.status != 0) {
    // The message names the input again; the file column already does.
    std::string message = FirstLine(tool.err);
    const std::string prefix = "outline2d: " + input.string() + ": ";
    if (message.starts_with(prefix)) message.erase(0, prefix.size());
    result.note = "tool status " + std::to_string(tool.status) + ": " + message;
    return result;
  }
  try {
    WriteFile(dir / "fill.svg", FillPicture(json::parse(ReadFile(dir / "mesh.json")), root));
  } catch (const json::exception& e) {
    result.note = std::string("unreadable mesh: ") + e.what();
    return result;
  }
  const std::array<int, 2> size = PictureSize(root);
  Coverage coverage[2];
  const fs::path sources[2] = {input, dir / "fill.svg"};
  const char* names[2] = {"original.png", "fill.png"};
  for (int k = 0; k < 2; ++k) {
    // The same arguments for both, so that both land in the same viewport.
    const ProgramRun render =
        RunProgram(programs.rsvg,
                   {"--width", std::to_string(size[0]), "--height", std::to_string(size[1]),
                    "--keep-aspect-ratio", "--output", names[k], sources[k].string()},
                   dir.path());
    if (render.status != 0 || !ReadCoverage(dir / names[k], coverage[k])) {
      result.note = std::string("rsvg-convert could not render the ") +
                    (k == 0 ? "original" : "fill") + ": " + FirstLine(render.err);
      return result;
    }
    if (!programs.pictures.empty()) {
      fs::copy_file(dir / names[k],
                    programs.pictures / set / (input.stem().string() + "." + names[k]),
                    fs::copy_options::overwrite_existing);
    }
  }
  if (coverage[0].width != coverage[1].width || coverage[0].height != coverage[1].height) {
    result.note = "the renderings differ in size";
    return result;
  }
  result.iou = IntersectionOverUnion(coverage[0], coverage[1]);
  return result;
}

std::string CsvField(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
  return quoted + "\"";
}

TEST(ToolSvgField, FillCoversWhatRsvgConvertPaints) {
  Programs programs{FieldTool(), FindOnPath("rsvg-convert"), {}};
  ASSERT_TRUE(fs::exists(programs.tool)) << "the tool is not built: " << programs.tool;
  ASSERT_FALSE(programs.rsvg.empty())
      << "rsvg-convert is not on PATH (scripts/setup.sh installs it with librsvg2-bin)";
  if (const char* pictures = std::getenv("OUTLINE2D_FIELD_PICTURES")) {
    programs.pictures = pictures;
    for (const FieldSet& set : kSets) fs::create_directories(programs.pictures / set.folder);
  }

  struct Job {
    std::string set;
    fs::path input;
  };
  std::vector<Job> jobs;
  for (const FieldSet& set : kSets) {
    const fs::path folder = fs::path(OUTLINE2D_FIXTURES) / "svg" / set.folder;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.path().extension() == ".svg") inputs.push_back(entry.path());
    }
    std::sort(inputs.begin(), inputs.end());
    ASSERT_FALSE(inputs.empty()) << folder;
    for (const fs::path& input : inputs) jobs.push_back({set.folder, input});
  }

  const auto started = std::chrono::steady_clock::now();
  std::vector<FileResult> results(jobs.size());
  std::atomic<size_t> next{0};
  const unsigned workers = std::max(2u, std::thread::hardware_concurrency());
  {
    std::vector<std::jthread> pool;
    for (unsigned w = 0; w < workers; ++w) {
      pool.emplace_back([&] {
        const ScratchDirectory dir;
        for (size_t j; (j = next.fetch_add(1)) < jobs.size();) {
          results[j] = CompareFile(programs, jobs[j].set, jobs[j].input, dir);
        }
      });
    }
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  if (const char* csv = std::getenv("OUTLINE2D_FIELD_CSV")) {
    std::string rows = "set,file,iou,note\n";
    char iou[32];
    for (const FileResult& r : results) {
      std::snprintf(iou, sizeof iou, "%.6f", r.iou);
      rows += r.set + "," + CsvField(r.file) + "," + iou + "," + CsvField(r.note) + "\n";
    }
    WriteFile(csv, rows);
  }

  std::printf("%zu files in %.1f s, %u workers\n", results.size(), seconds, workers);
  for (const FieldSet& set : kSets) {
    std::vector<const FileResult*> disagreeing;
    size_t files = 0;
    for (const FileResult& r : results) {
      if (r.set != set.folder) continue;
      ++files;
      if (r.iou < kAgreeingIou) disagreeing.push_back(&r);
    }
    std::stable_sort(disagreeing.begin(), disagreeing.end(),
                     [](const FileResult* a, const FileResult* b) { return a->iou < b->iou; });
    const size_t agreeing = files - disagreeing.size();
    const double share = 100.0 * agreeing / files;
    std::printf("%-12s %4zu files, %4zu agree: %5.1f %% (floor %g %%)\n", set.folder, files,
                agreeing, share, set.floor);
    for (size_t i = 0; i < std::min(kListedPerSet, disagreeing.size()); ++i) {
      const FileResult& r = *disagreeing[i];
      std::printf("    %.3f  %s%s%s\n", r.iou, r.file.c_str(), r.note.empty() ? "" : "  ",
                  r.note.c_str());
    }
    if (disagreeing.size() > kListedPerSet) {
      std::printf("    ... and %zu more\n", disagreeing.size() - kListedPerSet);
    }
    EXPECT_GE(share, set.floor) << set.folder << ": " << agreeing << " of " << files
                                << " files agree with rsvg-convert";
  }
  std::fflush(stdout);
}

}  // namespace
}  // namespace outline2d::tool_test
