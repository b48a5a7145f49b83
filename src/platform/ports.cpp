// The VGA's DAC and input status ports. The status port's retrace bit is
// driven by the host's retrace clock: a polling loop that waits for the bit
// blocks in the host until the next retrace instead of spinning.
#include "platform/pc/ports.h"

#include "platform/host.h"
#include "platform/session.h"
#include "platform/vga.h"

namespace {

constexpr std::uint8_t kDacMask = 63;  // the DAC holds six bits per channel
// A read from a port nothing answers sees the bus's pull-ups.
constexpr std::uint8_t kFloatingBus = 0xFF;

// The status port's retrace bit: `in_retrace` when the last read reported
// a retrace, `display_seen` once a read has seen the display active since
// then. Only a read that would see a new retrace waits for one. A retrace
// wait begun right after a read that saw the display costs one retrace more;
// the palette code's own waits always leave the port inside.
std::uint8_t read_status(pc::Ports& p) {
  if (p.in_retrace) {
    p.in_retrace = false;
    p.display_seen = true;
    return 0;
  }
  if (!p.display_seen) {
    p.display_seen = true;
    return 0;
  }
  host::wait_retrace();
  p.in_retrace = true;
  p.display_seen = false;
  return kRetraceBit;
}

std::uint8_t read_dac_data(pc::Ports& p, const vga::Vga& vga) {
  const std::uint8_t value = vga.dac()[static_cast<std::size_t>(p.read_index) * 3 +
                                       static_cast<std::size_t>(p.read_component)];
  // After the third component the DAC moves on to the next entry by itself.
  if (++p.read_component == 3) {
    p.read_component = 0;
    ++p.read_index;
  }
  return value;
}

void write_dac_data(pc::Ports& p, vga::Vga& vga, std::uint8_t value) {
  p.latch[p.write_component] = static_cast<std::uint8_t>(value & kDacMask);
  if (++p.write_component < 3) return;
  // The entry changes only once all three components are in.
  std::uint8_t* entry = vga.dac() + static_cast<std::size_t>(p.write_index) * 3;
  entry[0] = p.latch[0];
  entry[1] = p.latch[1];
  entry[2] = p.latch[2];
  p.write_component = 0;
  ++p.write_index;
  vga.touch();
}

}  // namespace

std::uint8_t inportb(std::uint16_t port) {
  pc::Session& s = pc::current();
  if (!s.display) host::use_display();
  switch (port) {
    case kInputStatus: return read_status(s.ports);
    case kDacData: return read_dac_data(s.ports, s.vga);
    case kDacWriteIndex: return s.ports.write_index;
    default: return kFloatingBus;
  }
}

void outportb(std::uint16_t port, std::uint8_t value) {
  // A palette is a thousand calls and a fade 64 palettes: whether the
  // display is in use is looked at here rather than in a call.
  pc::Session& s = pc::current();
  if (!s.display) host::use_display();
  switch (port) {
    case kDacReadIndex:
      s.ports.read_index = value;
      s.ports.read_component = 0;
      break;
    case kDacWriteIndex:
      s.ports.write_index = value;
      s.ports.write_component = 0;
      break;
    case kDacData: write_dac_data(s.ports, s.vga, value); break;
    default: break;
  }
}
