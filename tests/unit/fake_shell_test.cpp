// The fake itself: what the other tests rely on when they set up failures and read recordings.
#include <gtest/gtest.h>

#include "fake/fake_shell.h"

namespace knb::testing {
namespace {

TEST(FakeShell, InjectedFailuresAreReturnedAndNothingIsRecorded) {
  FakeApp app;
  app.fail_open = Error{"no handler"};
  Status s = app.open_with_system("https://example.net/");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().message, "no handler");
  EXPECT_TRUE(app.opened.empty());
  EXPECT_EQ(app.calls, std::vector<std::string>{"open https://example.net/"});
}

TEST(FakeShell, ThreadsAreKeptForTheTestToRun) {
  FakeApp app;
  int ran = 0;
  app.thread_start([&] { ++ran; });
  EXPECT_EQ(ran, 0);
  ASSERT_EQ(app.threads.size(), 1u);
  app.threads.front()();
  EXPECT_EQ(ran, 1);
}

}  // namespace
}  // namespace knb::testing
