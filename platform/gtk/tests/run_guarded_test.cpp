// An exception inside a GLib or WebKit callback is an internal failure: the process ends with a
// line that names the callback, instead of going on in a state nobody checked.
#include <stdexcept>

#include <gtest/gtest.h>

#include "run_guarded.h"

namespace knb::gtk {
namespace {

TEST(RunGuarded, ABodyThatReturnsRunsOnce) {
  int runs = 0;
  run_guarded("page-load hook", [&] { ++runs; });
  EXPECT_EQ(runs, 1);
}

TEST(RunGuardedDeathTest, AnExceptionEndsTheProcessWithALineNamingWhere) {
  EXPECT_DEATH(run_guarded("page-load hook", [] { throw std::runtime_error("bad state"); }),
               "window shell: exception in page-load hook: bad state");
  EXPECT_DEATH(run_guarded("script result", [] { throw 42; }),
               "window shell: exception in script result: unknown exception");
}

}  // namespace
}  // namespace knb::gtk
