// Shared harness of the end-to-end scenarios: the real binary under the display that xvfb-run
// gives, a private session bus per scenario (so single instance, notifications and badge signals
// never leak from one scenario into the next), a recorded system opener, the fake portal over
// TLS, and the observers (log lines, dunst history, launcher-entry signals, window geometry,
// screenshots).
//
// Scenarios run one at a time: the fake portal needs port 443. tests/e2e/run.sh runs them all
// inside a network namespace of their own, so nothing else on the machine competes for the port.

import { spawn, execFile, execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";

import { startFakePortal } from "./fake_portal.mjs";

const run = promisify(execFile);

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const BUILD_DIR = process.env.KNB_E2E_BUILD_DIR ?? path.join(ROOT, "build-e2e");
export const BINARY = process.env.KNB_E2E_BINARY ?? path.join(BUILD_DIR, "platform/gtk/kelu-nimbo");
export const ARTIFACTS = path.join(ROOT, "artifacts/e2e");
export const PORTAL = "https://localhost";
export const START_URL = `${PORTAL}/nimbo`;

// ---------------------------------------------------------------------------------------------
// Waiting

export function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Polls `probe` until it gives a truthy value; fails with `what` after `timeoutMs`.
export async function waitFor(what, probe, timeoutMs = 15000, everyMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeoutMs} ms waiting for ${what}`);
    await sleep(everyMs);
  }
}

// ---------------------------------------------------------------------------------------------
// Test certificate (one per run; tests/e2e/run.sh makes it and passes the folder)

export function testCertificate() {
  let dir = process.env.KNB_E2E_CERT_DIR;
  if (!dir) {
    dir = path.join(os.tmpdir(), `knb-e2e-cert-${process.pid}`);
    process.env.KNB_E2E_CERT_DIR = dir;
  }
  const cert = path.join(dir, "cert.pem");
  const key = path.join(dir, "key.pem");
  if (!fs.existsSync(cert)) makeCertificate(dir);
  return { cert, key };
}

export function makeCertificate(dir) {
  fs.mkdirSync(dir, { recursive: true });
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-days", "2", "-subj", "/CN=localhost",
    "-addext", "subjectAltName=DNS:localhost,DNS:console.localhost,IP:127.0.0.1",
    "-keyout", path.join(dir, "key.pem"), "-out", path.join(dir, "cert.pem"),
  ], { stdio: "ignore" });
}

// ---------------------------------------------------------------------------------------------
// An isolated user: HOME and XDG folders of its own, with a default handler for web and mail
// addresses that only writes down what it was given.

export class Sandbox {
  constructor(name) {
    this.dir = fs.mkdtempSync(path.join(os.tmpdir(), `knb-e2e-${name}-`));
    this.home = path.join(this.dir, "home");
    this.data = path.join(this.dir, "data");
    this.config = path.join(this.dir, "config");
    this.cache = path.join(this.dir, "cache");
    this.runtime = path.join(this.dir, "runtime");
    this.openerLog = path.join(this.dir, "opened.txt");
    for (const d of [this.home, this.data, this.config, this.cache]) fs.mkdirSync(d, { recursive: true });
    fs.mkdirSync(this.runtime, { mode: 0o700 });
    this.#installRecorder();
  }

  #installRecorder() {
    const recorder = path.join(this.dir, "record-open.sh");
    fs.writeFileSync(recorder, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${this.openerLog}'\n`, { mode: 0o755 });
    const apps = path.join(this.data, "applications");
    fs.mkdirSync(apps, { recursive: true });
    const types = ["x-scheme-handler/http", "x-scheme-handler/https", "x-scheme-handler/mailto"];
    fs.writeFileSync(path.join(apps, "knb-recorded-opener.desktop"), [
      "[Desktop Entry]", "Type=Application", "Name=Recorded opener", `Exec=${recorder} %u`,
      "NoDisplay=true", `MimeType=${types.join(";")};`, "",
    ].join("\n"));
    fs.writeFileSync(path.join(this.config, "mimeapps.list"),
      ["[Default Applications]", ...types.map((t) => `${t}=knb-recorded-opener.desktop`), ""].join("\n"));
  }

  env() {
    return {
      HOME: this.home,
      XDG_DATA_HOME: this.data,
      XDG_CONFIG_HOME: this.config,
      XDG_CACHE_HOME: this.cache,
      XDG_RUNTIME_DIR: this.runtime,
    };
  }

  // Every address the system opener received, in order.
  opened() {
    if (!fs.existsSync(this.openerLog)) return [];
    return fs.readFileSync(this.openerLog, "utf8").split("\n").filter((l) => l !== "");
  }

  // Processes started with this sandbox's home folder: the application, a program it started again
  // (a sign-out's restart), and the web view's helpers, which outlive the application by a moment.
  processes() {
    return fs.readdirSync("/proc").filter((p) => /^\d+$/.test(p)).filter((p) => {
      try {
        return fs.readFileSync(`/proc/${p}/environ`, "latin1").includes(`HOME=${this.home}\0`);
      } catch {
        return false; // gone, or not ours to read
      }
    }).map(Number);
  }

  // Ends whatever still runs for this sandbox, so nothing writes into it while it is removed.
  async settle(timeoutMs = 20000) {
    const deadline = Date.now() + timeoutMs;
    for (let signal = "SIGTERM"; this.processes().length > 0; ) {
      for (const pid of this.processes()) try { process.kill(pid, signal); } catch {}
      await sleep(250);
      if (Date.now() > deadline) signal = "SIGKILL";
      if (Date.now() > deadline + 5000) break;
    }
  }

  remove() {
    fs.rmSync(this.dir, { recursive: true, force: true, maxRetries: 20, retryDelay: 250 });
  }
}

// ---------------------------------------------------------------------------------------------
// A private session bus; dunst starts on it on demand (D-Bus activation) with this display.

export async function startBus() {
  const child = spawn("dbus-daemon", ["--session", "--nofork", "--print-address=1"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const address = await new Promise((resolve, reject) => {
    let text = "";
    child.stdout.on("data", (d) => {
      text += d;
      const line = text.split("\n")[0];
      if (text.includes("\n")) resolve(line.trim());
    });
    child.once("exit", (code) => reject(new Error(`dbus-daemon exited with ${code}`)));
  });
  return {
    address,
    env: { DBUS_SESSION_BUS_ADDRESS: address },
    async stop() {
      await stopChild(child, "SIGTERM");
    },
  };
}

function stopChild(child, signal = "SIGTERM", graceMs = 5000) {
  if (child.exitCode !== null || child.signalCode !== null) return Promise.resolve();
  return new Promise((resolve) => {
    const timer = setTimeout(() => child.kill("SIGKILL"), graceMs);
    child.once("exit", () => {
      clearTimeout(timer);
      resolve();
    });
    child.kill(signal);
  });
}

// ---------------------------------------------------------------------------------------------
// The application

export class AppProcess {
  constructor(child) {
    this.child = child;
    this.lines = [];
    this.exit = new Promise((resolve) => {
      child.once("exit", (code, signal) => resolve({ code, signal }));
    });
    let partial = "";
    child.stderr.setEncoding("utf8");
    child.stderr.on("data", (d) => {
      partial += d;
      const parts = partial.split("\n");
      partial = parts.pop();
      this.lines.push(...parts);
      if (process.env.KNB_E2E_VERBOSE) for (const l of parts) process.stderr.write(`  app| ${l}\n`);
    });
    child.stderr.on("end", () => {
      if (partial !== "") this.lines.push(partial);
      partial = "";
    });
    child.stdout.resume();
  }

  get pid() {
    return this.child.pid;
  }

  get running() {
    return this.child.exitCode === null && this.child.signalCode === null;
  }

  linesMatching(pattern) {
    return this.lines.filter((l) => (typeof pattern === "string" ? l.includes(pattern) : pattern.test(l)));
  }

  waitForLine(pattern, timeoutMs = 15000) {
    return waitFor(`a log line matching ${pattern}`, () => this.linesMatching(pattern)[0], timeoutMs);
  }

  async stop(signal = "SIGTERM") {
    await stopChild(this.child, signal);
    return this.exit;
  }
}

export function appEnv(sandbox, bus, extra = {}) {
  const { cert } = testCertificate();
  return {
    PATH: process.env.PATH,
    DISPLAY: process.env.DISPLAY,
    ...(process.env.XAUTHORITY ? { XAUTHORITY: process.env.XAUTHORITY } : {}),
    LANG: "C.UTF-8",
    NO_AT_BRIDGE: "1",
    ...sandbox.env(),
    ...bus.env,
    // Only test builds read it: the certificate the fake portal presents for localhost.
    KNB_TEST_CERT: cert,
    ...extra,
  };
}

// The environment of a start on a Wayland compositor: GTK's Wayland backend and no X display, so
// nothing of the application can reach an X server.
export function waylandEnv(env, compositor) {
  const wayland = { ...env, ...compositor.env, GDK_BACKEND: "wayland" };
  delete wayland.DISPLAY;
  delete wayland.XAUTHORITY;
  return wayland;
}

export function startApp(sandbox, bus, { args = [], env = {}, binary = BINARY, compositor = null } = {}) {
  if (!fs.existsSync(binary)) throw new Error(`no binary at ${binary}: build it with tests/e2e/run.sh`);
  let childEnv = appEnv(sandbox, bus, env);
  if (compositor) childEnv = waylandEnv(childEnv, compositor);
  const child = spawn(binary, args, { env: childEnv, stdio: ["ignore", "pipe", "pipe"] });
  return new AppProcess(child);
}

// ---------------------------------------------------------------------------------------------
// Wayland compositors of the scenario's own. Each gives `env` (what a client needs to reach it) and
// `stop`; weston also its protocol log, sway its view of windows and focus.
//
// Weston's headless backend with the pixman renderer,
// its socket in the sandbox's runtime folder, and its protocol log (every request its clients
// make: app_id, title, minimise, …), which weston-debug writes while the compositor runs.
// Headless weston has no seat: no focus, no input, and no way to ask a window to close.

export async function startWeston(sandbox) {
  const socket = "wayland-knb";
  const env = { XDG_RUNTIME_DIR: sandbox.runtime, WAYLAND_DISPLAY: socket };
  const log = path.join(sandbox.dir, "weston.log");
  const protocolLog = path.join(sandbox.dir, "weston-protocol.log");
  // Not the sandbox's HOME: the sandbox counts as its own only the processes of the application.
  const baseEnv = { PATH: process.env.PATH, ...env };
  const weston = spawn("weston", ["--backend=headless-backend.so", "--use-pixman", `--socket=${socket}`,
    "--idle-time=0", "--no-config", "--debug", `--log=${log}`], { env: baseEnv, stdio: "ignore" });
  await waitFor("weston's socket", () => fs.existsSync(path.join(sandbox.runtime, socket)), 10000, 50);
  const debug = spawn("weston-debug", ["-o", protocolLog, "proto"], { env: baseEnv, stdio: "ignore" });
  await waitFor("weston's protocol log", () => fs.existsSync(protocolLog), 10000, 50);
  return {
    env,
    protocol: () => fs.readFileSync(protocolLog, "utf8"),
    // The app_ids the compositor's clients gave their toplevels, in order.
    appIds() {
      return [...this.protocol().matchAll(/xdg_toplevel@\d+\.set_app_id\("([^"]*)"\)/g)].map((m) => m[1]);
    },
    async stop() {
      await stopChild(debug);
      await stopChild(weston);
    },
  };
}

// Sway, headless with the pixman renderer: unlike weston it has a seat, focus, xdg-activation and a
// way to ask a window to close (its "kill" command sends xdg_toplevel.close). It refuses to run as
// root, so under root it runs as nobody, in a runtime folder of its own that nobody owns.
// Focus stealing: sway's default only marks a window urgent when it asks to be activated; like
// GNOME and KDE, this one gives the focus for a valid token (a window's own ones are refused).
export async function startSway() {
  const runtime = fs.mkdtempSync(path.join(os.tmpdir(), "knb-sway-"));
  const config = path.join(runtime, "config");
  fs.writeFileSync(config, "focus_on_window_activation focus\n", { mode: 0o644 });
  let command = ["sway", "-c", config];
  if (process.getuid() === 0) {
    fs.chownSync(runtime, 65534, 65534);
    command = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", ...command];
  }
  const sway = spawn(command[0], command.slice(1), {
    env: { PATH: process.env.PATH, HOME: runtime, XDG_RUNTIME_DIR: runtime, WLR_BACKENDS: "headless",
           WLR_RENDERER: "pixman", WLR_LIBINPUT_NO_DEVICES: "1" },
    stdio: "ignore",
  });
  const socket = await waitFor("sway's socket", () => fs.readdirSync(runtime).find((f) => /^wayland-\d+$/.test(f)), 10000, 50);
  const ipc = await waitFor("sway's command socket", () => fs.readdirSync(runtime).find((f) => f.startsWith("sway-ipc.")), 10000, 50);
  // A client needs only the socket's full path; its own runtime folder stays the sandbox's.
  const env = { WAYLAND_DISPLAY: path.join(runtime, socket) };
  const clients = [];
  const swaymsg = async (...args) => (await run("swaymsg", ["-s", path.join(runtime, ipc), ...args])).stdout;
  const views = async () => {
    const found = [];
    (function walk(node) {
      if (node.app_id !== undefined && node.type !== "workspace") found.push({ appId: node.app_id, focused: node.focused });
      for (const child of [...(node.nodes ?? []), ...(node.floating_nodes ?? [])]) walk(child);
    })(JSON.parse(await swaymsg("-t", "get_tree", "-r")));
    return found;
  };
  return {
    env,
    views,
    async focused() {
      return (await views()).find((v) => v.focused)?.appId;
    },
    command: (text) => swaymsg(text),
    // Another program's window, as a user has one open beside the application.
    client(program) {
      const child = spawn(program, [], { env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime, ...env }, stdio: "ignore" });
      clients.push(child);
      return child;
    },
    // A token as a launcher would get it for the user's click.
    async activationToken() {
      const { stdout } = await run("/usr/bin/python3", [path.join(ROOT, "tests/e2e/wl_activation_token.py")],
        { env: { PATH: process.env.PATH, XDG_RUNTIME_DIR: runtime, ...env } });
      return stdout.trim();
    },
    async stop() {
      for (const child of clients) await stopChild(child);
      await stopChild(sway);
      fs.rmSync(runtime, { recursive: true, force: true });
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Observers

// Top-level windows on the display whose title matches `name`, with their geometry.
export async function windowsNamed(name) {
  let ids = [];
  try {
    const { stdout } = await run("xdotool", ["search", "--onlyvisible", "--name", name]);
    ids = stdout.split("\n").filter(Boolean);
  } catch {
    return []; // xdotool exits 1 when nothing matches
  }
  const out = [];
  for (const id of ids) {
    try {
      const { stdout } = await run("xwininfo", ["-id", id]);
      const num = (label) => Number((stdout.match(new RegExp(`${label}:\\s+(-?\\d+)`)) ?? [])[1]);
      const title = (stdout.match(/xwininfo: Window id: \S+ "(.*)"/) ?? [])[1] ?? "";
      out.push({ id, title, width: num("Width"), height: num("Height"), x: num("Absolute upper-left X"),
                 y: num("Absolute upper-left Y") });
    } catch {
      // The window went away between the search and the query.
    }
  }
  return out;
}

export async function resizeWindow(id, width, height) {
  await run("xdotool", ["windowsize", id, String(width), String(height)]);
}

export async function screenshot(name) {
  fs.mkdirSync(ARTIFACTS, { recursive: true });
  const file = path.join(ARTIFACTS, `${name}.png`);
  await run("import", ["-window", "root", file]);
  return file;
}

// A screenshot once the web view has painted: the window's area is no longer one flat colour
// (a fresh web view shows its background for a moment after the page reports itself loaded).
export async function screenshotWhenPainted(name, region = "1320x840+0+0", timeoutMs = 15000) {
  let file;
  await waitFor(`a painted window for ${name}`, async () => {
    file = await screenshot(name);
    const { stdout } = await run("convert", [file, "-crop", region, "+repage", "-format", "%[fx:standard_deviation]", "info:"]);
    return Number(stdout) > 0.02;
  }, timeoutMs, 500);
  return file;
}

// Notifications that reached dunst on the scenario's bus, oldest first: {summary, body}.
export async function notificationsShown(bus) {
  const env = { ...process.env, ...bus.env };
  await run("dunstctl", ["close-all"], { env });
  await sleep(200);
  const { stdout } = await run("dunstctl", ["history"], { env });
  const data = JSON.parse(stdout).data?.[0] ?? [];
  return data.map((n) => ({ summary: n.summary?.data ?? "", body: n.body?.data ?? "", app: n.appname?.data ?? "" }))
    .reverse();
}

// Records com.canonical.Unity.LauncherEntry.Update signals on the bus: {app, count, visible}.
export function watchLauncherEntry(bus) {
  const child = spawn("dbus-monitor", ["--session", "type='signal',interface='com.canonical.Unity.LauncherEntry'"], {
    env: { ...process.env, ...bus.env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let text = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (d) => (text += d));
  return {
    signals() {
      return text.split(/^signal /m).slice(1).filter((s) => s.includes("member=Update")).map((s) => ({
        app: (s.match(/string "(application:\/\/[^"]*)"/) ?? [])[1],
        count: Number((s.match(/string "count"\s+variant\s+int64 (-?\d+)/) ?? [])[1]),
        visible: (s.match(/string "count-visible"\s+variant\s+boolean (true|false)/) ?? [])[1],
      }));
    },
    raw: () => text,
    stop: () => stopChild(child),
  };
}

// ---------------------------------------------------------------------------------------------
// One scenario: a sandbox, a bus, the fake portal; torn down in reverse order when the test ends
// (or by `finish` when there is no test). `useSessionBus` keeps the caller's own session bus, for
// running the application on a real desktop.
// With `wayland` ("weston" or "sway"), the scenario runs that compositor and every start is a
// client of it.
export async function openScenario(t, name, portalOptions = {}, { useSessionBus = false, wayland = null } = {}) {
  const { cert, key } = testCertificate();
  const sandbox = new Sandbox(name);
  const bus = useSessionBus
    ? { address: process.env.DBUS_SESSION_BUS_ADDRESS, env: {}, stop: async () => {} }
    : await startBus();
  const compositor = wayland === "weston" ? await startWeston(sandbox) : wayland === "sway" ? await startSway() : null;
  const portal = await startFakePortal({ cert, key, ...portalOptions });
  const apps = [];
  const watchers = [];
  const scenario = {
    sandbox, bus, portal, compositor,
    start(options) {
      const app = startApp(sandbox, bus, { compositor, ...options });
      apps.push(app);
      return app;
    },
    notifications: () => notificationsShown(bus),
    watchLauncherEntry() {
      const w = watchLauncherEntry(bus);
      watchers.push(w);
      return w;
    },
    async finish() {
      // What the app wrote and what the portal saw are the first things one needs when a scenario
      // fails: keep them as artifacts.
      fs.mkdirSync(ARTIFACTS, { recursive: true });
      const log = apps.map((a, i) => `== start ${i + 1} (pid ${a.pid})\n${a.lines.join("\n")}`).join("\n");
      fs.writeFileSync(path.join(ARTIFACTS, `${name}.stderr.txt`), log);
      const seen = {
        requests: portal.requests.map((r) => `${r.port} ${r.method} ${r.path}${r.query}`),
        reports: portal.reports,
        opened: sandbox.opened(),
      };
      fs.writeFileSync(path.join(ARTIFACTS, `${name}.portal.json`), JSON.stringify(seen, null, 1));
      for (const app of apps) await app.stop("SIGTERM");
      for (const w of watchers) await w.stop();
      if (compositor) {
        if (compositor.protocol) fs.writeFileSync(path.join(ARTIFACTS, `${name}.wayland.txt`), compositor.protocol());
        await compositor.stop();
      }
      await portal.stop();
      await bus.stop();
      await sandbox.settle();
      if (!process.env.KNB_E2E_KEEP) sandbox.remove();
    },
  };
  if (t) t.after(() => scenario.finish());
  return scenario;
}

// Waits until the main window has shown a portal page that reported itself to the fake portal.
export async function waitForPortalPage(portal, predicate = () => true, timeoutMs = 20000) {
  return waitFor("a portal page report", () => portal.reportsOf("loaded").find(predicate), timeoutMs);
}

// The JSON lines a helper writes on its standard output, as they arrive.
function jsonLines(child) {
  const messages = [];
  let partial = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (d) => {
    const parts = (partial + d).split("\n");
    partial = parts.pop();
    for (const line of parts) messages.push(JSON.parse(line));
  });
  return messages;
}

// A StatusNotifierWatcher of our own on the scenario's bus (tests/e2e/sni_watcher.py): it reports
// the item that registers with its menu, and sends the item commands ("click <label>",
// "secondary"). Ends with the test.
export function startTrayWatcher(t, bus) {
  const child = spawn("/usr/bin/python3", [path.join(ROOT, "tests/e2e/sni_watcher.py")], {
    env: { ...process.env, ...bus.env },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const messages = jsonLines(child);
  t.after(() => child.kill("SIGTERM"));
  const answers = () => messages.filter((m) => "done" in m || ("error" in m && !m.item));
  return {
    ready: () => waitFor("the watcher on the bus", () => messages.some((m) => m.ready)),
    item: () => waitFor("a registered tray item", () => messages.find((m) => m.item), 20000),
    async send(command) {
      const before = answers().length;
      child.stdin.write(`${command}\n`);
      const answer = await waitFor(`the watcher's answer to ${command}`, () => answers()[before]);
      if (answer.error) throw new Error(`${command}: ${answer.error}`);
    },
  };
}

// ---------------------------------------------------------------------------------------------
// The screen: the frame draws in a closed shadow root that no outside script reaches, so a test
// finds what it drew in a screenshot and clicks as a user does.

// The bounding box {x, y, w, h} of the pixels of `colour` (within `fuzz`) inside `region` of a
// screenshot, in screen coordinates, or null when there are none.
export async function colourBox(file, colour, region = "1320x840+0+0", fuzz = "6%") {
  const [x0, y0] = region.match(/\+(\d+)\+(\d+)$/).slice(1).map(Number);
  const { stdout } = await run("convert", [
    file, "-crop", region, "+repage", "-fuzz", fuzz, "-fill", "black", "+opaque", colour,
    "-fill", "white", "-opaque", colour, "-format", "%@", "info:",
  ]);
  const m = stdout.trim().match(/^(\d+)x(\d+)\+(\d+)\+(\d+)$/);
  if (!m) return null;
  const [bw, bh, bx, by] = m.slice(1).map(Number);
  if (bw <= 1 || bh <= 1) return null;
  return { x: bx + x0, y: by + y0, w: bw, h: bh };
}

export async function clickAt(x, y) {
  await run("xdotool", ["mousemove", String(Math.round(x)), String(Math.round(y)), "sleep", "0.3", "click", "1"]);
}

// Clicks the middle of the first place of the screen painted exactly in `hex`, once there is one.
export async function clickColour(name, hex, timeoutMs = 15000) {
  const box = await waitFor(`something painted ${hex}`, async () => {
    const b = await colourBox(await screenshot(name), hex, "1320x840+0+0", "0%");
    return b && b.w > 2 && b.h > 2 && b;
  }, timeoutMs, 500);
  await clickAt(box.x + Math.floor(box.w / 2), box.y + Math.floor(box.h / 2));
}

// What the display's clients ask of a window manager (tests/e2e/x_root_messages.py): client
// messages to the root window, {type, window, data}. Ends with the test.
export async function watchRootMessages(t) {
  const child = spawn("/usr/bin/python3", [path.join(ROOT, "tests/e2e/x_root_messages.py")], {
    stdio: ["ignore", "pipe", "inherit"],
  });
  const messages = jsonLines(child);
  t.after(() => stopChild(child));
  await waitFor("the root window watcher", () => messages.some((m) => m.ready));
  return { messages: () => messages.filter((m) => !m.ready) };
}
