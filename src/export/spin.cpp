#include "export/spin.h"

#include <cstdio>
#include <memory>
#include <utility>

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
#include "platform/quote.h"
#include "platform/session.h"
#include "platform/signals.h"
#include "platform/vga.h"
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

SpinResult run_spin(const Settings& settings, FrameSink& sink, const Progress& progress) {
  Held held;
  pc::Session& session = pc::begin(std::make_unique<pc::Session>(make_sink_backend, false));
  auto& backend = static_cast<SinkBackend&>(*session.backend);

  // The space that ends the mode, held back until every frame asked for has
  // been flipped: the same key script as `x{frames N} ` given to the viewer.
  std::vector<keyscript::Keystroke> keys;
  std::string err;
  keyscript::parse(kSpace, keys, err);
  keys.front().wait_flips = static_cast<std::uint64_t>(settings.start + settings.frames);
  keyboard::use_script(std::move(keys));

  // From here console text reaches the backend, not standard output (which
  // may be the frames themselves).
  host::use_display();
  SpinResult result;
  try {
    result.status = open_object(settings, backend, result.refusal);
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

    backend.feed(&sink, settings.start, settings.frames, &progress);
    run_mode(settings.mode);
  } catch (const host::Shutdown&) {
    // The script's last key is the one that ends the mode: only a signal
    // ends the session early.
    if (signals::caught()) throw Interrupted{signals::first_caught()};
    throw Failure("the spin ended before its last frame");
  }
  return result;
}

}  // namespace exporter
