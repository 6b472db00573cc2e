// The fake backend's `build_app` and `run_app`, for tests of `run`. `build_app` keeps what it was
// given and answers with a FakeApp (or the injected error); `run_app` never runs a loop: it throws
// RunAppReached with the application, which brings control back to the test.
#pragma once

#include <memory>
#include <optional>

#include "fake/fake_shell.h"
#include "platform/app_builder.h"

namespace knb::testing {

struct RunAppReached {
  std::unique_ptr<App> app;
};

// What the one process-wide fake backend was given. `build_app` and `run_app` are free functions
// of the platform interface, so their recordings cannot live in an object the test passes in.
struct FakeBackend {
  std::optional<Error> fail_build_app;
  std::optional<AppBuilder> builder;
  std::unique_ptr<const ShellContext> context;
  bool context_was_given = false;
};

FakeBackend& fake_backend();
// Clears the recordings and the injected failure.
void reset_fake_backend();

}  // namespace knb::testing
