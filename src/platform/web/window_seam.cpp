// The web build has no SDL window: the calls the platform makes on it reach
// the page's canvas instead.
#include <string>

#include "platform/backend.h"
#include "platform/web/web.h"

namespace window {

bool open(std::string& err) {
  if (web::open()) return true;
  err = "KAL_VIDEO=web: the page gave the program no canvas to draw on";
  return false;
}
bool is_open() { return web::is_open(); }
void close() { web::close(); }
// The page's keys arrive between the program's turns, straight into the
// keyboard's queue.
void pump() {}
void retrace() { web::retrace(); }
bool read_back(std::vector<std::uint32_t>&, int&, int&) { return false; }
void wait_for_input() { web::wait_for_input(); }

}  // namespace window
