/*
 * Mounts a tmpfs by shell command and records its directory only on success, so an empty dir_
 * tells the destructor there is nothing to undo.
 */
#include "support/tmpfs.h"

#include <cstdlib>
#include <filesystem>

#include "support/kal_process.h"

namespace kaltest {

SmallTmpfs::SmallTmpfs(int kilobytes) {
  const std::string dir = MakeTempDir("tmpfs");
  const std::string command =
      "mount -t tmpfs -o size=" + std::to_string(kilobytes) + "k kaltest " + dir + " 2>/dev/null";
  if (std::system(command.c_str()) == 0) {
    dir_ = dir;
  } else {
    std::filesystem::remove(dir);
  }
}

SmallTmpfs::~SmallTmpfs() {
  if (dir_.empty()) return;
  const std::string command = "umount " + dir_;
  // The directory is deleted only once it is unmounted.
  if (std::system(command.c_str()) == 0) std::filesystem::remove_all(dir_);
}

}  // namespace kaltest
