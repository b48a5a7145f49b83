// A virtual X server for the window's tests: started on a free display
// number, stopped (only this one, by its process id) when the object goes.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "support/kal_process.h"

namespace kaltest {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // Empty when the server could not be started; why() says what happened.
  const std::string& display() const { return display_; }
  const std::string& why() const { return why_; }
  // Ends the server now (a display that goes away under its clients).
  void Stop();

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string why_;
};

// The X server's whole screen as 0x00RRGGBB pixels (ImageMagick's import);
// false when it could not be read.
bool GrabScreen(const std::string& display, int& width, int& height, std::vector<unsigned>& rgb);

// The viewer on `object` in a window on `x`, its keyboard the window's own
// (keys null) or the script `keys`.
KalOptions InWindow(const Xvfb& x, const std::string& object, const char* keys);

}  // namespace kaltest
