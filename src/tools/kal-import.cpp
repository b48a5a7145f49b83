// kal-import: a mesh file of any common format into an object file for the
// viewer, or (--check) warnings about an object file as it stands.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "import/check.h"
#include "import/files.h"
#include "import/import.h"
#include "platform/quote.h"
#include "version.h"

namespace {

constexpr const char* kName = "kal-import";

// A message is one line that a terminal shows as it is, whatever the
// outside text in it (a file name, the reader's words) holds.
constexpr std::size_t kMaxMessageChars = 1000;

std::string Tame(const std::string& text) { return quote::shown(text, kMaxMessageChars); }

// Standard error keeps messages apart from the object text or the warnings, which may be on
// standard output.
void Say(const std::string& text) { std::fprintf(stderr, "%s: %s\n", kName, Tame(text).c_str()); }

// Gives the part after the last slash, or the whole path when it has none. The object file's
// header names its source this way, without the folders.
std::string BaseName(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// With quiet, the status alone.
int Check(const std::string& path, bool quiet) {
  // Status 1 means either that the file could not be read or that there were warnings; 0 means it
  // was read and raised none.
  std::string bytes;
  std::string error;
  if (!kalimport::ReadWholeFile(path, bytes, error)) {
    Say(kalimport::OneLine(path) + ": cannot read it: " + error);
    return 1;
  }
  const std::vector<kalimport::Warning> warnings = kalimport::CheckObjectText(bytes);
  if (!quiet) {
    for (const kalimport::Warning& w : warnings) {
      // Path, line number and message in the form compilers use, which many editors can follow to
      // the line.
      std::printf("%s:%d: warning: %s\n", Tame(kalimport::OneLine(path)).c_str(), w.line,
                  Tame(w.text).c_str());
    }
  }
  // Buffered output may fail only when it is flushed. Without this test a full disk could lose
  // warnings unnoticed.
  if (std::fflush(stdout) != 0) {
    Say("cannot write to standard output");
    return 1;
  }
  return warnings.empty() ? 0 : 1;
}

// Records the conversion's settings for the header of the object file. The axes are listed even
// when they were defaulted, since the front can depend on the up axis; colour and polygon limit
// appear only when they differ from their defaults.
std::string OptionsLine(const kalimport::Options& o) {
  std::string line = std::string("options: --up ") + kalimport::AxisName(o.up) + " --front " +
                     kalimport::AxisName(o.front);
  line += o.size > 0 ? " --size " + std::to_string(o.size) : std::string(" (sized to the screen)");
  if (o.colour != 0) line += " --color " + std::to_string(o.colour);
  if (o.max_polygons != kalimport::kMaxCount) {
    line += " --max-polygons " + std::to_string(o.max_polygons);
  }
  return line;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{
      "Converts a mesh file (OBJ, STL, PLY, OFF, glTF, 3DS, Collada and the other formats of the "
      "asset library) into an object file for kal, written to standard output or to -o OUT.",
      kName};
  app.set_version_flag("--version", std::string(kName) + " " + kal::kVersion);
  std::string input;
  std::string output;
  std::string up = "y";
  // Left empty to mean "not given": the default front can be chosen only once the up axis is
  // known.
  std::string front;
  kalimport::Options options;
  bool quiet = false;
  bool check = false;
  app.add_option("IN", input, "the mesh file (with --check: the object file)")->required();
  CLI::Option* output_option =
      app.add_option("-o,--output", output, "the object file to write (default: standard output)");
  CLI::Option* up_option =
      app.add_option("--up", up, "the model's up axis: x, y, z, -x, -y or -z (default y)");
  CLI::Option* front_option = app.add_option(
      "--front", front,
      "the model's front, toward the viewer at all angles 0 (default z; -y when up is z, y when "
      "up is -z)");
  // The range applies to a value the user gives, so the unset size, which means fitting the
  // screen, does not trip it.
  CLI::Option* size_option =
      app.add_option("--size", options.size,
                     "the radius of the object in object units (default: fit the screen)")
          ->check(CLI::Range(1, kalimport::kMaxCoordinate));
  CLI::Option* colour_option =
      app.add_option("--color,--colour", options.colour, "one colour for every polygon, 1..7")
          ->check(CLI::Range(1, kalimport::kColourCount));
  CLI::Option* budget_option =
      app.add_option("--max-polygons", options.max_polygons,
                     "simplify to at most this many polygons (default 32767)")
          ->check(CLI::Range(1, kalimport::kMaxCount));
  app.add_flag("-q,--quiet", quiet,
               "no report on standard error (with --check: no warnings, the exit status alone)");
  app.add_flag("--check", check,
               "warn about an object file's traps (joined numbers, short counts, faces that are "
               "not flat, not convex or facing inward, unused vertices) on standard output; exit "
               "status 1 when it warned")
      // It converts nothing: an option of the conversion beside it is a mistake.
      ->excludes(output_option)
      ->excludes(up_option)
      ->excludes(front_option)
      ->excludes(size_option)
      ->excludes(colour_option)
      ->excludes(budget_option);
  // The axis checks sit in the same try block as the parsing, so their ValidationError, a kind of
  // ParseError, ends in the same message and status 2.
  try {
    app.parse(argc, argv);
    if (!kalimport::ParseAxis(up, options.up)) {
      throw CLI::ValidationError("--up", "not an axis: " + up);
    }
    if (front.empty()) {
      options.front = kalimport::DefaultFront(options.up);
    } else if (!kalimport::ParseAxis(front, options.front)) {
      throw CLI::ValidationError("--front", "not an axis: " + front);
    }
    // Dropping the lowest bit removes the sign and leaves the axis. This relies on each axis and
    // its opposite being numbered as a pair, such as 2 and 3, which both give 1. Thus --up y with
    // --front -y is refused.
    if ((static_cast<int>(options.up) >> 1) == (static_cast<int>(options.front) >> 1)) {
      throw CLI::ValidationError("--front", "must be another axis than --up");
    }
  } catch (const CLI::CallForHelp&) {
    // Help and version go to standard output with status 0. Both handlers must stay above the one
    // for ParseError, which would catch them too.
    std::printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::CallForVersion&) {
    std::printf("%s\n", app.version().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    Say(kalimport::OneLine(e.what()) + " (see --help)");
    return 2;
  }

  // Leaves before anything is imported; the conversion options were already excluded by the
  // parser.
  if (check) return Check(input, quiet);

  const bool progress = !quiet && isatty(STDERR_FILENO) != 0;
  if (progress)
    std::fprintf(stderr, "%s: reading %s ...", kName, Tame(kalimport::OneLine(input)).c_str());
  const kalimport::Result result = kalimport::ImportFile(input, options);
  // Erases the unfinished "reading" line, so that the error or the report starts on a clean one.
  if (progress) std::fprintf(stderr, "\r\033[K");
  const std::string quoted = kalimport::OneLine(input);
  if (!result.ok()) {
    // An object file given to be converted: say what it is for.
    std::string extension = input.size() >= 4 ? input.substr(input.size() - 4) : "";
    // The cast to unsigned char is needed because tolower is undefined for negative values, which
    // bytes of a non-ASCII name can have.
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Searching backwards from position 0 tests for a prefix. The hint depends on the reader's
    // exact words; if they change, the general message below is given instead.
    if (extension == ".k04" && result.error.rfind("cannot read it: No suitable reader", 0) == 0) {
      Say(quoted + ": an object file already: kal shows it, kal-import --check lints it");
      return 1;
    }
    Say(quoted + ": " + result.error);
    return 1;
  }
  // The text is complete in memory before any of it is written, so a failed import sends no
  // partial object to the output.
  const std::string text = kalimport::ObjectText(
      result.model,
      {std::string("made by kal-import ") + kal::kVersion + " from " + BaseName(input),
       OptionsLine(options)});
  if (output.empty()) {
    // Both tests are needed: a short write shows in the count, while an error held back by
    // buffering shows only at the flush.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() ||
        std::fflush(stdout) != 0) {
      Say("cannot write to standard output");
      return 1;
    }
  } else {
    std::string error;
    if (!kalimport::WriteFileAtomically(output, text, error)) {
      Say(kalimport::OneLine(output) + ": cannot write it: " + error);
      return 1;
    }
  }
  // What was done, once it is done.
  if (!quiet) {
    // On standard error, so the report does not mix with an object written to standard output.
    std::fprintf(
        stderr, "%s\n",
        kalimport::FormatReport(result.report, std::string(kName) + ": " + quoted + ": ").c_str());
  }
  return 0;
}
