// Assembly of the application: the builder that `run` fills, the context it builds, and the end
// of the process when the application cannot be built.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "build_settings.h"
#include "config/constants.h"
#include "config/context.h"
#include "fake/fake_backend.h"
#include "fake/fake_shell.h"
#include "lib/run.h"
#include "nav/addresses.h"

namespace knb::testing {
namespace {

// The fake backend is reset on both sides so that a recorded builder, context or forced build
// failure never carries over between tests.
class Run : public ::testing::Test {
 protected:
  void SetUp() override { reset_fake_backend(); }
  void TearDown() override { reset_fake_backend(); }
};

TEST_F(Run, AddsTheFiveServicesInTheirOrder) {
  AppBuilder builder = assemble_app_builder();
  const std::vector<Plugin>& plugins = builder.plugins();
  ASSERT_EQ(plugins.size(), 5u);
  EXPECT_TRUE(std::holds_alternative<SingleInstancePlugin>(plugins[0]));
  // This is an ASSERT so that the std::get below cannot throw on a different alternative.
  ASSERT_TRUE(std::holds_alternative<WindowStatePlugin>(plugins[1]));
  EXPECT_TRUE(std::holds_alternative<DeepLinkPlugin>(plugins[2]));
  EXPECT_TRUE(std::holds_alternative<NotificationPlugin>(plugins[3]));
  EXPECT_TRUE(std::holds_alternative<OpenerPlugin>(plugins[4]));
  const auto& state = std::get<WindowStatePlugin>(plugins[1]);
  EXPECT_EQ(state.file_name, ".window-state.json");
  // Size, position, maximised, visible, decorations and full screen: all six.
  EXPECT_EQ(state.flags, unsigned{kStateSize | kStatePosition | kStateMaximized | kStateVisible |
                                  kStateDecorations | kStateFullscreen});
}

// An unknown command returns false with no reply, so the window shell can handle it. ruvo_print
// returns true, replies exactly once and prints once.
TEST_F(Run, ItsPageCommandHandlerAnswersTheSevenAndDeclinesOthers) {
  AppBuilder builder = assemble_app_builder();
  ASSERT_TRUE(builder.invoke_handler());
  FakeApp app;
  std::shared_ptr<FakeWebView> main = app.add_window("main");
  main->current_url = url_parse(start_url()).value();
  std::vector<InvokeReply> replies;
  Invocation unknown{"plugin:opener|open_url", {}, main, [&](InvokeReply r) { replies.push_back(r); }};
  EXPECT_FALSE(builder.invoke_handler()(app, unknown));
  EXPECT_TRUE(replies.empty()) << "an unknown command is left to the window shell";
  Invocation print{"ruvo_print", {}, main, [&](InvokeReply r) { replies.push_back(r); }};
  EXPECT_TRUE(builder.invoke_handler()(app, print));
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_EQ(main->prints, 1);
}

TEST_F(Run, ItsSetupHookStartsTheShell) {
  AppBuilder builder = assemble_app_builder();
  ASSERT_TRUE(builder.setup_hook());
  FakeApp app;
  ASSERT_TRUE(builder.setup_hook()(app).ok());
  ASSERT_NE(app.window("main"), nullptr);
  EXPECT_EQ(app.window("main")->builder.url.href(), start_url());
}

// run never returns normally: the fake backend throws RunAppReached when it reaches the run step.
// The test then inspects what the backend recorded, namely the five plugins, the setup hook and
// the compiled-in context.
TEST_F(Run, BuildsTheApplicationFromTheBuilderAndTheCompiledInContextThenRunsIt) {
  try {
    run();
    FAIL() << "run came back";
  } catch (RunAppReached& reached) {
    EXPECT_NE(reached.app, nullptr);
  }
  FakeBackend& backend = fake_backend();
  ASSERT_TRUE(backend.builder.has_value());
  EXPECT_EQ(backend.builder->plugins().size(), 5u);
  EXPECT_TRUE(backend.builder->setup_hook());
  ASSERT_TRUE(backend.context_was_given);
  EXPECT_EQ(backend.context->config.product_name, PRODUCT_NAME);
  EXPECT_EQ(backend.context->config.identifier, APP_IDENTIFIER);
}

TEST_F(Run, TheContextThreadDeliversACompleteContext) {
  std::unique_ptr<const ShellContext> context = build_context_on_thread();
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(context->config.version, APP_VERSION);
}

using RunDeathTest = Run;

TEST_F(RunDeathTest, AnApplicationThatCannotBeBuiltEndsTheProcessWithItsLine) {
  // The threadsafe style runs the test again from the start in the child process, so the child
  // sets fail_build_app itself before run.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  fake_backend().fail_build_app = Error{"no display"};
  // The expected line includes the window shell name followed by the build error text.
  EXPECT_DEATH(run(), "không dựng được app " + std::string(settings::WINDOW_SHELL_NAME) + ": no display");
}

}  // namespace
}  // namespace knb::testing
