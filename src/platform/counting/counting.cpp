// The counting backend: every operation of the interface, each one counted.
#include "platform/counting/counting.h"

#include <utility>

#include "platform/session.h"
#include "platform/vga.h"

namespace counting {
namespace {

// The session drives this object through the pc::Backend calls, while counts() and push_keys()
// reach the same object through current(), so the counts and queued keys last only as long as that
// backend.
class Counting final : public pc::Backend {
 public:
  explicit Counting(const pc::BackendContext& context) : screen_(context.screen) {}

  bool open(std::string&) override {
    ++counts_.opens;
    return true;
  }
  void retrace() override { ++counts_.retraces; }
  void present() override {
    ++counts_.presents;
    // shown_ starts at 0, so presents at generations 0, 4, 4 and 5 add four to presents but two to
    // changed_presents.
    if (screen_.generation() != shown_) ++counts_.changed_presents;
    shown_ = screen_.generation();
  }
  void page_flipped() override { ++counts_.page_flips; }
  bool key_ready() override { return !keys_.empty(); }
  int key_read() override {
    // -1 lies outside the byte range, so it can't pass for a key; keyboard::read turns it into
    // host::Shutdown{0}.
    if (keys_.empty()) return -1;
    const std::uint8_t b = keys_.front();
    keys_.pop_front();
    return b;
  }
  void echo(const char*, std::size_t n) override { counts_.echoed_bytes += n; }

  const Counts& counts() const { return counts_; }
  void push(const std::deque<std::uint8_t>& bytes) {
    keys_.insert(keys_.end(), bytes.begin(), bytes.end());
  }

 private:
  const vga::Vga& screen_;
  std::uint64_t shown_ = 0;
  Counts counts_;
  std::deque<std::uint8_t> keys_;
};

// Null when the session's backend is of another type or there is none, so both callers test it.
Counting* current() { return dynamic_cast<Counting*>(pc::current().backend.get()); }

}  // namespace

std::unique_ptr<pc::Backend> make(const pc::BackendContext& context) {
  return std::make_unique<Counting>(context);
}

Counts counts() {
  const Counting* backend = current();
  return backend == nullptr ? Counts{} : backend->counts();
}

void push_keys(std::deque<std::uint8_t> bytes) {
  Counting* backend = current();
  if (backend != nullptr) backend->push(bytes);
}

}  // namespace counting
