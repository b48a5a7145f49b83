#include "export/spin.h"

#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "display/palette.h"
#include "export/gif.h"
#include "geometry/light.h"
#include "geometry/view.h"
#include "import/import.h"
#include "import/reader.h"
#include "import/store.h"
#include "model/loader.h"
#include "model/object.h"
#include "platform/backend.h"
#include "platform/host.h"
#include "platform/keyboard.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/signals.h"
#include "platform/vga.h"
#include "render/frame.h"
#include "render/list_and_clip.h"
#include "render/overlay.h"
#include "render/viewing.h"
#include "shell/mesh_reader.h"
#include "shell/shell.h"

namespace exporter {
namespace {

constexpr const char* kSpace = " ";

// The emulated PC's screen as the exporter sees it: nothing shown, no time
// spent, every flipped page handed to the sink; console text kept, for the
// loader's line when it refuses the file.
class SinkBackend final : public pc::Backend {
 public:
  explicit SinkBackend(const pc::BackendContext& context) : screen_(context.screen) {}

  bool open(std::string&) override { return true; }
  void retrace() override {}
  void present() override {}
  void page_flipped() override {
    ++flips_;
    if (sink_ == nullptr || flips_ <= skip_ || kept_ >= total_) return;
    const Palette palette = screen_.dac_colours();
    sink_->add(Frame{screen_.visible_page(), vga::kScreenWidth, vga::kScreenHeight, &palette});
    ++kept_;
    if (progress_ != nullptr && *progress_) (*progress_)(kept_, total_);
  }
  // The keyboard is a key script: these are never asked.
  bool key_ready() override { return false; }
  int key_read() override { return -1; }
  void echo(const char* bytes, std::size_t n) override { text_.append(bytes, n); }

  void feed(FrameSink* sink, long skip, long total, const Progress* progress) {
    sink_ = sink;
    skip_ = skip;
    total_ = total;
    progress_ = progress;
  }
  const std::string& text() const { return text_; }

 private:
  vga::Vga& screen_;
  FrameSink* sink_ = nullptr;
  const Progress* progress_ = nullptr;
  long skip_ = 0;
  long total_ = 0;
  long flips_ = 0;
  long kept_ = 0;
  std::string text_;
};

std::unique_ptr<pc::Backend> make_sink_backend(const pc::BackendContext& context) {
  return std::make_unique<SinkBackend>(context);
}

// The console's text without its line end: the loader's one line.
std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// An object file through the loader.
int load(const char* name, const SinkBackend& backend, std::string& refusal) {
  if (LoadObject(name) == 0) return 0;
  refusal = one_line(backend.text());
  // The loader's words for a file it cannot open name no file, as the
  // viewer's screen had it beside the command line: named here.
  if (refusal.rfind("Could not find that file", 0) == 0) {
    refusal = quote::shown(name) + ": " + refusal;
  }
  return 1;
}

// As the viewer opens a file: a mesh through the importer (linked in, or
// loaded from its module only now), anything else through the loader. 0,
// or 1 with the reason in `refusal`.
int open_object(const Settings& settings, const SinkBackend& backend, std::string& refusal) {
  const char* const name = settings.input.c_str();
  if (!kalimport::MayBeMeshFileName(settings.input)) return load(name, backend, refusal);
  std::string error;
  const kalimport::Reader* const reader = MeshReader(error);
  if (reader == nullptr) {
    FreeObject();
    con_file_refusal(name, ("mesh files cannot be read: " + error).c_str());
    refusal = one_line(backend.text());
    return 1;
  }
  if (!reader->is_mesh_file_name(settings.input)) return load(name, backend, refusal);
  FreeObject();
  const kalimport::Result result = reader->import_file(settings.input, kalimport::Options{});
  if (!result.ok()) {
    refusal = reader->one_line(settings.input) + ": " + result.error;
    return 1;
  }
  if (!settings.quiet) {
    const std::string report =
        reader->format_report(result.report, "kal-export: " + quote::shown(settings.input) + ": ");
    std::fprintf(stderr, "%s\n", report.c_str());
  }
  if (!kalimport::StoreObject(result.model)) {
    refusal = reader->one_line(settings.input) + ": not enough memory for the object";
    return 1;
  }
  return 0;
}

void run_mode(Mode mode) {
  switch (mode) {
    case Mode::X: RotateOnX(); break;
    case Mode::Y: RotateOnY(); break;
    case Mode::Z: RotateOnZ(); break;
    case Mode::All: RotateOnAll(); break;
  }
}

// Whatever the spin took is given back, however it ends.
struct Held {
  bool object = false;
  bool list = false;
  ~Held() {
    if (list) ReleaseListAndClip();
    if (object) FreeObject();
    pc::end();
  }
};

}  // namespace

namespace {

const ViewingMode& viewing_mode(Mode mode) {
  switch (mode) {
    case Mode::X: return kOnX;
    case Mode::Y: return kOnY;
    case Mode::Z: return kOnZ;
    case Mode::All: return kOnAll;
  }
  return kOnY;
}

// The mode's procedure from a fresh start, its angles first stepped
// `skip` times without drawing: frames skip + 1 on are those of the
// whole spin, drawn on pages as freshly cleared as the spin's first two.
void run_mode_from(Mode mode, long skip) {
  const ViewingMode& viewing = viewing_mode(mode);
  StartAngles(viewing);
  for (long i = 0; i < skip; ++i) StepAngles(viewing);
  SetPalette(currentpalette);
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  FadeInPalette(kalpalette, 1);
  do {
    StepAngles(viewing);
    ShowObject();
    x_page_flip(0, 0);
  } while (!kbhit());
}

// Frames `skip` + 1 on of the spin, `frames` of them, to the sink; from a
// fresh start when `fresh`, else through the mode's own procedure with the
// first `skip` frames drawn and dropped.
SpinResult spin(const Settings& settings, FrameSink& sink, const Progress& progress, long skip,
                long frames, bool fresh, bool quiet) {
  Held held;
  pc::Session& session = pc::begin(std::make_unique<pc::Session>(make_sink_backend, false));
  auto& backend = static_cast<SinkBackend&>(*session.backend);

  // The space that ends the mode, held back until every frame asked for has
  // been flipped: the same key script as `x{frames N} ` given to the viewer.
  std::vector<keyscript::Keystroke> keys;
  std::string err;
  keyscript::parse(kSpace, keys, err);
  keys.front().wait_flips = static_cast<std::uint64_t>(fresh ? frames : skip + frames);
  keyboard::use_script(std::move(keys));

  // From here console text reaches the backend, not standard output (which
  // may be the frames themselves).
  host::use_display();
  SpinResult result;
  Settings opening = settings;
  opening.quiet = quiet;
  try {
    result.status = open_object(opening, backend, result.refusal);
    if (result.status != 0) return result;
    held.object = true;
    if (PrepareViewing() != 0) {
      result.status = 1;
      result.refusal = one_line(backend.text());
      return result;
    }
    held.list = true;
    // As the prompts would have set them, before the mode is chosen.
    if (settings.distance.has_value()) distance = *settings.distance;
    if (settings.light.has_value()) LightSource = *settings.light;
    NumOfFrames = 0;

    backend.feed(&sink, fresh ? 0 : skip, frames, &progress);
    if (fresh) {
      run_mode_from(settings.mode, skip);
    } else {
      run_mode(settings.mode);
    }
  } catch (const host::Shutdown&) {
    // The script's last key is the one that ends the mode: only a signal
    // ends the session early.
    if (signals::caught()) throw Interrupted{signals::first_caught()};
    throw Failure("the spin ended before its last frame");
  }
  return result;
}

constexpr std::size_t kFrameBytes =
    static_cast<std::size_t>(vga::kScreenWidth) * static_cast<std::size_t>(vga::kScreenHeight);
// Frames drawn side by side before they are written: the memory they take.
constexpr long kBatchFrames = 360;
constexpr std::size_t kMessageBytes = 1024;

// What a drawing process reports.
struct Report {
  int status = 0;  // 0 done, 1 the file refused, 2 failed
  char message[kMessageBytes] = {};
};

// Shared with the drawing processes: a report each, then the frames'
// pixels and palettes.
class SharedFrames {
 public:
  SharedFrames(long frames, int processes)
      : reports_(sizeof(Report) * static_cast<std::size_t>(processes)),
        palettes_(sizeof(Palette) * static_cast<std::size_t>(frames)),
        bytes_(reports_ + palettes_ + kFrameBytes * static_cast<std::size_t>(frames)) {
    void* at = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw Failure("not enough memory for the frames");
    base_ = static_cast<unsigned char*>(at);
  }
  ~SharedFrames() { munmap(base_, bytes_); }
  SharedFrames(const SharedFrames&) = delete;
  SharedFrames& operator=(const SharedFrames&) = delete;

  Report& report(int process) { return reinterpret_cast<Report*>(base_)[process]; }
  Palette& palette(long frame) { return reinterpret_cast<Palette*>(base_ + reports_)[frame]; }
  std::uint8_t* pixels(long frame) {
    return base_ + reports_ + palettes_ + kFrameBytes * static_cast<std::size_t>(frame);
  }

 private:
  std::size_t reports_;
  std::size_t palettes_;
  std::size_t bytes_;
  unsigned char* base_ = nullptr;
};

// A drawing process's sink: each frame into its place.
class SharedSink final : public FrameSink {
 public:
  SharedSink(SharedFrames& shared, long first) : shared_(shared), next_(first) {}
  void add(const Frame& frame) override {
    std::memcpy(shared_.pixels(next_), frame.pixels, kFrameBytes);
    shared_.palette(next_) = *frame.palette;
    ++next_;
  }
  void finish() override {}

 private:
  SharedFrames& shared_;
  long next_;
};

void copy_message(Report& report, int status, const std::string& message) {
  report.status = status;
  const std::size_t n = std::min(message.size(), kMessageBytes - 1);
  std::memcpy(report.message, message.data(), n);
  report.message[n] = 0;
}

// The end of a drawing process: `work`'s code (0 done, 1 the file refused,
// 2 a failure, its line in the report), 3 when a signal stopped it.
template <typename Work>
[[noreturn]] void end_part(Report& report, Work work) {
  int code = 0;
  try {
    code = work();
  } catch (const Failure& failure) {
    copy_message(report, 2, failure.what());
    code = 2;
  } catch (const Interrupted&) {
    code = 3;
  } catch (const std::exception& e) {
    copy_message(report, 2, e.what());
    code = 2;
  }
  std::fflush(stderr);
  _exit(code);
}

// In a drawing process: frames `first` to `first + count - 1` of the batch
// (which starts at frame `skip` + 1 of the spin) into the shared frames.
[[noreturn]] void draw_part(const Settings& settings, SharedFrames& shared, int process, long skip,
                            long first, long count, bool quiet) {
  Report& report = shared.report(process);
  end_part(report, [&] {
    SharedSink sink(shared, first);
    const SpinResult result = spin(settings, sink, Progress{}, skip + first, count, true, quiet);
    if (result.status == 0) return 0;
    copy_message(report, 1, result.refusal);
    return 1;
  });
}

// The drawing processes of one batch; any still running when it goes are
// killed and waited for.
class Drawers {
 public:
  ~Drawers() {
    for (const pid_t pid : pids_) {
      if (pid > 0) kill(pid, SIGKILL);
    }
    for (pid_t& pid : pids_) {
      if (pid > 0) waitpid(pid, nullptr, 0);
      pid = 0;
    }
  }
  void add(pid_t pid) { pids_.push_back(pid); }
  // Waits for all; the first that did not end well, by its index, or -1.
  // Throws Interrupted at a signal.
  int wait_all(std::vector<int>& status) {
    status.assign(pids_.size(), 0);
    std::size_t left = pids_.size();
    while (left > 0) {
      if (signals::caught()) throw Interrupted{signals::first_caught()};
      bool ended = false;
      for (std::size_t i = 0; i < pids_.size(); ++i) {
        if (pids_[i] <= 0) continue;
        int st = 0;
        const pid_t got = waitpid(pids_[i], &st, WNOHANG);
        if (got == pids_[i]) {
          status[i] = st;
          pids_[i] = 0;
          --left;
          ended = true;
        }
      }
      if (!ended && left > 0) {
        const timespec pause{0, 100000};
        nanosleep(&pause, nullptr);
      }
    }
    for (std::size_t i = 0; i < status.size(); ++i) {
      if (!WIFEXITED(status[i]) || WEXITSTATUS(status[i]) != 0) return static_cast<int>(i);
    }
    return -1;
  }

 private:
  std::vector<pid_t> pids_;
};

// A drawing process's sink when the GIF's pictures are coded where they
// are drawn: the first frame only leads the way (it is the one before the
// part), the others are coded after the one before them.
class CodingSink final : public FrameSink {
 public:
  CodingSink(const GifSink& gif, long index, bool lead) : gif_(gif), index_(index), lead_(lead) {}
  void add(const Frame& frame) override {
    if (!lead_ || have_before_)
      gif_.code_part(frame, have_before_ ? &before_ : nullptr, index_++, coded_);
    before_pixels_.assign(frame.pixels, frame.pixels + kFrameBytes);
    before_palette_ = *frame.palette;
    before_ = Frame{before_pixels_.data(), frame.width, frame.height, &before_palette_};
    have_before_ = true;
  }
  void finish() override {}
  const std::vector<std::uint8_t>& coded() const { return coded_; }

 private:
  const GifSink& gif_;
  long index_;
  bool lead_;
  bool have_before_ = false;
  std::vector<std::uint8_t> before_pixels_;
  Palette before_palette_{};
  Frame before_;
  std::vector<std::uint8_t> coded_;
};

// Writes all of `bytes` to `fd`; false when it cannot.
bool write_all(int fd, const std::uint8_t* bytes, std::size_t n) {
  while (n > 0) {
    const ssize_t wrote = ::write(fd, bytes, n);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    bytes += wrote;
    n -= static_cast<std::size_t>(wrote);
  }
  return true;
}

// In a drawing process: the pictures of frames `first` to `first + count - 1`
// of the file (frame `skip` + 1 on of the spin being the file's first),
// coded into `fd`.
[[noreturn]] void code_part(const Settings& settings, const GifSink& gif, Report& report, int fd,
                            long skip, long first, long count, bool quiet) {
  end_part(report, [&] {
    const bool lead = first > 0;
    CodingSink sink(gif, first, lead);
    const SpinResult result = spin(settings, sink, Progress{}, skip + first - (lead ? 1 : 0),
                                   count + (lead ? 1 : 0), true, quiet);
    if (result.status != 0) {
      copy_message(report, 1, result.refusal);
      return 1;
    }
    if (!write_all(fd, sink.coded().data(), sink.coded().size())) {
      copy_message(report, 2, std::string("cannot keep the coded frames: ") + std::strerror(errno));
      return 2;
    }
    return 0;
  });
}

// The first frame of the spin alone, kept.
class FirstFrame final : public FrameSink {
 public:
  void add(const Frame& frame) override {
    pixels_.assign(frame.pixels, frame.pixels + kFrameBytes);
    palette_ = *frame.palette;
    frame_ = Frame{pixels_.data(), frame.width, frame.height, &palette_};
  }
  void finish() override {}
  const Frame& frame() const { return frame_; }

 private:
  std::vector<std::uint8_t> pixels_;
  Palette palette_{};
  Frame frame_;
};

// The end of a drawing process that did not end well: its refusal, or the
// exception that ends the export.
SpinResult ended_badly(const Report& report, int status) {
  // Stopped by a signal to the whole group (Ctrl+C at the terminal), which
  // this process has had by now too.
  if (signals::caught()) throw Interrupted{signals::first_caught()};
  if (WIFEXITED(status) && WEXITSTATUS(status) == 3) {
    throw Failure("a drawing process was stopped by a signal");
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 1) {
    SpinResult refused;
    refused.status = 1;
    refused.refusal = report.message;
    return refused;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 2) throw Failure(report.message);
  throw Failure(WIFSIGNALED(status)
                    ? "a drawing process ended by signal " + std::to_string(WTERMSIG(status))
                    : "a drawing process failed");
}

// A file only this process and its children see, gone when closed.
class Scratch {
 public:
  Scratch() : fd_(static_cast<int>(memfd_create("kal-export", MFD_CLOEXEC))) {
    if (fd_ < 0)
      throw Failure(std::string("cannot keep the coded frames: ") + std::strerror(errno));
  }
  ~Scratch() { ::close(fd_); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  int fd() const { return fd_; }
  std::vector<std::uint8_t> read_all() const {
    const off_t size = lseek(fd_, 0, SEEK_END);
    if (size < 0)
      throw Failure(std::string("cannot read the coded frames: ") + std::strerror(errno));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = pread(fd_, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0)
        throw Failure(std::string("cannot read the coded frames: ") + std::strerror(errno));
      got += static_cast<std::size_t>(n);
    }
    return bytes;
  }

 private:
  int fd_;
};

// A GIF's spin: its first frame drawn here (the file's colour table comes
// from it), then each batch's pictures drawn and coded by the processes side
// by side, written in order.
SpinResult run_gif_spin(const Settings& settings, GifSink& gif, const Progress& progress,
                        int jobs) {
  {
    FirstFrame first;
    const SpinResult result =
        spin(settings, first, Progress{}, settings.start, 1, true, settings.quiet);
    if (result.status != 0) return result;
    gif.begin_parts(first.frame());
  }
  std::fflush(stdout);
  std::fflush(stderr);
  for (long done = 0; done < settings.frames;) {
    const long batch = std::min(kBatchFrames, settings.frames - done);
    const int processes = static_cast<int>(std::min<long>(jobs, batch));
    SharedFrames shared(0, processes);
    std::vector<std::unique_ptr<Scratch>> parts;
    {
      Drawers drawers;
      for (int p = 0; p < processes; ++p) {
        const long first = done + batch * p / processes;
        const long count = done + batch * (p + 1) / processes - first;
        parts.push_back(std::make_unique<Scratch>());
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0) {
          throw Failure("cannot start a drawing process: " + std::string(std::strerror(errno)));
        }
        if (pid == 0) {
          // Ends with the exporter, however that ends.
          prctl(PR_SET_PDEATHSIG, SIGKILL);
          if (getppid() != parent) _exit(4);
          code_part(settings, gif, shared.report(p), parts.back()->fd(), settings.start, first,
                    count, true);
        }
        drawers.add(pid);
      }
      std::vector<int> status;
      const int failed = drawers.wait_all(status);
      if (failed >= 0)
        return ended_badly(shared.report(failed), status[static_cast<std::size_t>(failed)]);
    }
    for (const auto& part : parts) {
      if (signals::caught()) throw Interrupted{signals::first_caught()};
      const std::vector<std::uint8_t> bytes = part->read_all();
      gif.add_coded(bytes.data(), bytes.size());
    }
    done += batch;
    if (progress) progress(done, settings.frames);
  }
  return SpinResult{};
}

}  // namespace

SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress) {
  return spin(settings, sink, progress, settings.start, settings.frames, false, settings.quiet);
}

int available_jobs() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return std::max(1, CPU_COUNT(&set));
}

SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress, int jobs) {
  if (jobs <= 1) return run_spin(settings, sink, progress);
  if (auto* gif = dynamic_cast<GifSink*>(&sink))
    return run_gif_spin(settings, *gif, progress, jobs);
  std::fflush(stdout);
  std::fflush(stderr);
  for (long done = 0; done < settings.frames;) {
    const long batch = std::min(kBatchFrames, settings.frames - done);
    const int processes = static_cast<int>(std::min<long>(jobs, batch));
    SharedFrames shared(batch, processes);
    {
      Drawers drawers;
      for (int p = 0; p < processes; ++p) {
        const long first = batch * p / processes;
        const long count = batch * (p + 1) / processes - first;
        const bool quiet = settings.quiet || done > 0 || p > 0;
        const pid_t parent = getpid();
        const pid_t pid = fork();
        if (pid < 0)
          throw Failure("cannot start a drawing process: " + std::string(std::strerror(errno)));
        if (pid == 0) {
          // Ends with the exporter, however that ends.
          // Ends with the exporter, however that ends.
          prctl(PR_SET_PDEATHSIG, SIGKILL);
          if (getppid() != parent) _exit(4);
          draw_part(settings, shared, p, settings.start + done, first, count, quiet);
        }
        drawers.add(pid);
      }
      std::vector<int> status;
      const int failed = drawers.wait_all(status);
      if (failed >= 0)
        return ended_badly(shared.report(failed), status[static_cast<std::size_t>(failed)]);
    }
    std::vector<Frame> frames(static_cast<std::size_t>(batch));
    for (long i = 0; i < batch; ++i) {
      frames[static_cast<std::size_t>(i)] =
          Frame{shared.pixels(i), vga::kScreenWidth, vga::kScreenHeight, &shared.palette(i)};
    }
    if (signals::caught()) throw Interrupted{signals::first_caught()};
    for (const Frame& frame : frames) {
      if (signals::caught()) throw Interrupted{signals::first_caught()};
      sink.add(frame);
    }
    done += batch;
    if (progress) progress(done, settings.frames);
  }
  return SpinResult{};
}

}  // namespace exporter
