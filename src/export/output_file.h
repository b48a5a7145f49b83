// A file that appears under its name only once it is whole: written to a
// temporary name beside it, renamed over the target by commit. Dropped
// without commit, the temporary file is removed and the target is untouched.
#pragma once

#include <cstdio>
#include <string>

namespace exporter {

class OutputFile {
 public:
  // Throws Failure when the temporary file cannot be created.
  explicit OutputFile(std::string path);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  std::FILE* stream() { return file_; }
  const std::string& path() const { return path_; }

  // Flushes and closes the temporary file, leaving it to commit or to the
  // destructor; throws Failure when the data could not all be written.
  void close();
  // close, then the rename; throws Failure when any of it fails (the
  // temporary file is then removed).
  void commit();
  // Closes and removes the temporary file now.
  void discard();

 private:
  std::string path_;
  std::string temp_path_;
  std::FILE* file_ = nullptr;
};

// "cannot write 'PATH': REASON", the sinks' one line for a failed write.
[[noreturn]] void fail_write(const std::string& path, int error_number);

}  // namespace exporter
