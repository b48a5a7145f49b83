/*
 * Reuses one memory file for the life of the process, emptied before each refill so that a shorter
 * input keeps no tail of a longer one.
 */
#include "fuzz/object_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace object_file {

const std::string& write(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("kal-object", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (fd < 0 || ftruncate(fd, 0) != 0) {
    std::perror("object file");
    std::abort();
  }
  std::size_t done = 0;
  while (done < size) {
    // pwrite may take fewer bytes than asked, so the loop resumes at done.
    const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) {
      std::perror("object file");
      std::abort();
    }
    done += static_cast<std::size_t>(n);
  }
  return path;
}

}  // namespace object_file
