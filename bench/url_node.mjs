// The Node side of the URL benchmark: parses the corpus with Node's URL for about two seconds
// and prints the rate per CPU second of the process (as Google Benchmark counts on our side, so a
// busy machine skews neither) as "node_urls_per_second <n>".
import { urlCorpus } from './url_corpus.mjs';

const corpus = urlCorpus();
let sink = 0;
function pass() {
  for (const text of corpus) sink += new URL(text).pathname.length;
}
for (let i = 0; i < 20; i++) pass();  // warm-up: let the JIT settle
const cpuSeconds = (usage) => (usage.user + usage.system) / 1e6;
const start = process.cpuUsage();
let passes = 0;
while (cpuSeconds(process.cpuUsage(start)) < 2) {
  pass();
  passes++;
}
const seconds = cpuSeconds(process.cpuUsage(start));
if (sink === 0) throw new Error('nothing parsed');
console.log(`node_urls_per_second ${Math.round((passes * corpus.length) / seconds)}`);
