// The access-control check runs for every command a page sends; the patterns are compiled once
// with the context, so a check is a map lookup and a test of the command's grants.
#include <benchmark/benchmark.h>

#include <memory>

#include "build_settings.h"
#include "config/context.h"
#include "platform/access_control.h"

namespace {

const knb::ShellContext& context() {
  static const std::unique_ptr<knb::ShellContext> ctx = knb::build_context();
  return *ctx;
}

const knb::LocalPages LOCAL{{"knbshell"}, std::string("knbshell://localhost")};

void BM_CheckAllowed(benchmark::State& state) {
  const auto page = *knb::url_parse("https://" + std::string(knb::settings::PORTAL_HOST) + "/nimbo?view=vms");
  for (auto _ : state)
    benchmark::DoNotOptimize(knb::access_control(context().acl, "ruvo_notify", "main", "main", page, LOCAL));
}
BENCHMARK(BM_CheckAllowed);

void BM_CheckRefusedUnknownCommand(benchmark::State& state) {
  const auto page = *knb::url_parse("https://" + std::string(knb::settings::PORTAL_HOST) + "/nimbo");
  for (auto _ : state)
    benchmark::DoNotOptimize(
        knb::access_control(context().acl, "plugin:opener|open_url", "main", "main", page, LOCAL));
}
BENCHMARK(BM_CheckRefusedUnknownCommand);

void BM_CheckRefusedOtherWindow(benchmark::State& state) {
  const auto page = *knb::url_parse("https://" + std::string(knb::settings::PORTAL_HOST) + "/nimbo");
  for (auto _ : state)
    benchmark::DoNotOptimize(knb::access_control(context().acl, "ruvo_print", "console-3", "console-3", page, LOCAL));
}
BENCHMARK(BM_CheckRefusedOtherWindow);

void BM_BuildContext(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(knb::build_context());
}
BENCHMARK(BM_BuildContext);

}  // namespace

BENCHMARK_MAIN();
