/*
 * Command line of the tool: a `mesh` command that turns one input, several, or folders of them
 * into output files, and a `demo` command that does the same for a bundled sample. RunCommandLine
 * binds the options to CommonOptions and MeshOptions, parses, and passes them to RunMesh or
 * RunDemo. For each input the path is read, load the library, run the pipeline, encode every
 * output, commit the files, then report. Errors travel as exceptions, and Failure or a handler for
 * RefusedError turns them into one line on standard error and an exit status.
 */
#include "cli.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "demo_sample.h"
#include "errors.h"
#include "input_file.h"
#include "json_reader.h"
#include "output_files.h"
#include "picture.h"
#include "pipeline.h"
#include "report.h"
#include "source.h"
#include "svg_reader.h"
#include "writers.h"

#ifndef OUTLINE2D_VERSION
// Used by --version when the build defines no version of its own.
#define OUTLINE2D_VERSION "unknown"
#endif

namespace outline2d::tool {

namespace {

namespace fs = std::filesystem;

enum class Format { kJson, kObj, kGltf, kGlb, kSvg, kPng };
// One table serves both the lookup in FormatNamed and the list of values --format accepts. A new
// entry also needs a case in Encode, and the error texts spell the names out separately. Names
// must be lower case, because FormatNamed lowers its argument before comparing.
const std::vector<std::pair<std::string, Format>> kFormats = {
    {"json", Format::kJson}, {"obj", Format::kObj}, {"gltf", Format::kGltf},
    {"glb", Format::kGlb},   {"svg", Format::kSvg}, {"png", Format::kPng}};

// Filled by whichever subcommand is parsed; both bind their flags to the same object.
struct CommonOptions {
  std::string library;
  bool verbose = false;
  bool quiet = false;
  bool stats = false;
  bool vertexNumbers = false;
};

// Options as typed, shared by every input of a run. RunMeshFile copies `svg` and `pipeline` and
// completes the copies, so one input cannot change the settings of the next.
struct MeshOptions {
  std::vector<std::string> inputs;
  std::vector<std::string> outputs;
  std::string format;
  SvgOptions svg;
  // Stored as the opposite of what the reader takes: RunMeshFile sets `strokes` to its negation.
  bool fillsOnly = false;
  // Empty when --shrink was not given, which leaves the pipeline's own default in place. Kept as a
  // double so that the range check runs before the narrowing to float.
  std::optional<double> shrink;
  size_t maxInputMiB = kDefaultMaxInputMiB;
  PipelineOptions pipeline;
};

std::optional<Format> FormatNamed(std::string name) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
  // plain char can hold for non-ASCII bytes.
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [known, format] : kFormats) {
    if (known == name) return format;
  }
  return std::nullopt;
}

// An explicit --format wins over the file name. Otherwise the extension decides without regard to
// case: "part.OBJ" gives ".OBJ", then "OBJ", then kObj. A name with no extension, or one ending in
// a bare dot, is refused, and so is "-".
Format FormatFor(const std::string& output, const std::string& option) {
  // Dereferenced without a test because the parser has already checked --format against the names
  // in kFormats.
  if (!option.empty()) return *FormatNamed(option);
  const std::string extension = fs::path(output).extension().string();
  const auto format = extension.size() > 1 ? FormatNamed(extension.substr(1)) : std::nullopt;
  if (!format) {
    Refuse(DisplayName(output) == "standard input" ? "-" : output,
           "cannot tell the output format from the name; use --format "
           "json|obj|gltf|glb|svg|png");
  }
  return *format;
}

// Turns a load failure into a RefusedError, so it ends as a refusal with a hint about --library
// rather than as a failure of the input being processed. In a batch this runs once for each input.
void LoadLibrary(const std::string& option) {
  try {
    outline2d::host::Host::Load(option);
  } catch (const std::runtime_error& e) {
    throw RefusedError(std::string(e.what()) + " (name the library with --library PATH)");
  }
}

// An output's bytes, or what makes them as they are written: a .glb, which grows with the mesh,
// goes to its file in pieces.
Content Encode(const PipelineResult& result, Format format, const std::string& output,
               const PictureOptions& picture, std::optional<std::string>& svg) {
  // Wraps finished text as a Content. The string is moved into the inner lambda, so the result
  // owns its bytes and does not depend on anything local to Encode.
  const auto bytes = [](std::string text) {
    return [text = std::move(text)](const ByteSink& write) { write(text); };
  };
  switch (format) {
    case Format::kJson:
      return bytes(WriteMeshJson(result));
    case Format::kObj:
      return bytes(WriteMeshObj(result));
    case Format::kGltf:
      return bytes(WriteMeshGltf(result, false));
    case Format::kGlb:
      // Captures `result` by reference, so the caller must keep the PipelineResult alive until the
      // content has been written. RunMeshFile does so by declaring it before its OutputFiles.
      return [&result](const ByteSink& write) { WriteMeshGlb(result, write); };
    case Format::kSvg:
    case Format::kPng:
      // The drawing is made once and kept in the caller's `svg`. With -o a.svg -o a.png the second
      // output reuses the text of the first, and the PNG is rendered from that same picture.
      if (!svg) svg = DrawSvgPicture(result, picture);
      return bytes(format == Format::kSvg ? *svg : RenderPng(*svg, output));
  }
  return {};
}

// Warnings and reports go to standard error when standard output carries a result.
std::ostream& ReportStream(const std::vector<std::string>& outputs) {
  // With outputs "-" and "a.obj" the statistics go to standard error, so they cannot mix with the
  // mesh bytes on standard output.
  const bool stdoutTaken = std::find(outputs.begin(), outputs.end(), "-") != outputs.end();
  return stdoutTaken ? std::cerr : std::cout;
}

void Report(const Input& input, const PipelineResult& result, const CommonOptions& common,
            const std::vector<std::string>& outputs) {
  // These are the pipeline's warnings only; RunMeshFile has already printed those from reading the
  // input.
  for (const std::string& warning : result.warnings) {
    std::cerr << "outline2d: " << OneLine(warning) << '\n';
  }
  std::ostream& out = ReportStream(outputs);
  if (common.stats) PrintStats(out, input, result);
  PrintSharing(out, result);
  if (common.verbose) {
    for (const std::string& path : outputs)
      std::cerr << "outline2d: wrote " << DisplayName(path) << '\n';
  }
}

// Checks what the parser cannot express, before any input is read. The isfinite tests are needed
// because NaN makes every comparison false and would pass the range tests alone. The --max-input
// ceiling of 2^40 MiB is 2^60 bytes, which still fits a 64-bit size_t.
void CheckMeshOptions(const MeshOptions& options) {
  if (options.svg.tolerance &&
      (!std::isfinite(*options.svg.tolerance) || *options.svg.tolerance <= 0)) {
    throw RefusedError("--tolerance must be a positive number");
  }
  // The upper bound keeps the later conversion to float finite: 1e30 is far below the largest
  // float, about 3.4e38.
  if (options.shrink &&
      (!std::isfinite(*options.shrink) || *options.shrink < 0 || *options.shrink > 1e30)) {
    throw RefusedError("--shrink must be a distance of 0 or more");
  }
  // Shifted into bytes, the limit must stay well inside size_t.
  if (options.maxInputMiB < 1 || options.maxInputMiB > (size_t{1} << 40)) {
    throw RefusedError("--max-input must be a size in MiB from 1 to 2^40");
  }
  // Two results on one stream would run together with nothing to separate them.
  if (std::count(options.outputs.begin(), options.outputs.end(), "-") > 1) {
    throw RefusedError("-o -: only one output can go to standard output");
  }
}

// Runs the pipeline on one input and writes its outputs; returns the fill's triangle count.
int32_t RunMeshFile(const std::string& inputPath, const std::vector<std::string>& outputs,
                    const MeshOptions& options, const CommonOptions& common) {
  SvgOptions reading = options.svg;
  reading.strokes = !options.fillsOnly;
  PipelineOptions pipeline = options.pipeline;
  if (options.shrink) pipeline.shrink = static_cast<float>(*options.shrink);
  std::vector<Format> formats;
  // Formats are settled before reading, so an output name that gives no format is refused before
  // any long work starts.
  for (const std::string& output : outputs) formats.push_back(FormatFor(output, options.format));
  pipeline.stats = common.stats;
  // Held in an optional so it can be ended early by reset() while the rest of the function goes
  // on. The pipeline gets a raw pointer to it, so it must live until RunPipeline has returned.
  std::optional<Progress> progress(std::in_place, DisplayName(inputPath), !common.quiet);
  pipeline.progress = &*progress;
  progress->stage("reading");
  const Input input = ReadInput(inputPath, reading, pipeline.repair, options.maxInputMiB);
  for (const std::string& warning : input.warnings)
    progress->print("outline2d: " + OneLine(warning));
  if (common.verbose) progress->print("outline2d: read " + DescribeInput(input));
  // Comes after reading, so an input that ReadInput refuses is reported without the library being
  // loaded.
  LoadLibrary(common.library);
  const PipelineResult result = RunPipeline(input, pipeline);

  progress->stage("writing");
  const PictureOptions picture{common.vertexNumbers, fs::path(input.name).filename().string()};
  std::optional<std::string> svg;
  OutputFiles files;
  // Everything is encoded and added before the single commit. An exception from Encode, such as a
  // failed PNG rendering, leaves the function before commit is called for any output. formats[i]
  // belongs to outputs[i].
  for (size_t i = 0; i < outputs.size(); ++i) {
    files.add(outputs[i], Encode(result, formats[i], outputs[i], picture, svg));
  }
  files.commit();
  progress.reset();  // the reports below go where the progress line was
  Report(input, result, common, outputs);
  int32_t triangles = 0;
  // fillCount counts three per triangle, so a part with a fillCount of 12 adds 4.
  for (const MeshPart& part : result.meshes) triangles += part.mesh.fillCount / 3;
  return triangles;
}

int Fail(int status, const std::string& message) {
  std::cerr << "outline2d: " << OneLine(message) << '\n';
  return status;
}

// The exit status and the one line that says what went wrong with `file`, for the exception
// being handled.
int Failure(const std::string& file, bool verbose) {
  // Rethrows the exception in flight so that one list of handlers serves every caller. It must be
  // called from inside a catch block; with no exception being handled, `throw;` ends the program.
  // The specific types must stay above std::exception, or it would take them first.
  try {
    throw;
  } catch (const RefusedError& e) {
    return Fail(kExitRefused, e.what());
  } catch (const LibraryFailure& e) {
    // The full message is used when there is no context to show or when -v asks for it. Otherwise
    // the line gives the context and the routine's name, and points to -v.
    if (e.context.empty() || verbose) return Fail(kExitLibraryFailure, file + ": " + e.what());
    return Fail(kExitLibraryFailure,
                file + ": " + e.context + " (" + e.routine() + " failed; -v gives its message)");
  } catch (const outline2d::host::InvalidInput& e) {
    return Fail(kExitRefused, file + ": refused by the host: " + e.what());
  } catch (const std::bad_alloc&) {
    return Fail(kExitRefused, file + ": out of memory");
  } catch (const std::exception& e) {
    return Fail(kExitRefused, file + ": " + e.what());
  } catch (...) {
    // Nothing the tool throws lands here; a library it links might.
    return Fail(kExitRefused, file + ": failed with an exception of unknown type");
  }
}

// Filters the entries of a folder only. A file named directly on the command line skips this test
// and goes to the reader whatever its extension.
bool Readable(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".svg" || extension == ".svgz" || extension == ".json" ||
         extension == ".geojson";
}

// Several inputs, or a folder of them: each writes DIR/<name>.<format> and gets one line, on
// standard output when it is done and on standard error when it is not. The status is the
// worst of them.
int RunMeshBatch(const MeshOptions& options, const CommonOptions& common) {
  std::vector<std::string> inputs;
  for (const std::string& input : options.inputs) {
    std::error_code error;
    if (input != "-" && fs::is_directory(input, error)) {
      std::vector<std::string> found;
      for (const auto& entry : fs::directory_iterator(input, error)) {
        if (entry.is_regular_file(error) && Readable(entry.path())) {
          found.push_back(entry.path().string());
        }
      }
      if (error) Refuse(input, "cannot list the folder: " + error.message());
      // Directory iteration has no fixed order; sorting makes the order of processing and of the
      // printed lines repeatable.
      std::sort(found.begin(), found.end());
      inputs.insert(inputs.end(), found.begin(), found.end());
    } else {
      inputs.push_back(input);
    }
  }
  // A lone "-" never gets here, since RunMesh sends it straight to RunMeshFile.
  if (std::count(inputs.begin(), inputs.end(), "-") > 0) {
    throw RefusedError("-: standard input can only be read as the one input");
  }
  if (options.outputs.size() != 1 || options.format.empty()) {
    throw RefusedError(
        "several inputs write into one folder: give -o DIR/ and --format "
        "json|obj|gltf|glb|svg|png");
  }
  const fs::path directory = options.outputs.front();
  std::error_code error;
  fs::create_directories(directory, error);
  // Tests the outcome instead of the error from creating it, so a folder that already exists is
  // accepted.
  if (!fs::is_directory(directory, error)) {
    Refuse(options.outputs.front(), "cannot create the folder for the outputs");
  }
  std::string extension = options.format;
  // The --format check ignores case but leaves the text as typed, so "PNG" is lowered here to give
  // files ending in ".png".
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::vector<std::string> outputs;
  for (const std::string& input : inputs) {
    // "art/logo.svg" with -o out and --format png becomes "out/logo.png". The extension is
    // appended as text, so a stem with a dot survives: "a.b.svg" gives "a.b.png".
    const std::string output = (directory / fs::path(input).stem()).string() + "." + extension;
    // Inputs "x/logo.svg" and "y/logo.json" share a stem and would overwrite each other. The whole
    // batch is refused before the first input is processed.
    if (std::find(outputs.begin(), outputs.end(), output) != outputs.end()) {
      Refuse(input, "another input would also write " + output);
    }
    outputs.push_back(output);
  }
  if (inputs.empty()) throw RefusedError("no inputs: the folders hold no .svg, .json or .geojson");
  int status = kExitOk;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // Each input is caught on its own, so one failure does not stop the rest. With the statuses
    // listed in the help, a library failure (1) and a refusal (2) in one batch give 2.
    try {
      const int32_t triangles = RunMeshFile(inputs[i], {outputs[i]}, options, common);
      std::cout << inputs[i] << ": " << triangles << " fill triangles, wrote " << outputs[i]
                << std::endl;
    } catch (...) {
      status = std::max(status, Failure(inputs[i], common.verbose));
    }
  }
  return status;
}

// Picks between a single file and a batch; one folder counts as a batch even if it holds one file.
// front() is valid because the parser requires at least one input. A path that does not exist is
// not a directory, so it goes to RunMeshFile and fails in reading.
int RunMesh(const MeshOptions& options, const CommonOptions& common) {
  CheckMeshOptions(options);
  std::error_code error;
  const std::string& first = options.inputs.front();
  if (options.inputs.size() > 1 || (first != "-" && fs::is_directory(first, error))) {
    return RunMeshBatch(options, common);
  }
  try {
    RunMeshFile(first, options.outputs, options, common);
  } catch (const RefusedError&) {
    throw;
  } catch (...) {
    return Failure(DisplayName(first), common.verbose);
  }
  return kExitOk;
}

// Walks PATH one entry at a time. For "/bin:/usr/bin" the entries span 0 to 4 and 5 to 13, then
// begin becomes 14 and the loop ends. The last entry has no colon, so find returns npos and
// std::min brings it back to the length. Empty entries are skipped, and an unset PATH finds
// nothing.
bool HaveRsvgConvert() {
  const char* path = std::getenv("PATH");
  std::string paths = path ? path : "";
  size_t begin = 0;
  while (begin <= paths.size()) {
    const size_t end = std::min(paths.find(':', begin), paths.size());
    const fs::path candidate = fs::path(paths.substr(begin, end - begin)) / "rsvg-convert";
    std::error_code error;
    if (end > begin && fs::is_regular_file(candidate, error)) return true;
    begin = end + 1;
  }
  return false;
}

// Follows the same order as RunMeshFile, but with fixed output names, no progress line and errors
// left to RunCommandLine. An existing directory is fine.
void RunDemo(const std::string& directory, const CommonOptions& common) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) Refuse(directory, "cannot create the directory: " + error.message());
  Input input = ReadJsonInput(kDemoSample, kDemoSampleName);
  LoadLibrary(common.library);
  PipelineOptions options;
  options.stats = common.stats;
  const PipelineResult result = RunPipeline(input, options);
  const PictureOptions picture{common.vertexNumbers, std::string("demo: ") + kDemoSampleName};
  const std::string svg = DrawSvgPicture(result, picture);
  const fs::path base = fs::path(directory) / "outline2d-demo";
  OutputFiles files;
  files.add(base.string() + ".json", WriteMeshJson(result));
  files.add(base.string() + ".svg", svg);
  // Checked first so that a machine without the converter still gets the JSON and SVG, with a note
  // at the end, instead of a failed demo.
  const bool png = HaveRsvgConvert();
  if (png) files.add(base.string() + ".png", RenderPng(svg, base.string() + ".png"));
  files.commit();
  for (const std::string& warning : result.warnings) {
    std::cerr << "outline2d: " << OneLine(warning) << '\n';
  }
  if (common.stats) PrintStats(std::cout, input, result);
  std::cout << "outline2d demo: " << kDemoSampleName << ", "
            << result.meshes.front().mesh.fillCount / 3 << " fill triangles; wrote";
  for (const std::string& path : files.paths()) std::cout << ' ' << path;
  std::cout << '\n';
  if (!png) std::cout << "(no PNG: rsvg-convert, from Debian's librsvg2-bin, is not installed)\n";
}

// Called once for each subcommand with the same `common`, so these flags are given after the
// subcommand's name. The parser keeps references to the fields, so `common` must outlive the
// parse.
void AddCommonOptions(CLI::App& command, CommonOptions& common) {
  command
      .add_option("--library", common.library,
                  "liboutline2d.so to load (default: the one installed beside the tool)")
      ->type_name("PATH");
  command.add_flag("-v,--verbose", common.verbose, "Say what is read and written");
  command.add_flag("-q,--quiet", common.quiet,
                   "Show no progress (shown on a terminal for runs longer than a second)");
  command.add_flag("--stats", common.stats,
                   "Print counts, areas, time per stage and peak host-tracked memory");
  command.add_flag("--numbers", common.vertexNumbers, "Number the outline vertices in pictures");
}

}  // namespace

int RunCommandLine(int argc, char** argv) {
  CLI::App app(
      "outline2d: outline edge models, edge-quad meshes and interior fills from "
      "polygon, SVG, line-list and triangle files, with pictures.",
      "outline2d");
  app.set_version_flag("--version", std::string("outline2d ") + OUTLINE2D_VERSION);
  // Exactly one subcommand must be given, which lets the code after parsing treat "not mesh" as
  // "demo".
  app.require_subcommand(1);
  app.footer(
      "Exit status: 0 done, 1 the library reported a failure, 2 refused (bad options, bad "
      "or missing input, an output that cannot be written).");

  CommonOptions common;
  MeshOptions mesh;
  CLI::App* meshCommand = app.add_subcommand(
      "mesh", "Run the pipeline on a file and write the mesh, its picture and reports");
  meshCommand
      ->add_option("inputs", mesh.inputs,
                   "Polygon JSON, GeoJSON, line-list JSON, triangle-mesh JSON or SVG "
                   "files, or folders of them; - reads standard input. Several inputs write "
                   "into the folder -o DIR/ in the --format given")
      ->required();
  // Taking no extra arguments limits each -o to one value. In "-o a.obj in.svg" the second name
  // therefore stays an input instead of becoming another output.
  meshCommand
      ->add_option("-o,--output", mesh.outputs,
                   "Output file (repeatable): .json .obj .gltf .glb .svg .png; - writes "
                   "standard output (with --format)")
      ->allow_extra_args(false)
      ->type_name("FILE");
  std::vector<std::string> formatNames;
  for (const auto& [name, format] : kFormats) formatNames.push_back(name);
  meshCommand->add_option("--format", mesh.format, "Format of every output, whatever its name")
      ->check(CLI::IsMember(formatNames, CLI::ignore_case));
  meshCommand->add_flag("--clean", mesh.pipeline.clean,
                        "Rewrite the closed outlines into simple rings (even-odd union) first");
  meshCommand->add_option("--shrink", mesh.shrink, "Contract the closed outlines by distance D")
      ->type_name("D");
  // Uses a callback because the flag has to clear a setting; a flag bound to a bool would set it
  // to true.
  meshCommand->add_flag(
      "--no-repair", [&mesh](std::int64_t) { mesh.pipeline.repair = false; },
      "Polygon files: keep crossing, overlapping and degenerate rings as they are (the fill may "
      "then leave parts out; degenerate rings refuse the file)");
  meshCommand->add_flag("--flip", mesh.pipeline.flip, "Reverse the winding of every shape");
  meshCommand->add_flag("--sharing", mesh.pipeline.sharing,
                        "Report the vertices that start more than one edge");
  meshCommand
      ->add_option("--tolerance", mesh.svg.tolerance,
                   "How far flattened SVG curves may stray from the curve, in output units "
                   "(default: 1/4000 of the drawing's larger side)")
      ->type_name("T");
  meshCommand
      ->add_option("--max-input", mesh.maxInputMiB,
                   "Refuse inputs larger than this, read or decompressed (default: 1024)")
      ->type_name("MIB");
  meshCommand->add_flag("--fills-only", mesh.fillsOnly,
                        "SVG: leave strokes out; only fills are drawn");
  meshCommand->add_flag("--strict", mesh.svg.strict,
                        "SVG: refuse the file at the first piece that cannot be drawn (text, "
                        "images, bad data) instead of skipping it with a warning");
  AddCommonOptions(*meshCommand, common);

  std::string demoDirectory = ".";
  CLI::App* demoCommand = app.add_subcommand(
      "demo", "Run the pipeline on the bundled sample; write its picture and mesh JSON");
  demoCommand
      ->add_option("-o,--output", demoDirectory, "Directory for outline2d-demo.svg, .png and .json")
      ->default_val(".")
      ->type_name("DIR");
  AddCommonOptions(*demoCommand, common);

  // Help and version requests arrive as exceptions derived from ParseError, so their handlers must
  // come first. app.exit prints the text and returns success, while real parse errors get the
  // tool's own refusal status in place of CLI11's codes.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForAllHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return Fail(kExitRefused, std::string(e.what()) + " (see outline2d --help)");
  }

  try {
    if (meshCommand->parsed()) return RunMesh(mesh, common);
    RunDemo(demoDirectory, common);
  } catch (const RefusedError& e) {
    return Fail(kExitRefused, e.what());
  } catch (...) {
    // Reached by demo failures and by mesh errors raised outside the handling of a single input,
    // such as a filesystem error while a folder is being listed.
    return Failure(meshCommand->parsed() ? DisplayName(mesh.inputs.front()) : kDemoSampleName,
                   common.verbose);
  }
  return kExitOk;
}

}  // namespace outline2d::tool
