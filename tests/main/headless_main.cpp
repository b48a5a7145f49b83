// The main of the emulated PC's test programs: KAL_VIDEO=headless is in
// place before their first test, so no window opens and retraces cost no
// time. A test that wants another backend sets it itself.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

class HeadlessVideo : public ::testing::Environment {
 public:
  void SetUp() override {
    if (const char* value = std::getenv("KAL_VIDEO")) before_ = value;
    ::setenv("KAL_VIDEO", "headless", 1);
  }
  // What was there before comes back.
  void TearDown() override {
    if (before_) {
      ::setenv("KAL_VIDEO", before_->c_str(), 1);
    } else {
      ::unsetenv("KAL_VIDEO");
    }
  }

 private:
  std::optional<std::string> before_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // GoogleTest owns it from here.
  ::testing::AddGlobalTestEnvironment(new HeadlessVideo);
  return RUN_ALL_TESTS();
}
