// The VGA's DAC and input status ports. The status port's retrace bit is
// driven by the host's retrace clock: a polling loop that waits for the bit
// blocks in the host until the next retrace instead of spinning.
#include "platform/pc/ports.h"

#include "platform/host.h"
#include "platform/vga.h"

namespace {

constexpr std::uint8_t kDacMask = 63;  // the DAC holds six bits per channel
// A read from a port nothing answers sees the bus's pull-ups.
constexpr std::uint8_t kFloatingBus = 0xFF;

struct Dac {
  std::uint8_t read_index = 0;
  int read_component = 0;
  std::uint8_t write_index = 0;
  int write_component = 0;
  std::uint8_t latch[3] = {0, 0, 0};
};

// The retrace as the status port shows it: `inside` when the last read
// reported a retrace, `display_seen` once a read has seen the display active
// since then. Only a read that would see a new retrace waits for one. A
// retrace wait begun right after a read that saw the display costs one
// retrace more; the palette code's own waits always leave the port inside.
struct Retrace {
  bool inside = false;
  bool display_seen = false;
};

Dac g_dac;
Retrace g_retrace;

std::uint8_t read_status() {
  if (g_retrace.inside) {
    g_retrace.inside = false;
    g_retrace.display_seen = true;
    return 0;
  }
  if (!g_retrace.display_seen) {
    g_retrace.display_seen = true;
    return 0;
  }
  host::wait_retrace();
  g_retrace.inside = true;
  g_retrace.display_seen = false;
  return kRetraceBit;
}

std::uint8_t read_dac_data() {
  const std::uint8_t value = vga::dac()[static_cast<std::size_t>(g_dac.read_index) * 3 +
                                        static_cast<std::size_t>(g_dac.read_component)];
  // After the third component the DAC moves on to the next entry by itself.
  if (++g_dac.read_component == 3) {
    g_dac.read_component = 0;
    ++g_dac.read_index;
  }
  return value;
}

void write_dac_data(std::uint8_t value) {
  g_dac.latch[g_dac.write_component] = static_cast<std::uint8_t>(value & kDacMask);
  if (++g_dac.write_component < 3) return;
  // The entry changes only once all three components are in.
  std::uint8_t* entry = vga::dac() + static_cast<std::size_t>(g_dac.write_index) * 3;
  entry[0] = g_dac.latch[0];
  entry[1] = g_dac.latch[1];
  entry[2] = g_dac.latch[2];
  g_dac.write_component = 0;
  ++g_dac.write_index;
  vga::touch();
}

}  // namespace

std::uint8_t inportb(std::uint16_t port) {
  host::use_display();
  switch (port) {
    case kInputStatus: return read_status();
    case kDacData: return read_dac_data();
    case kDacWriteIndex: return g_dac.write_index;
    default: return kFloatingBus;
  }
}

void outportb(std::uint16_t port, std::uint8_t value) {
  host::use_display();
  switch (port) {
    case kDacReadIndex:
      g_dac.read_index = value;
      g_dac.read_component = 0;
      break;
    case kDacWriteIndex:
      g_dac.write_index = value;
      g_dac.write_component = 0;
      break;
    case kDacData: write_dac_data(value); break;
    default: break;
  }
}
