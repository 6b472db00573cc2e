#!/usr/bin/env bash
# Prints the URL parser's speed beside Node's URL on the same 10,000-address corpus, and their
# ratio (ours / Node's; above 1 means faster than Node). Both sides count URLs per CPU second and
# run ROUNDS times, interleaved; the best round of each is kept, so a busy machine distorts the
# ratio as little as it can. Builds the benchmark in build-bench-url.
#   usage: bench/url_ratio.sh [ROUNDS, default 3]
set -euo pipefail
cd "$(dirname "$0")/.."
ROUNDS=${1:-3}
cmake -S . -B build-bench-url -G Ninja -DCMAKE_BUILD_TYPE=Release -DKNB_BENCH=ON -DKNB_GTK=OFF \
  -DKNB_TESTS=OFF >/dev/null
cmake --build build-bench-url --target url_bench >/dev/null

best_ours=0
best_node=0
for _ in $(seq "$ROUNDS"); do
  ours=$(build-bench-url/bench/url_bench --benchmark_format=json |
    node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>{
      const b=JSON.parse(s).benchmarks.find(x=>x.name.startsWith("BM_UrlParseCorpus"));
      if(!b||b.error_occurred)throw new Error("benchmark failed");console.log(Math.round(b.urls_per_second))})')
  node_rate=$(node bench/url_node.mjs | awk '/^node_urls_per_second/ {print $2}')
  echo "round: ours ${ours} URLs/s, node ${node_rate} URLs/s"
  ((ours > best_ours)) && best_ours=$ours
  ((node_rate > best_node)) && best_node=$node_rate
done
echo "ours: ${best_ours} URLs/s (best of ${ROUNDS})"
echo "node: ${best_node} URLs/s (best of ${ROUNDS})"
node -e "console.log('ratio (ours / node): ' + (${best_ours} / ${best_node}).toFixed(2))"
