// The application on a Wayland desktop: the real binary as a client of a compositor of the
// scenario's own, with GTK's Wayland backend and no X display. Weston (headless, pixman) is the
// reference compositor; what the window asks of it is read from its protocol log. It has no seat,
// no xdg-activation and no way to ask a window to close, so focus and the close request are shown
// under sway (headless), which has all three; platform/gtk/tests/close_smoke.cpp also runs the
// close request's handler under weston.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { BUILD_DIR, PORTAL, START_URL, openScenario, sleep, waitFor, waitForPortalPage } from "./lib.mjs";

const run = promisify(execFile);
const IDENTIFIER = "net.kelu.nimbo";

// The addresses of the servers that the processes' unix sockets are connected to: a client's own
// end has no address, so each is followed to its peer's end in `ss`'s list of unix sockets.
async function unixServersReached(pids) {
  const inodes = new Set();
  for (const pid of pids) {
    let fds = [];
    try {
      fds = fs.readdirSync(`/proc/${pid}/fd`);
    } catch {
      continue; // gone
    }
    for (const fd of fds) {
      try {
        const m = fs.readlinkSync(`/proc/${pid}/fd/${fd}`).match(/^socket:\[(\d+)\]$/);
        if (m) inodes.add(m[1]);
      } catch {}
    }
  }
  const { stdout } = await run("ss", ["-x", "-a", "-H"]);
  const address = new Map();
  const peer = new Map();
  for (const line of stdout.split("\n")) {
    const f = line.trim().split(/\s+/);
    if (f.length < 8) continue;
    address.set(f[5], f[4]);
    peer.set(f[5], f[7]);
  }
  return [...inodes].map((i) => address.get(peer.get(i))).filter((a) => a && a !== "*");
}

test("on Wayland the installed application shows its first page under its own identity, without X", async (t) => {
  const s = await openScenario(t, "wayland-first-start", { scenario: "plain" }, { wayland: "weston" });
  // Installed as a package would be: the desktop entry and the window must name the same application.
  const prefix = path.join(s.sandbox.dir, "prefix");
  await run("cmake", ["--install", BUILD_DIR, "--prefix", prefix]);
  const entryFile = path.join(prefix, "share/applications", `${IDENTIFIER}.desktop`);
  const entry = fs.readFileSync(entryFile, "utf8");

  const app = s.start({
    binary: path.join(prefix, "bin/kelu-nimbo"),
    env: { XDG_DATA_DIRS: `${path.join(prefix, "share")}:/usr/share` },
  });
  await waitForPortalPage(s.portal, (r) => r.href === START_URL, 30000);

  // The compositor matches the window to its desktop entry by the app_id.
  assert.deepEqual(s.compositor.appIds(), [IDENTIFIER]);
  assert.match(entry, new RegExp(`^StartupWMClass=${IDENTIFIER.replaceAll(".", "\\.")}$`, "m"));
  assert.match(entry, new RegExp(`^Icon=${IDENTIFIER.replaceAll(".", "\\.")}$`, "m"));
  // The installed entry handles the scheme: no per-user copy shadows it.
  assert.equal(fs.existsSync(path.join(s.sandbox.data, "applications", `${IDENTIFIER}.desktop`)), false);

  // Neither the application nor its web process holds a connection to the X server.
  const pids = s.sandbox.processes();
  assert.ok(pids.length >= 2, `the application and its web process run (${pids})`);
  const servers = await unixServersReached(pids);
  assert.ok(servers.some((a) => a.endsWith("/wayland-knb")), `a client of the compositor (${servers})`);
  assert.deepEqual(servers.filter((a) => a.includes(".X11-unix")), [], "no connection to the X server");
  // Without a tray host the tray library's X11 fallback is not made (it printed criticals here).
  await sleep(1500);
  assert.deepEqual(app.linesMatching(/CRITICAL/).filter((l) => !l.includes("gdk_seat_get_keyboard")), []);
  assert.ok(app.running);
});

test("a second start on Wayland hands over its link and its activation token", async (t) => {
  const s = await openScenario(t, "wayland-second-start", { scenario: "plain" }, { wayland: "weston" });
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL, 30000);

  const monitor = spawn("dbus-monitor", ["--session", "type='method_call',member='CommandLine'"], {
    env: { ...process.env, ...s.bus.env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  t.after(() => monitor.kill());
  let calls = "";
  monitor.stdout.on("data", (d) => (calls += d));
  await sleep(500);

  const second = s.start({ args: ["kelu://vm/a1"], env: { XDG_ACTIVATION_TOKEN: "e2e-activation-4242" } });
  const exit = await Promise.race([second.exit, sleep(10000).then(() => "hung")]);
  assert.deepEqual(exit, { code: 0, signal: null });
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/a1`);
  // The token reached the running instance with the command line, as the instance presents the
  // window with it (weston has no xdg-activation: that the compositor honours it needs another).
  await waitFor("the hand-over on the bus", () => calls.includes("e2e-activation-4242"), 5000);
  assert.match(calls, /string "activation-token"\s+variant\s+string "e2e-activation-4242"/);
  assert.deepEqual(s.compositor.appIds(), [IDENTIFIER], "one window, no window of the second start");
  assert.deepEqual(app.linesMatching("[deeplink]"), []);
  assert.ok(app.running);
});

test("a Wayland run keeps the saved position and saves its size", async (t) => {
  const s = await openScenario(t, "wayland-position", { scenario: "plain" }, { wayland: "weston" });
  const stateFile = path.join(s.sandbox.config, IDENTIFIER, ".window-state.json");
  const runOnce = async () => {
    const startedAt = Date.now();
    const app = s.start();
    await waitForPortalPage(s.portal, (r) => r.href === START_URL && r.at >= startedAt, 30000);
    await sleep(500);
    assert.deepEqual(await app.stop("SIGTERM"), { code: 0, signal: null });
    await waitFor("the web process to end", () => s.sandbox.processes().length === 0, 30000);
    return JSON.parse(fs.readFileSync(stateFile, "utf8")).main;
  };

  // Nothing saved: the size is saved, and no position, since a Wayland client cannot know it.
  const first = await runOnce();
  assert.deepEqual({ width: first.width, height: first.height }, { width: 1320, height: 840 });
  assert.equal("x" in first || "y" in first, false, JSON.stringify(first));

  // A position saved by an X11 session survives the Wayland run, and so does the saved size.
  fs.writeFileSync(stateFile, JSON.stringify({ main: { ...first, width: 1000, height: 700, x: 300, y: 200 } }));
  const second = await runOnce();
  assert.deepEqual({ x: second.x, y: second.y, width: second.width, height: second.height },
    { x: 300, y: 200, width: 1000, height: 700 });
});

test("on sway a second start's token brings the window in front, and closing it leaves it on the desktop", async (t) => {
  const s = await openScenario(t, "wayland-sway", { scenario: "plain" }, { wayland: "sway" });
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL, 30000);
  await waitFor("the main window", async () => (await s.compositor.views()).some((v) => v.appId === IDENTIFIER));
  assert.deepEqual((await s.compositor.views()).map((v) => v.appId), [IDENTIFIER]);

  // The user works in another program's window.
  const OTHER = "org.freedesktop.weston.flower";
  s.compositor.client("weston-flower");
  await waitFor("the other window to have the focus", async () => (await s.compositor.focused()) === OTHER);

  const secondStart = async (args, env = {}) => {
    const second = s.start({ args, env });
    assert.deepEqual(await Promise.race([second.exit, sleep(10000).then(() => "hung")]), { code: 0, signal: null });
  };
  // Started without a token (from a terminal): the compositor leaves the window behind.
  await secondStart(["kelu://vm/a1"]);
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/a1`);
  await sleep(1000);
  assert.equal(await s.compositor.focused(), OTHER);

  // Started by the desktop for the user's click, with the token it gave: the window comes forward.
  const token = await s.compositor.activationToken();
  await secondStart(["kelu://billing"], { XDG_ACTIVATION_TOKEN: token });
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/billing`);
  await waitFor("the main window to have the focus", async () => (await s.compositor.focused()) === IDENTIFIER, 5000);

  // No tray host runs here: a close request must not take the window off the desktop.
  await s.compositor.command(`[app_id="${IDENTIFIER}"] kill`);
  await waitFor("the notice", async () => (await s.notifications()).some((n) => n.summary === "KELU Nimbo vẫn đang chạy"));
  const [notice] = (await s.notifications()).filter((n) => n.summary === "KELU Nimbo vẫn đang chạy");
  assert.equal(notice.body,
    "App vẫn chạy để tiếp tục báo tin. Cửa sổ đã thu nhỏ xuống dock — mở lại từ dock hoặc danh sách cửa sổ.");
  await sleep(500);
  assert.ok((await s.compositor.views()).some((v) => v.appId === IDENTIFIER), "the window is still on the desktop");
  assert.ok(app.running);
});
