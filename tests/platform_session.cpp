// Sessions of the emulated PC: a new one is a PC at power-on whatever the
// one before left behind; a backend is what the table of KAL_VIDEO values
// makes (here the counting one, which sees every call of the interface), or
// one that a tool begins a session with.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "display/palette.h"
#include "platform/console.h"
#include "platform/counting/counting.h"
#include "platform/host.h"
#include "platform/pc/conio.h"
#include "platform/pc/modex.h"
#include "platform/pc/ports.h"
#include "platform/session.h"
#include "platform/vga.h"
#include "support/host_session.h"

using kaltest::HostSession;
using kaltest::HostSettings;

namespace {

constexpr std::uint16_t kPage1 = 240 * 80;

// Leaves every part of the PC away from its power-on state: the DAC's write
// latch half full and its read index moved, the status port just past a
// look at the display (so the next read would wait for a retrace), the
// pages flipped, an extended key's scan code still queued, half a typed
// line buffered, text on the screen, a DAC entry changed.
void LeaveEverythingAstray() {
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  x_page_flip(0, 0);
  outportb(kDacWriteIndex, 5);
  outportb(kDacData, 10);
  outportb(kDacReadIndex, 7);
  inportb(kDacData);
  inportb(kInputStatus);
  vga::dac()[0] = 33;
  long value = 0;
  EXPECT_EQ(con_scan_int(&value), 1);
  EXPECT_EQ(std::string(console::unread()), " 8\n");
  EXPECT_EQ(getch(), 0);  // {up}: its scan code stays queued
  x_text_mode();
  con_printf("left behind");
}

TEST(Sessions, ASecondSessionInTheProcessBeginsFromAPowerOnPc) {
  {
    HostSettings first;
    first.keys = "7 8\\n{up}";
    HostSession session(first);
    LeaveEverythingAstray();
    ASSERT_EQ(VisiblePageOffs, kPage1) << "the first session really flipped";
    session.Finish(0);
  }
  HostSettings second;
  second.keys = "a";
  HostSession session(second);

  EXPECT_EQ(host::retrace_count(), 0u);
  EXPECT_EQ(host::flip_count(), 0u);
  EXPECT_FALSE(host::display_in_use());
  EXPECT_EQ(VisiblePageOffs, 0);
  EXPECT_EQ(HiddenPageOffs, 0);
  EXPECT_EQ(vga::visible_page_offset(), 0);
  EXPECT_EQ(vga::mode(), vga::Mode::Text);
  EXPECT_EQ(vga::text_cells()[0].ch, ' ');
  EXPECT_EQ(vga::cursor_col(), 0);
  EXPECT_EQ(vga::dac()[0], 0) << "the default palette's black";
  EXPECT_EQ(std::string(console::unread()), "");

  // The status port at power-on: the first read sees the display at once,
  // only the next one waits for a retrace.
  EXPECT_EQ(inportb(kInputStatus) & kRetraceBit, 0);
  EXPECT_EQ(host::retrace_count(), 0u);
  EXPECT_EQ(inportb(kInputStatus) & kRetraceBit, kRetraceBit);
  EXPECT_EQ(host::retrace_count(), 1u);

  // The DAC's latches at power-on: index 0 for both, no component pending.
  EXPECT_EQ(inportb(kDacWriteIndex), 0);
  outportb(kDacData, 1);
  outportb(kDacData, 2);
  outportb(kDacData, 3);
  EXPECT_EQ(vga::dac()[0], 1);
  EXPECT_EQ(vga::dac()[1], 2);
  EXPECT_EQ(vga::dac()[2], 3);
  EXPECT_EQ(vga::dac()[3], 0) << "entry 1 untouched";
  EXPECT_EQ(inportb(kDacData), 1) << "the read index starts at entry 0";

  EXPECT_EQ(getch(), 'a') << "no scan code left over from the first session";
}

// The counting backend, chosen by KAL_VIDEO as any backend is, with its
// queue as the keyboard.
class CountingBackend : public ::testing::Test {
 protected:
  CountingBackend() : session_(Settings()) {}
  static HostSettings Settings() {
    HostSettings s;
    s.video = "counting";
    s.scripted = false;
    return s;
  }
  HostSession session_;
};

TEST_F(CountingBackend, IsOpenedAtTheDisplaysFirstUseAndPresentsAfterEveryRetrace) {
  EXPECT_EQ(counting::counts().opens, 0u);
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  EXPECT_EQ(counting::counts().opens, 1u);
  x_rect_fill(0, 0, 10, 10, HiddenPageOffs, 3);
  x_page_flip(0, 0);
  WaitVerticalRetrace();  // nothing changed since the flip's present
  x_page_flip(0, 0);
  const counting::Counts c = counting::counts();
  EXPECT_EQ(c.opens, 1u);
  EXPECT_EQ(c.retraces, 3u);
  EXPECT_EQ(c.presents, 3u);
  EXPECT_EQ(c.changed_presents, 2u);
  EXPECT_EQ(c.page_flips, 2u);
  EXPECT_EQ(host::retrace_count(), 3u);
  EXPECT_EQ(host::flip_count(), 2u);
}

TEST_F(CountingBackend, ItsKeysAreTheKeyboardAndItsEndIsTheEndOfTheInput) {
  EXPECT_EQ(kbhit(), 0);
  counting::push_keys({'4', '2', 13, 0, 72});
  EXPECT_EQ(kbhit(), 1);
  x_text_mode();
  long value = 0;
  ASSERT_EQ(con_scan_int(&value), 1);
  EXPECT_EQ(value, 42);
  EXPECT_EQ(counting::counts().echoed_bytes, 3u) << "4, 2 and the line end";
  EXPECT_EQ(getch(), 0);
  EXPECT_EQ(getch(), 72);
  EXPECT_EQ(kbhit(), 0);
  EXPECT_EQ(kaltest::EndingStatus([] { getch(); }), 0) << "a read past the queue's end ends it";
}

// A backend of a tool's own (an exporter's sink), with a session begun by the
// tool itself: at each page flip it sees the page just made visible and the
// palette it is shown in.
class FlipSink final : public pc::Backend {
 public:
  struct Flip {
    std::uint8_t first_pixel;
    std::uint8_t last_pixel;
    std::uint8_t red_of_entry_1;
  };
  FlipSink(const pc::BackendContext& context, std::vector<Flip>& flips)
      : screen_(context.screen), flips_(flips) {}
  bool open(std::string&) override { return true; }
  void retrace() override {}
  void present() override {}
  void page_flipped() override {
    const std::uint8_t* page = screen_.visible_page();
    flips_.push_back({page[0], page[320 * 240 - 1], screen_.dac()[3]});
  }
  bool key_ready() override { return false; }
  int key_read() override { return -1; }

 private:
  vga::Vga& screen_;
  std::vector<Flip>& flips_;
};

TEST(ToolSession, ABackendOfItsOwnSeesEachFlippedPageAndItsPalette) {
  std::vector<FlipSink::Flip> flips;
  pc::begin(std::make_unique<pc::Session>(
      [&flips](const pc::BackendContext& c) { return std::make_unique<FlipSink>(c, flips); },
      false));
  x_set_mode(1, 320);
  x_set_doublebuffer(240);
  std::uint8_t palette[kPaletteBytes] = {};
  palette[3] = 40;
  SetPalette(palette);
  x_rect_fill(0, 0, 320, 240, HiddenPageOffs, 7);
  x_page_flip(0, 0);
  palette[3] = 20;
  SetPalette(palette);
  x_rect_fill(0, 0, 320, 240, HiddenPageOffs, 9);
  x_put_pix(319, 239, HiddenPageOffs, 1);
  x_page_flip(0, 0);
  pc::end();
  ASSERT_EQ(flips.size(), 2u);
  EXPECT_EQ(flips[0].first_pixel, 7);
  EXPECT_EQ(flips[0].last_pixel, 7);
  EXPECT_EQ(flips[0].red_of_entry_1, 40);
  EXPECT_EQ(flips[1].first_pixel, 9);
  EXPECT_EQ(flips[1].last_pixel, 1);
  EXPECT_EQ(flips[1].red_of_entry_1, 20);
}

TEST(BackendTableDeathTest, AnUnknownValueIsRefusedNamingTheBackendsForUsers) {
  HostSettings s;
  s.traced = false;
  kaltest::SetHostEnvironment(s, "");
  ::setenv("KAL_VIDEO", "vga", 1);
  EXPECT_EXIT(host::start(), ::testing::ExitedWithCode(2),
              "^KAL_VIDEO: unknown value 'vga' \\(use window, headless or terminal\\)\n$");
}

}  // namespace
