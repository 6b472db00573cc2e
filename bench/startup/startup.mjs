// Start-up benchmark: the application's test build against a bare WebKitGTK window of our own, on
// the same fake-portal page, in one run. For each, in alternating rounds:
//   - start → first finished portal load: from spawning the process to the page's load event, as
//     the fake portal receives the page's report of it;
//   - proportional memory (PSS) of the process and all its descendants (web and network processes),
//     3 s after that load;
//   - idle CPU: CPU time of the same processes over the next IDLE seconds, as % of one core.
// Prints the medians and the ratios application / bare window.
//
// Run through bench/startup/run.sh (build, certificate, namespace, Xvfb, session bus).
// Environment: KNB_BENCH_ROUNDS (3), KNB_BENCH_IDLE_S (30), KNB_BENCH_BARE (the bare window binary),
// KNB_BENCH_PAGE (the fake portal's start page: "signed-in", with the frame's rail, or "plain").
import { spawn } from "node:child_process";
import fs from "node:fs";

import { BINARY, START_URL, appEnv, openScenario, sleep, waitFor } from "../../tests/e2e/lib.mjs";

const ROUNDS = Number(process.env.KNB_BENCH_ROUNDS ?? 3);
const IDLE_S = Number(process.env.KNB_BENCH_IDLE_S ?? 30);
const BARE = process.env.KNB_BENCH_BARE;
const PAGE = process.env.KNB_BENCH_PAGE ?? "signed-in";
const TICKS_PER_S = 100; // USER_HZ on Linux
const AIMS = { load: 1.1, pss: 1.1, cpu: 2 };

function descendants(root) {
  const children = new Map();
  for (const name of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    const stat = readStat(Number(name));
    if (!stat) continue;
    if (!children.has(stat.ppid)) children.set(stat.ppid, []);
    children.get(stat.ppid).push(Number(name));
  }
  const out = [];
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    out.push(pid);
    queue.push(...(children.get(pid) ?? []));
  }
  return out;
}

// Fields after the command name, which may itself hold spaces and parentheses.
function readStat(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const f = text.slice(text.lastIndexOf(")") + 2).split(" ");
    const name = text.slice(text.indexOf("(") + 1, text.lastIndexOf(")"));
    return { name, ppid: Number(f[1]), ticks: Number(f[11]) + Number(f[12]) };
  } catch {
    return null; // the process ended meanwhile
  }
}

function pssKb(pid) {
  try {
    const m = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8").match(/^Pss:\s+(\d+) kB/m);
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

// CPU ticks per process, keyed by pid, with the process's name.
function cpuTicks(pids) {
  const out = new Map();
  for (const pid of pids) {
    const stat = readStat(pid);
    if (stat) out.set(pid, stat);
  }
  return out;
}

// Percent of one core per process name over `seconds`, and in total.
function cpuShare(before, after, seconds) {
  const byName = {};
  let total = 0;
  for (const [pid, stat] of after) {
    const delta = stat.ticks - (before.get(pid)?.ticks ?? 0);
    const pct = (delta / TICKS_PER_S / seconds) * 100;
    byName[stat.name] = (byName[stat.name] ?? 0) + pct;
    total += pct;
  }
  return { total, byName };
}

async function measure(kind, round) {
  const s = await openScenario(null, `bench-${kind}-${round}`, { scenario: PAGE, inboxTotal: 2 });
  try {
    const [cmd, args] = kind === "app" ? [BINARY, []] : [BARE, [START_URL]];
    const began = Date.now();
    const child = spawn(cmd, args, { env: appEnv(s.sandbox, s.bus), stdio: "ignore" });
    const onload = await waitFor(`${kind}: the page's load event`, () => s.portal.reportsOf("onload")[0], 60000, 20);
    const load = onload.at - began;
    await sleep(3000);
    const pids = descendants(child.pid);
    const pss = pids.reduce((sum, pid) => sum + pssKb(pid), 0) / 1024;
    const before = cpuTicks(pids);
    await sleep(IDLE_S * 1000);
    const { total: cpu, byName } = cpuShare(before, cpuTicks(descendants(child.pid)), IDLE_S);
    child.kill("SIGTERM");
    await new Promise((resolve) => (child.exitCode !== null ? resolve() : child.once("exit", resolve)));
    return { load, pss, cpu, byName, processes: pids.length };
  } finally {
    await s.finish();
  }
}

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};

if (!BARE || !fs.existsSync(BARE)) {
  console.error("KNB_BENCH_BARE does not name the bare window; run bench/startup/run.sh");
  process.exit(2);
}
const results = { app: [], bare: [] };
for (let round = 1; round <= ROUNDS; round++) {
  // Alternate the order so that neither side always runs on a warmer cache.
  const order = round % 2 ? ["bare", "app"] : ["app", "bare"];
  for (const kind of order) {
    const r = await measure(kind, round);
    results[kind].push(r);
    console.log(`round ${round} ${kind.padEnd(4)}: load ${r.load.toFixed(0)} ms, PSS ${r.pss.toFixed(0)} MB ` +
      `(${r.processes} processes), idle CPU ${r.cpu.toFixed(2)} % ` +
      `(${Object.entries(r.byName).map(([n, v]) => `${n} ${v.toFixed(2)}`).join(", ")})`);
  }
}

const rows = [
  ["start → first portal load (ms)", "load", 0],
  ["PSS of all processes after load (MB)", "pss", 0],
  [`idle CPU over ${IDLE_S} s (% of a core)`, "cpu", 2],
];
console.log(`\nmedians of ${ROUNDS} rounds      bare WebKitGTK   KELU Nimbo   ratio   aim`);
for (const [label, key, digits] of rows) {
  const bare = median(results.bare.map((r) => r[key]));
  const app = median(results.app.map((r) => r[key]));
  const ratio = bare > 0 ? app / bare : Infinity;
  const mark = ratio <= AIMS[key] ? "met" : "MISSED";
  console.log(`${label.padEnd(38)} ${bare.toFixed(digits).padStart(10)} ${app.toFixed(digits).padStart(12)}` +
    ` ${ratio.toFixed(2).padStart(7)}   ≤ ${AIMS[key].toFixed(2)} ${mark}`);
}
