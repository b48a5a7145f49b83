/*
 * Moves whole files between disk and memory, reporting failure as false plus the system's reason.
 */
#include "import/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kalimport {

bool ReadWholeFile(const std::string& path, std::string& bytes, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) {
    error = std::strerror(errno);
    return false;
  }
  bytes.clear();
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, n);
  const bool failed = std::ferror(file) != 0;
  // Saved first, because fclose may change errno.
  const int saved = errno;
  std::fclose(file);
  if (failed) {
    error = std::strerror(saved != 0 ? saved : EIO);
    return false;
  }
  return true;
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
  std::vector<char> temporary(path.begin(), path.end());
  const char suffix[] = ".tmp-XXXXXX";
  // The size includes the closing zero, so the buffer is the C string mkstemp needs and writes the
  // chosen name into.
  temporary.insert(temporary.end(), suffix, suffix + sizeof suffix);
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file private; an object file is as readable as any
  // other file the user writes.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so it is put back at once; a mask of 022 gives 0644.
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::size_t done = 0;
  // One write may take only part of the text; done marks where the next begins.
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = std::strerror(errno);
      close(fd);
      unlink(temporary.data());
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  // Closing can still report a failed write, so path is not replaced until it succeeds.
  if (close(fd) != 0) {
    error = std::strerror(errno);
    unlink(temporary.data());
    return false;
  }
  if (std::rename(temporary.data(), path.c_str()) != 0) {
    error = std::strerror(errno);
    unlink(temporary.data());
    return false;
  }
  return true;
}

}  // namespace kalimport
