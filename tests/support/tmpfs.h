// A small tmpfs of its own for a test that fills a disk: mounted on a fresh
// temp directory, unmounted (only this one) when the object goes.
#pragma once

#include <string>

namespace kaltest {

class SmallTmpfs {
 public:
  explicit SmallTmpfs(int kilobytes);
  ~SmallTmpfs();
  SmallTmpfs(const SmallTmpfs&) = delete;
  SmallTmpfs& operator=(const SmallTmpfs&) = delete;
  // Empty when this machine does not let the test mount one (not root, no
  // mount namespace).
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace kaltest
