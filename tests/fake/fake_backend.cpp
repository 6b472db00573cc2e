/*
 * Keeps one process-wide FakeBackend as a function-local static, which build_app overwrites on
 * each call and reset_fake_backend clears between tests.
 */
#include "fake/fake_backend.h"

#include "config/context.h"

namespace knb {
namespace testing {

FakeBackend& fake_backend() {
  static FakeBackend backend;
  return backend;
}

void reset_fake_backend() {
  FakeBackend& backend = fake_backend();
  backend.fail_build_app.reset();
  backend.builder.reset();
  backend.context.reset();
  backend.context_was_given = false;
}

}  // namespace testing

Result<std::unique_ptr<App>> build_app(AppBuilder builder, std::unique_ptr<const ShellContext> context) {
  testing::FakeBackend& backend = testing::fake_backend();
  backend.builder = std::move(builder);
  // Checked before the move below, which leaves the argument null either way.
  backend.context_was_given = context != nullptr;
  backend.context = std::move(context);
  if (backend.fail_build_app) return *backend.fail_build_app;
  return std::unique_ptr<App>(std::make_unique<testing::FakeApp>());
}

void run_app(std::unique_ptr<App> app) { throw testing::RunAppReached{std::move(app)}; }

}  // namespace knb
