// The main of the core's test programs: a fresh directory for their files
// is made before the first test and removed, with whatever the tests left in
// it, after the last.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "recording_kit/test_object.h"

namespace {

std::filesystem::path temp_dir;

class CoreTempDir : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "kal-core-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    temp_dir = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(temp_dir, ignored);
    temp_dir.clear();
  }
};

}  // namespace

std::string TempDir() {
  // Only a test asks for it, and the tests run between SetUp and TearDown.
  if (temp_dir.empty()) std::abort();
  return temp_dir.string();
}

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GoogleTest owns it from here.
  ::testing::AddGlobalTestEnvironment(new CoreTempDir);
  return RUN_ALL_TESTS();
}
