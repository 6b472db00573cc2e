// Deep links and second starts: a "kelu" link opened through the desktop's own handler reaches the
// running instance and shows its portal page; second starts hand over their links in order; a
// refused link changes nothing; a link's text is never read as options.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import { BINARY, PORTAL, START_URL, appEnv, openScenario, sleep, waitFor, waitForPortalPage, windowsNamed } from "./lib.mjs";

const run = promisify(execFile);
const TITLE = "KELU Nimbo";
const REFUSED = "[deeplink] TỪ CHỐI deep link không hợp lệ";

async function visibleMainWindow() {
  const windows = (await windowsNamed(`^${TITLE}$`)).filter((w) => w.title === TITLE);
  return windows.length === 1 ? windows[0] : null;
}

// Takes the main window off the screen as the tray would leave it.
async function hideMainWindow() {
  const win = await waitFor("the main window", visibleMainWindow);
  await run("xdotool", ["windowunmap", "--sync", win.id]);
  await waitFor("the main window to be hidden", async () => !(await visibleMainWindow()), 5000);
}

// A running instance on its start page.
async function runningInstance(t, name, options = {}) {
  const s = await openScenario(t, name, { scenario: "plain" });
  const app = s.start(options);
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the main window", visibleMainWindow);
  return { s, app };
}

// A second start with `args`; it must hand over and exit 0 at once.
async function secondStart(s, args) {
  const second = s.start({ args });
  const exit = await Promise.race([second.exit, sleep(10000).then(() => "hung")]);
  assert.deepEqual(exit, { code: 0, signal: null }, `second start ${JSON.stringify(args)}`);
}

function loadsOf(portal) {
  return portal.reportsOf("loaded").map((r) => r.href);
}

test("a kelu link opened through the desktop's handler shows the hidden window at its page", async (t) => {
  const s0 = await openScenario(t, "deeplink-gio-open", { scenario: "plain" });
  // The program lives in a folder whose name holds a space, "%", a quote and "$": the registration
  // must still start exactly this program with the link as one argument.
  const folder = path.join(s0.sandbox.dir, `KELU Nimbo 100% "test" $HOME`);
  fs.mkdirSync(folder);
  const binary = path.join(folder, "kelu-nimbo");
  fs.copyFileSync(BINARY, binary);
  fs.chmodSync(binary, 0o755);
  // The launcher loads the window shell from beside itself.
  fs.copyFileSync(path.join(path.dirname(BINARY), "kelu-nimbo-shell.so"), path.join(folder, "kelu-nimbo-shell.so"));
  const app = s0.start({ binary });
  await waitForPortalPage(s0.portal, (r) => r.href === START_URL);

  const entry = path.join(s0.sandbox.data, "applications", "net.kelu.nimbo.desktop");
  const text = await waitFor("the scheme registration", () => fs.existsSync(entry) && fs.readFileSync(entry, "utf8"));
  assert.match(text, /^MimeType=x-scheme-handler\/kelu;$/m);
  // GLib looks the program up before it expands "%%", so a path with "%" is named through a link.
  const exec = text.match(/^Exec="(.*)" %u$/m);
  assert.ok(exec, text);
  assert.equal(fs.realpathSync(exec[1]), binary);
  await waitFor("kelu's default handler", () =>
    /^x-scheme-handler\/kelu=net\.kelu\.nimbo\.desktop;?$/m.test(
      fs.readFileSync(path.join(s0.sandbox.config, "mimeapps.list"), "utf8")));

  await hideMainWindow();
  await run("gio", ["open", "kelu://vm/a1"], { env: appEnv(s0.sandbox, s0.bus) });
  await waitForPortalPage(s0.portal, (r) => r.href === `${PORTAL}/nimbo/a1`);
  await waitFor("the main window shown again", visibleMainWindow, 10000);
  assert.deepEqual(app.linesMatching("[deeplink]"), []);
  assert.ok(app.running);
});

test("a second start with two links navigates to each in order", async (t) => {
  const { s, app } = await runningInstance(t, "deeplink-two-links");
  await secondStart(s, ["kelu://vm/a1", "kelu://billing"]);
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/billing`);
  await sleep(1000);
  // The first navigation may be replaced before its page reports; whatever reached the portal
  // came in the links' order and the window ends on the last link.
  const seen = s.portal.requests.map((r) => r.path).filter((p) => p === "/nimbo/a1" || p === "/billing");
  assert.equal(seen.at(-1), "/billing");
  assert.ok(seen.indexOf("/nimbo/a1") <= seen.indexOf("/billing"), JSON.stringify(seen));
  assert.equal(loadsOf(s.portal).at(-1), `${PORTAL}/billing`);
  assert.deepEqual(app.linesMatching("[deeplink]"), []);
});

test("a second start with a single link opens its page", async (t) => {
  const { s } = await runningInstance(t, "deeplink-one-link");
  await hideMainWindow();
  await secondStart(s, ["kelu://chat/s1/t2"]);
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/s1?tab=chat&sid=t2`);
  await waitFor("the main window shown again", visibleMainWindow, 10000);
});

test("a second start without links only brings the window forward", async (t) => {
  const { s, app } = await runningInstance(t, "deeplink-no-link");
  await hideMainWindow();
  const requests = s.portal.requests.length;
  await secondStart(s, []);
  await waitFor("the main window shown again", visibleMainWindow, 10000);
  await sleep(1000);
  assert.deepEqual(s.portal.requests.slice(requests).map((r) => r.path), [], "nothing was loaded");
  assert.deepEqual(app.linesMatching("[deeplink]"), []);
});

// The desktop gives a started program a startup id carrying the time of the user's click; the
// running instance must present its window with it, or a window manager keeps the window behind
// the one the user is in (focus-stealing prevention judges by that time).
test("a second start's startup id presents the window with the time of the user's action", async (t) => {
  const { s } = await runningInstance(t, "deeplink-startup-id");
  const win = await waitFor("the main window", visibleMainWindow);
  const userTime = async () => {
    const { stdout } = await run("xprop", ["-id", win.id, "_NET_WM_USER_TIME"]);
    return (stdout.match(/= (\d+)/) ?? [])[1];
  };
  const second = s.start({ args: ["kelu://vm/a1"], env: { DESKTOP_STARTUP_ID: "e2e-launcher/kelu/42-0-host_TIME4242" } });
  assert.deepEqual(await Promise.race([second.exit, sleep(10000).then(() => "hung")]), { code: 0, signal: null });
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/a1`);
  await waitFor("the user time of the startup id", async () => (await userTime()) === "4242", 5000);
});

test("refused links write the line and change nothing, whatever option-like text they hold", async (t) => {
  const { s, app } = await runningInstance(t, "deeplink-refused");
  const loads = loadsOf(s.portal).length;
  // Each single link is handled twice (the service's event and the argument scan): two lines each.
  const refused = ["kelu://vm/a.b", "kelu://open?to=//evil.example/billing", 'kelu://vm/a1" --help "x',
    "kelu://vm/a1 --gapplication-service", "kelu://open?to=/billing/%252e%252e/x"];
  for (const link of refused) await secondStart(s, [link]);
  await waitFor("the refusal lines", () => app.linesMatching(REFUSED).length >= 2 * refused.length, 10000);
  await sleep(1500);
  assert.equal(app.linesMatching(REFUSED).length, 2 * refused.length);
  assert.equal(loadsOf(s.portal).length, loads, "no page was loaded");
  assert.ok(app.running);
});

test("a link on the first start's command line opens its page; options after it are not read", async (t) => {
  const s = await openScenario(t, "deeplink-first-start", { scenario: "plain" });
  const app = s.start({ args: ["kelu://open?to=%2Fbilling%2F42", "--help"] });
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/billing/42`);
  assert.ok(app.running, "--help after a link did not end the program");
});
