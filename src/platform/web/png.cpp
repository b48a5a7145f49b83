// The browser build writes no picture files: a snapshot goes to the page,
// under its file name, for the page's receiver (the browser tests) to take.
#include "platform/png.h"

#include <string>

#include "platform/web/web.h"

namespace png {

bool write(const char* path, const std::uint32_t* rgb, int width, int height, std::string& err) {
  const std::string full(path);
  const std::size_t slash = full.rfind('/');
  const std::string name = slash == std::string::npos ? full : full.substr(slash + 1);
  if (web::hand_over_picture(name.c_str(), rgb, width, height)) return true;
  err = "the page takes no pictures";
  return false;
}

}  // namespace png
