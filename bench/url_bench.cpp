// Benchmark of url_parse over the corpus of bench/url_corpus.mjs (10,000 realistic addresses),
// reported as URLs per second. bench/url_ratio.sh sets it beside Node's URL on the same corpus.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "url/url.h"

namespace {

// The corpus comes from the same generator the Node side uses, so both parse the same texts.
std::vector<std::string> load_corpus() {
  const std::string command = "node " KNB_SOURCE_DIR "/bench/url_corpus.mjs";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  std::vector<std::string> corpus;
  std::string line;
  for (int c = std::fgetc(pipe); c != EOF; c = std::fgetc(pipe)) {
    if (c != '\n') {
      line.push_back(static_cast<char>(c));
    } else {
      corpus.push_back(std::move(line));
      line.clear();
    }
  }
  if (pclose(pipe) != 0 || corpus.size() != 10000) {
    throw std::runtime_error("the corpus generator failed: " + command);
  }
  return corpus;
}

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> urls = load_corpus();
  return urls;
}

void BM_UrlParseCorpus(benchmark::State& state) {
  const auto& urls = corpus();
  size_t parsed = 0;
  for (auto _ : state) {
    for (const auto& text : urls) {
      auto url = knb::url_parse(text);
      parsed += url.has_value();
      benchmark::DoNotOptimize(url);
    }
  }
  if (parsed != urls.size() * state.iterations()) state.SkipWithError("a corpus address failed");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * urls.size()));
  state.counters["urls_per_second"] = benchmark::Counter(
      static_cast<double>(state.iterations() * urls.size()), benchmark::Counter::kIsRate);
}
// Rates are per CPU second (the default), as on the Node side: a busy machine then skews neither.
BENCHMARK(BM_UrlParseCorpus)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
