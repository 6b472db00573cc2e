// Start-up benchmark: the application's test build against a bare WebKitGTK window of our own (same
// window size, same data manager and cookie store), on the same fake-portal pages, in one run. For
// each page and each of the two, in alternating rounds:
//   - start → page load event: from spawning the process to the page's load event, as the fake
//     portal receives the page's report of it;
//   - memory 3 s after that load: proportional (PSS) and unique (USS) set size of the process and
//     all its descendants (web and network processes);
//   - CPU from 3 to 33 s and from 13 to 33 s after that load, as % of one core, per process (UI,
//     web, network) and in total: the whole settling time after load, and its quiet tail apart;
//   - for the application only, once that window is over: second starts (spawn → exit) with the
//     application running, alternating with second starts of a bare GApplication (GIO only) whose
//     first instance runs beside it; and second starts without a display.
// Prints the medians and the ratios application / reference with the aims.
//
// Run through bench/startup/run.sh (build, certificate, namespace, Xvfb, session bus).
// Environment: KNB_BENCH_ROUNDS (3), KNB_BENCH_PAGES ("signed-in,plain": the fake portal's start
// pages, with and without the frame's rail), KNB_BENCH_SECOND (second starts per round, 5),
// KNB_BENCH_BARE and KNB_BENCH_BARE_GAPP (the two reference binaries).
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";

import { BINARY, START_URL, appEnv, openScenario, sleep, waitFor } from "../../tests/e2e/lib.mjs";

const ROUNDS = Number(process.env.KNB_BENCH_ROUNDS ?? 3);
const PAGES = (process.env.KNB_BENCH_PAGES ?? "signed-in,plain").split(",").filter(Boolean);
const SECOND_STARTS = Number(process.env.KNB_BENCH_SECOND ?? 5);
const BARE = process.env.KNB_BENCH_BARE;
const BARE_GAPP = process.env.KNB_BENCH_BARE_GAPP;
const BARE_GAPP_ID = "net.kelu.bench.bare";
const TICKS_PER_S = 100; // USER_HZ on Linux
const WINDOWS = [[3, 33], [13, 33]]; // seconds after the load event
const ROLES = ["UI", "web", "network"];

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

// PSS and USS in MB; zero for a process that ended meanwhile.
function memory(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const kb = (field) => Number(text.match(new RegExp(`^${field}:\\s+(\\d+) kB`, "m"))?.[1] ?? 0);
    return { pss: kb("Pss") / 1024, uss: (kb("Private_Clean") + kb("Private_Dirty")) / 1024 };
  } catch {
    return { pss: 0, uss: 0 };
  }
}

function role(pid, root, name) {
  if (pid === root) return "UI";
  if (name.startsWith("WebKitWebProces")) return "web";
  if (name.startsWith("WebKitNetwork")) return "network";
  return "other";
}

// CPU ticks of the root's process tree, by pid, with each process's role.
function cpuTicks(root) {
  const out = new Map();
  for (const pid of descendants(root)) {
    const stat = readStat(pid);
    if (stat) out.set(pid, { ticks: stat.ticks, role: role(pid, root, stat.name) });
  }
  return out;
}

// Percent of one core per role and in total between two readings `seconds` apart.
function cpuShare(before, after, seconds) {
  const share = { total: 0 };
  for (const [pid, now] of after) {
    const pct = ((now.ticks - (before.get(pid)?.ticks ?? 0)) / TICKS_PER_S / seconds) * 100;
    share[now.role] = (share[now.role] ?? 0) + pct;
    share.total += pct;
  }
  return share;
}

function exited(child) {
  return new Promise((resolve) => {
    if (child.exitCode !== null || child.signalCode !== null) resolve({ code: child.exitCode, signal: child.signalCode });
    else child.once("exit", (code, signal) => resolve({ code, signal }));
  });
}

// Spawn → exit of one second start, in ms; a start that does not exit 0 fails the run.
async function timedStart(cmd, args, env) {
  const began = process.hrtime.bigint();
  const child = spawn(cmd, args, { env, stdio: "ignore" });
  const exit = await exited(child);
  const ms = Number(process.hrtime.bigint() - began) / 1e6;
  if (exit.code !== 0) throw new Error(`${cmd} ${args.join(" ")}: a second start ended with ${JSON.stringify(exit)}`);
  return ms;
}

function nameOwned(name, env) {
  const args = ["call", "--session", "--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
    "--method", "org.freedesktop.DBus.NameHasOwner", name];
  return new Promise((resolve) => execFile("gdbus", args, { env }, (error, stdout) => resolve(!error && stdout.includes("true"))));
}

async function secondStarts(s, env) {
  const bare = spawn(BARE_GAPP, [BARE_GAPP_ID], { env, stdio: "ignore" });
  try {
    await waitFor("the bare GApplication on the bus", () => nameOwned(BARE_GAPP_ID, env), 10000, 50);
    const noDisplay = { ...env };
    delete noDisplay.DISPLAY;
    const out = { ours: [], bare: [], oursNoDisplay: [] };
    for (let i = 0; i < SECOND_STARTS; i++) {
      out.ours.push(await timedStart(BINARY, ["--second"], env));
      out.bare.push(await timedStart(BARE_GAPP, [BARE_GAPP_ID, "--second"], env));
      out.oursNoDisplay.push(await timedStart(BINARY, ["--second"], noDisplay));
    }
    return out;
  } finally {
    bare.kill("SIGTERM");
    await exited(bare);
  }
}

async function measure(kind, page, round) {
  const s = await openScenario(null, `bench-${kind}-${page}-${round}`, { scenario: page, inboxTotal: 2 });
  try {
    const [cmd, args] = kind === "app" ? [BINARY, []] : [BARE, [START_URL]];
    const env = appEnv(s.sandbox, s.bus);
    const began = Date.now();
    const child = spawn(cmd, args, { env, stdio: "ignore" });
    const onload = await waitFor(`${kind}: the page's load event`, () => s.portal.reportsOf("onload")[0], 60000, 20);
    const at = (seconds) => sleep(Math.max(0, onload.at + seconds * 1000 - Date.now()));
    const r = { load: onload.at - began };
    await at(3);
    const pids = descendants(child.pid);
    r.pss = 0;
    r.uss = 0;
    r.pssBy = {};
    for (const pid of pids) {
      const m = memory(pid);
      const k = role(pid, child.pid, readStat(pid)?.name ?? "");
      r.pss += m.pss;
      r.uss += m.uss;
      r.pssBy[k] = (r.pssBy[k] ?? 0) + m.pss;
    }
    r.processes = pids.length;
    const readings = { 3: cpuTicks(child.pid) };
    await at(13);
    readings[13] = cpuTicks(child.pid);
    await at(33);
    readings[33] = cpuTicks(child.pid);
    for (const [from, to] of WINDOWS) r[`cpu${from}`] = cpuShare(readings[from], readings[to], to - from);
    if (kind === "app" && BARE_GAPP) r.second = await secondStarts(s, env);
    child.kill("SIGTERM");
    await exited(child);
    return r;
  } finally {
    await s.finish();
  }
}

const median = (xs) => {
  const v = [...xs].sort((a, b) => a - b);
  if (!v.length) return NaN;
  return v.length % 2 ? v[(v.length - 1) / 2] : (v[v.length / 2 - 1] + v[v.length / 2]) / 2;
};
const fmt = (x, digits) => (Number.isFinite(x) ? x.toFixed(digits) : "-");

function row(label, bare, ours, digits, aim) {
  const ratio = bare > 0 ? ours / bare : NaN;
  const verdict = aim === undefined ? "" : `≤ ${aim.toFixed(2)} ${ratio <= aim ? "met" : "MISSED"}`;
  console.log(`${label.padEnd(40)} ${fmt(bare, digits).padStart(9)} ${fmt(ours, digits).padStart(9)} ` +
    `${fmt(ratio, 2).padStart(7)}   ${verdict}`);
}

for (const [name, file] of [["KNB_BENCH_BARE", BARE], ["KNB_BENCH_BARE_GAPP", BARE_GAPP]]) {
  if (!file || !fs.existsSync(file)) {
    console.error(`${name} does not name the reference binary; run bench/startup/run.sh`);
    process.exit(2);
  }
}
const results = Object.fromEntries(PAGES.map((page) => [page, { app: [], bare: [] }]));
for (let round = 1; round <= ROUNDS; round++) {
  for (const page of PAGES) {
    // Alternate the order so that neither side always runs on a warmer cache.
    const order = round % 2 ? ["bare", "app"] : ["app", "bare"];
    for (const kind of order) {
      const r = await measure(kind, page, round);
      results[page][kind].push(r);
      const cpu = (w) => `${fmt(w.total, 2)} % (${ROLES.map((k) => `${k} ${fmt(w[k] ?? 0, 2)}`).join(", ")})`;
      console.log(`round ${round} ${page} ${kind.padEnd(4)}: load ${fmt(r.load, 0)} ms, PSS ${fmt(r.pss, 0)} MB, ` +
        `USS ${fmt(r.uss, 0)} MB (${r.processes} processes; PSS ${ROLES.map((k) => `${k} ${fmt(r.pssBy[k] ?? 0, 0)}`).join(", ")}); CPU 3–33 s ${cpu(r.cpu3)}; 13–33 s ${cpu(r.cpu13)}` +
        (r.second ? `; second start ${fmt(median(r.second.ours), 0)} ms (bare GApplication ` +
          `${fmt(median(r.second.bare), 0)}, no display ${fmt(median(r.second.oursNoDisplay), 0)})` : ""));
    }
  }
}

const load = `${new Date().toISOString()}, load average ${fs.readFileSync("/proc/loadavg", "utf8").split(" ").slice(0, 3).join(" ")}`;
console.log(`\nmedians of ${ROUNDS} interleaved rounds (${load})`);
for (const page of PAGES) {
  const { app, bare } = results[page];
  const m = (rs, pick) => median(rs.map(pick));
  console.log(`\n${page} page${" ".repeat(Math.max(0, 34 - page.length))}      bare      ours   ratio   aim`);
  row("start → page load event (ms)", m(bare, (r) => r.load), m(app, (r) => r.load), 0, 1.05);
  row("PSS after load (MB)", m(bare, (r) => r.pss), m(app, (r) => r.pss), 0, 1.1);
  for (const k of ROLES) row(`  ${k} process`, m(bare, (r) => r.pssBy[k] ?? 0), m(app, (r) => r.pssBy[k] ?? 0), 0);
  row("USS after load (MB)", m(bare, (r) => r.uss), m(app, (r) => r.uss), 0);
  for (const [from, to] of WINDOWS) {
    const key = `cpu${from}`;
    row(`CPU ${from}–${to} s after load (% of a core)`, m(bare, (r) => r[key].total), m(app, (r) => r[key].total), 2,
      from === 3 ? 2 : undefined);
    for (const k of ROLES) row(`  ${k} process`, m(bare, (r) => r[key][k] ?? 0), m(app, (r) => r[key][k] ?? 0), 2);
  }
  const seconds = (pick) => median(app.flatMap((r) => (r.second ? pick(r.second) : [])));
  const ours = seconds((x) => x.ours);
  if (Number.isFinite(ours)) {
    console.log(`${"second start, spawn → exit (ms)".padEnd(40)} ${"bare GApplication".padStart(9)}`);
    row("  with a display", seconds((x) => x.bare), ours, 0, 1.5);
    row("  without a display", seconds((x) => x.bare), seconds((x) => x.oursNoDisplay), 0, 1.5);
    console.log(`${"  ours ≤ 60 ms".padEnd(40)} ${ours <= 60 ? "met" : "MISSED"}`);
  }
}
