// The main window and its road: start, single instance, saved size, and the navigation policy
// that keeps the window on the portal.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import fs from "node:fs";
import { promisify } from "node:util";

import { ALT_ORIGIN } from "./fake_portal.mjs";
import {
  AppProcess, BINARY, START_URL, appEnv, openScenario, resizeWindow, screenshotWhenPainted, sleep, waitFor, waitForPortalPage, windowsNamed,
} from "./lib.mjs";

const run = promisify(execFile);
const TITLE = "KELU Nimbo";

async function mainWindow() {
  const found = await waitFor("the main window", async () => {
    const ws = (await windowsNamed(`^${TITLE}$`)).filter((w) => w.title === TITLE);
    return ws.length === 1 ? ws : null;
  });
  return found[0];
}

test("the main window opens the start page with the product title and first-start size", async (t) => {
  const s = await openScenario(t, "first-start", { scenario: "plain" });
  const app = s.start();
  const loaded = await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  // The page-side interface exists on the portal's top document.
  assert.equal(loaded.desktop, "object");
  const win = await mainWindow();
  assert.deepEqual({ width: win.width, height: win.height }, { width: 1320, height: 840 });
  // Its class is the identifier, which the desktop entry names as StartupWMClass.
  const { stdout } = await run("xprop", ["-id", win.id, "WM_CLASS"]);
  assert.match(stdout, /= "net\.kelu\.nimbo", "net\.kelu\.nimbo"$/m);
  await screenshotWhenPainted("main-window-plain");
  assert.ok(app.running, "the application is still running");
});

test("a second start hands over to the running instance, exits 0 and opens no window", async (t) => {
  const s = await openScenario(t, "second-start", { scenario: "plain" });
  s.start();
  await waitForPortalPage(s.portal);
  await mainWindow();
  const before = s.portal.count("/nimbo");

  // The time is reported, not asserted (speed belongs to the benchmark); the 5 s bound only
  // catches a second start that hangs instead of handing over.
  const began = process.hrtime.bigint();
  const second = s.start({ args: ["--second"] });
  const exit = await Promise.race([second.exit, sleep(5000).then(() => "hung")]);
  const ms = Number(process.hrtime.bigint() - began) / 1e6;
  t.diagnostic(`second start took ${ms.toFixed(0)} ms`);
  assert.deepEqual(exit, { code: 0, signal: null });

  await sleep(1000);
  const windows = (await windowsNamed(TITLE)).filter((w) => w.title === TITLE);
  assert.equal(windows.length, 1, "still exactly one main window");
  assert.equal(s.portal.count("/nimbo"), before, "the second start loaded nothing");
});

test("a second start without a display still hands over and exits 0", async (t) => {
  const s = await openScenario(t, "second-start-no-display", { scenario: "plain" });
  const first = s.start();
  await waitForPortalPage(s.portal);
  await mainWindow();
  // The running process is the launcher itself, with the window shell loaded into it: a restart
  // and the deep-link registration re-execute the launcher.
  assert.equal(fs.realpathSync(`/proc/${first.pid}/exe`), fs.realpathSync(BINARY));
  assert.ok(fs.readFileSync(`/proc/${first.pid}/maps`, "utf8").includes("kelu-nimbo-shell.so"));

  // A deep link opened from a terminal or a service without a display still reaches the instance.
  const env = appEnv(s.sandbox, s.bus);
  delete env.DISPLAY;
  delete env.XAUTHORITY;
  const second = new AppProcess(spawn(BINARY, ["--second"], { env, stdio: ["ignore", "pipe", "pipe"] }));
  const exit = await Promise.race([second.exit, sleep(5000).then(() => "hung")]);
  assert.deepEqual(exit, { code: 0, signal: null }, second.lines.join("\n"));
  // It loaded no window shell of its own.
  assert.deepEqual(second.lines, []);
  await sleep(500);
  assert.equal((await windowsNamed(TITLE)).filter((w) => w.title === TITLE).length, 1, "still exactly one main window");
  assert.ok(first.running, "the first instance runs on");
});

test("after SIGTERM the next start restores the saved window size", async (t) => {
  const s = await openScenario(t, "saved-size", { scenario: "plain" });
  const first = s.start();
  await waitForPortalPage(s.portal);
  const win = await mainWindow();
  await resizeWindow(win.id, 1000, 700);
  await waitFor("the resize to take effect", async () => {
    const w = (await windowsNamed(`^${TITLE}$`))[0];
    return w && w.width === 1000 && w.height === 700;
  }, 5000);
  await sleep(500);
  const exit = await first.stop("SIGTERM");
  assert.equal(exit.signal === null || exit.signal === "SIGTERM", true);

  s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL && s.portal.count("/nimbo") >= 2);
  const again = await mainWindow();
  assert.deepEqual({ width: again.width, height: again.height }, { width: 1000, height: 700 });
});

// WebKit asks the navigation hook about a server redirect before it follows it, so on this window
// shell the redirect is stopped there and the foreign page never loads; where a window shell lets
// the redirect through, the page-load check must catch the page instead. Either way the address
// reaches the system opener once and the window ends on the start page.
test("a portal page that redirects off the portal is handed out and the window stays on the start page", async (t) => {
  const s = await openScenario(t, "redirect-off", { scenario: "redirect-off" });
  const app = s.start();
  const landed = `${ALT_ORIGIN}/landed?from=portal`;
  await waitFor("the opener record", () => s.sandbox.opened().includes(landed), 20000);
  await waitFor("the start page after the redirect", () =>
    s.portal.reportsOf("still-here").length > 0 || s.portal.count("/nimbo") >= 2, 10000);
  await sleep(1000);
  assert.deepEqual(s.sandbox.opened(), [landed]);
  const foreignLoaded = s.portal.requests.some((r) => r.port === s.portal.ports.alt && r.path === "/landed");
  t.diagnostic(foreignLoaded ? "the foreign page loaded and was pushed out" : "the redirect was stopped before it loaded");
  if (foreignLoaded) {
    const line = `[nav] main frame rơi ra host lạ (${landed}) — đẩy ra trình duyệt và quay về ${START_URL}`;
    assert.ok(app.linesMatching(line).length > 0, `expected the line: ${line}`);
    assert.ok(s.portal.count("/nimbo") >= 2, "back on the start page");
  } else {
    assert.equal(s.portal.reportsOf("still-here")[0].href, START_URL);
  }
});
