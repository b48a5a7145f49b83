/*
 * Writes a file under a hidden temporary name in the target's folder, then renames it over the
 * target. The constructor creates and opens the temporary file, close() ends the writing and
 * reports failures, and commit() closes and renames. A non-null `file_` means the stream is open,
 * and a non-empty `temp_path_` that a temporary file is left to remove; discard() goes by these
 * two, so calling it again does nothing.
 */
#include "export/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "export/frame.h"

namespace exporter {
namespace {

// The permissions a plain fopen would have given: mkstemp's are 0600.
mode_t default_file_mode() {
  // The mask can only be read by setting it, so it is put back at once; 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return static_cast<mode_t>(0666 & ~mask);
}

}  // namespace

void fail_write(const std::string& path, int error_number) {
  throw Failure("cannot write '" + path + "': " + std::strerror(error_number));
}

OutputFile::OutputFile(std::string path) : path_(std::move(path)) {
  // Beside the target, so that the rename stays on one file system; hidden,
  // so that a listing during a long export does not show it as a result.
  const std::size_t slash = path_.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path_ : path_.substr(slash + 1);
  std::string pattern = dir + "." + base + ".XXXXXX";
  // mkstemp writes the name it chose over the X's, so it needs a writable, terminated array.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) fail_write(path_, errno);
  temp_path_ = name.data();
  if (::fchmod(fd, default_file_mode()) != 0 || (file_ = ::fdopen(fd, "wb")) == nullptr) {
    // Saved first, since close and unlink may change errno.
    const int error_number = errno;
    ::close(fd);
    ::unlink(temp_path_.c_str());
    fail_write(path_, error_number);
  }
}

OutputFile::~OutputFile() { discard(); }

void OutputFile::close() {
  if (file_ == nullptr) return;
  int error_number = 0;
  if (std::fflush(file_) != 0 || std::ferror(file_) != 0) error_number = errno != 0 ? errno : EIO;
  if (std::fclose(file_) != 0 && error_number == 0) error_number = errno;
  // fclose gives up the stream even when it fails, so discard() must not see it again.
  file_ = nullptr;
  if (error_number != 0) {
    discard();
    fail_write(path_, error_number);
  }
}

void OutputFile::commit() {
  if (temp_path_.empty()) throw Failure("cannot write '" + path_ + "': already given up");
  close();
  if (std::rename(temp_path_.c_str(), path_.c_str()) != 0) {
    const int error_number = errno;
    discard();
    fail_write(path_, error_number);
  }
  // Keeps the destructor from removing anything after the rename, and makes a second commit throw.
  temp_path_.clear();
}

void OutputFile::discard() {
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
  if (!temp_path_.empty()) {
    ::unlink(temp_path_.c_str());
    temp_path_.clear();
  }
}

}  // namespace exporter
