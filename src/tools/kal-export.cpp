// kal-export: the options, checked, turned into one call of the exporter.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>

#include "export/gif.h"
#include "export/png_sequence.h"
#include "export/ppm.h"
#include "export/scale.h"
#include "export/settings.h"
#include "export/spin.h"
#include "platform/quote.h"
#include "platform/signals.h"
#include "version.h"

namespace {

constexpr const char* kProgram = "kal-export";
constexpr long kMaxFrames = 1000000;
// The upper bound for a --jobs value given by the user; the next constant caps only the automatic
// choice.
constexpr int kMaxJobs = 64;
constexpr int kDefaultJobs = 8;

constexpr const char* kDescription =
    "Renders a spin of the object in FILE as the viewer draws it (the same frames, "
    "pixel for pixel) and writes it to OUT:\n"
    "  NAME.gif          an animated GIF that loops\n"
    "  NAME-%04d.png     one palette PNG per frame (%d, %0Nd or {frame} is the frame's "
    "number in the spin, from 1)\n"
    "  NAME.png          the one frame after the --start frames skipped\n"
    "  -                 the frames as binary PPM on standard output, for a video "
    "encoder:\n"
    "                    kal-export cube.K04 -o - | ffmpeg -f image2pipe -c:v ppm "
    "-framerate 50 -i - -pix_fmt yuv420p cube.mp4\n";

// A message is one line that a terminal shows as it is, whatever the
// outside text in it (a file name, a value given, the reader's words) holds.
constexpr std::size_t kMaxMessageChars = 1000;

// Goes to standard error because standard output may be carrying the frames.
void say(const std::string& line) {
  std::fprintf(stderr, "%s: %s\n", kProgram, quote::shown(line, kMaxMessageChars).c_str());
}

// Returns the status for a wrong command line, 2, so that main can report and leave in one
// statement. A failure while exporting returns 1 instead.
int usage_error(const std::string& line) {
  say(line);
  return 2;
}

// A bar on standard error, redrawn at most a few times a second; nothing
// unless standard error is a terminal.
class ProgressBar {
 public:
  explicit ProgressBar(bool shown) : shown_(shown) {}
  // Covers the returns from main that do not clear the bar themselves, such as the successful one.
  ~ProgressBar() { clear(); }
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void update(long done, long total) {
    if (!shown_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first call and the one that reaches the total are drawn whatever the time; those between
    // wait for 100 ms to pass. The steady clock keeps a change of the system time from freezing
    // the bar.
    if (done < total && drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
    last_ = now;
    drawn_ = true;
    constexpr int kWidth = 30;
    // Rounds down: 90 of 360 frames fill 7 of the 30 places. A total of 0 shows a full bar and
    // avoids the division.
    const int filled = total > 0 ? static_cast<int>(done * kWidth / total) : kWidth;
    std::string bar(static_cast<std::size_t>(filled), '#');
    bar.append(static_cast<std::size_t>(kWidth - filled), '.');
    // The carriage return without a line end makes each drawing overwrite the one before.
    std::fprintf(stderr, "\r%s: [%s] %ld/%ld frames", kProgram, bar.c_str(), done, total);
    std::fflush(stderr);
  }

  void clear() {
    // Nothing is written unless a bar is on the line, so repeated calls are harmless and no escape
    // sequence reaches a redirected standard error.
    if (!drawn_) return;
    std::fprintf(stderr, "\r\033[K");
    std::fflush(stderr);
    drawn_ = false;
  }

 private:
  bool shown_;
  bool drawn_ = false;
  std::chrono::steady_clock::time_point last_{};
};

// Turns the output kind settled by parse_output into the object that receives the frames. A new
// OutputKind needs its case here, since main uses the result without a null test.
std::unique_ptr<exporter::FrameSink> make_sink(const exporter::Settings& s) {
  using exporter::OutputKind;
  switch (s.output.kind) {
    case OutputKind::Gif:
      return std::make_unique<exporter::GifSink>(s.output.name,
                                                 exporter::GifSettings{s.scale, s.fps});
    case OutputKind::PngSequence:
    case OutputKind::PngSingle:
      // File numbers count from 1 over the whole spin, skipped frames included: with --start 10
      // the first file is number 11.
      return std::make_unique<exporter::PngSink>(s.output.name, s.output.pattern, s.start + 1,
                                                 s.scale);
    case OutputKind::PpmStream:
      return std::make_unique<exporter::PpmSink>(stdout, "standard output", s.scale);
  }
  return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{kDescription, kProgram};
  app.set_version_flag("--version", std::string(kProgram) + " " + kal::kVersion);
  app.get_formatter()->column_width(24);

  exporter::Settings s;
  // These three are taken as text and parsed after the command line has been read. An empty
  // distance or light leaves the value already in the settings.
  std::string mode = "y";
  std::string distance;
  std::string light;
  app.add_option("FILE", s.input,
                 "the object file (.K04), or a mesh file (.obj, .stl, ...) to import")
      ->required();
  app.add_option("-o,--output", s.output.name, "where the frames go (see above)")->required();
  app.add_option("--mode", mode,
                 "the viewer's viewing mode: x, y or z (one axis) or a (all three); default y");
  auto* frames = app.add_option("--frames", s.frames,
                                "how many frames; default 360, one whole turn, which loops");
  app.add_option("--start", s.start, "frames to skip first; default 0");
  app.add_option("--distance", distance,
                 "the viewing distance, a whole number -32768..32767 (0x100 hex, 0400 octal "
                 "also read); default 256");
  app.add_option("--light", light,
                 "the light's direction X,Y,Z (X right, Y up, Z toward you), not 0,0,0; "
                 "default 10,10,10");
  app.add_option("--scale", s.scale, "enlarge each pixel to K x K, K 1..16; default 1");
  app.add_option("--fps", s.fps,
                 "GIF frames per second, 0.01..100; default 50 (a GIF counts in hundredths of "
                 "a second, and browsers slow down frames shorter than 2)");
  // 0 stands for "not given" and is replaced further down by a number of jobs.
  int jobs = 0;
  app.add_option("--jobs", jobs,
                 "draw and encode with up to N processor cores, 1..64 (1: one after the "
                 "other); default: those this process may use, up to 8. The output is "
                 "the same whatever N");
  app.add_flag("-q,--quiet", s.quiet, "no progress bar");

  // Help and version requests are themselves kinds of ParseError in CLI11, so their handlers must
  // come first; otherwise asking for help would end as a usage error.
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp& e) {
    return app.exit(e);
  } catch (const CLI::CallForVersion& e) {
    return app.exit(e);
  } catch (const CLI::ParseError& e) {
    return usage_error(std::string(e.what()) + " (see --help)");
  }

  std::string err;
  if (!exporter::parse_mode(mode, s.mode, err)) return usage_error("--mode: " + err);
  if (s.frames < 1 || s.frames > kMaxFrames) {
    return usage_error("--frames: " + std::to_string(s.frames) + " is not 1.." +
                       std::to_string(kMaxFrames));
  }
  if (s.start < 0 || s.start > kMaxFrames) {
    return usage_error("--start: " + std::to_string(s.start) + " is not 0.." +
                       std::to_string(kMaxFrames));
  }
  if (!distance.empty()) {
    std::int16_t d = 0;
    if (!exporter::parse_distance(distance, d, err)) return usage_error("--distance: " + err);
    s.distance = d;
  }
  if (!light.empty()) {
    LightSourceTYPE l;
    if (!exporter::parse_light(light, l, err)) return usage_error("--light: " + err);
    s.light = l;
  }
  if (s.scale < 1 || s.scale > exporter::kMaxScale) {
    return usage_error("--scale: " + std::to_string(s.scale) + " is not 1..16");
  }
  // A typed --jobs 0 has the same value as an absent option; only the count tells them apart, and
  // the typed one is refused.
  if (jobs < 0 || jobs > kMaxJobs || (jobs == 0 && app.count("--jobs") > 0)) {
    return usage_error("--jobs: " + std::to_string(jobs) + " is not 1.." +
                       std::to_string(kMaxJobs));
  }
  // Must follow the range check, which still needs to see the 0. With 16 cores available this
  // gives 8, with 4 it gives 4.
  if (jobs == 0) jobs = std::min(exporter::available_jobs(), kDefaultJobs);
  if (!exporter::parse_fps(s.fps, err)) return usage_error("--fps: " + err);
  if (!exporter::parse_output(s.output.name, s.output, err)) return usage_error("-o: " + err);
  // A name without a frame number can hold one picture. An explicit --frames 1 is accepted and
  // another count is refused, while the default count is quietly replaced by 1.
  if (s.output.kind == exporter::OutputKind::PngSingle) {
    if (frames->count() > 0 && s.frames != 1) {
      return usage_error("--frames: '" + s.output.name +
                         "' holds one frame (put %d or {frame} in the name for a sequence)");
    }
    s.frames = 1;
  }
  // Binary picture data would garble a terminal, so this is refused before a sink exists.
  if (s.output.kind == exporter::OutputKind::PpmStream && ::isatty(STDOUT_FILENO) != 0) {
    return usage_error("-o -: standard output is a terminal; pipe the frames into a program");
  }

  // Ctrl+C (or SIGTERM, SIGHUP) stops the spin at its next frame; the
  // files begun are removed before the program ends by the signal.
  signals::install();
  // Declared outside the try block so that the handlers can clear the bar before they print; a
  // message would otherwise land on the bar's line.
  ProgressBar bar(!s.quiet && ::isatty(STDERR_FILENO) != 0);
  // Also outside the try block, because the handler for an interruption has to destroy the sink
  // itself.
  std::unique_ptr<exporter::FrameSink> sink;
  try {
    sink = make_sink(s);
    const exporter::SpinResult result = exporter::run_spin(
        s, *sink, [&bar](long done, long total) { bar.update(done, total); }, jobs);
    bar.clear();
    // A refused spin leaves without finish(), which is called only for a spin that ran to its end.
    if (result.status != 0) {
      say(result.refusal);
      return result.status;
    }
    // Inside the try block, so that a Failure thrown while completing the output is reported like
    // one thrown during the spin.
    sink->finish();
  } catch (const exporter::Failure& failure) {
    bar.clear();
    say(failure.what());
    return 1;
  } catch (const exporter::Interrupted& interrupted) {
    bar.clear();
    // The order matters: a signal with its default action ends the process without running
    // destructors, so the sink must be gone before the signal is raised.
    sink.reset();
    // With the default action restored, the parent process sees that the program died from the
    // signal and not from an ordinary exit.
    std::signal(interrupted.signal, SIG_DFL);
    std::raise(interrupted.signal);
    // Reached only if the raised signal did not end the process. It follows the shell's
    // convention, for example 130 for SIGINT, which is 2.
    return 128 + interrupted.signal;
  }
  return 0;
}
