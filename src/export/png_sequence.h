// Frames as 8-bit palette PNG files (libpng's colour-mapped format: the
// indices and the palette as they are, exact and small), one file per frame
// named by a pattern, or a single frame under a plain name.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "export/frame.h"
#include "export/name_pattern.h"
#include "export/output_file.h"

namespace exporter {

// Writes one frame, enlarged scale times, as a palette PNG; throws Failure
// naming `path` when it cannot.
void write_palette_png(std::FILE* file, const std::string& path, const Frame& frame, int scale);

class PngSink : public FrameSink {
 public:
  // Frames are numbered first_number, first_number + 1, ... in the names.
  // Without a pattern only one frame is taken.
  PngSink(std::string name, std::optional<NamePattern> pattern, long first_number, int scale);
  void add(const Frame& frame) override;
  // Every file is renamed into place only here, once all are written and
  // no name is a folder's, so that a failed export leaves none of its files
  // (and no earlier file of the same name is lost).
  void finish() override;

 private:
  std::string name_;
  std::optional<NamePattern> pattern_;
  long next_number_;
  int scale_;
  std::vector<std::unique_ptr<OutputFile>> files_;
};

}  // namespace exporter
