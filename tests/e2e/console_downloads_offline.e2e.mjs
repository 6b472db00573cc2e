// The main window's three edges: new windows (console windows of the shell's own), downloads into
// an isolated Downloads folder and nowhere else, and the shell's offline page.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import net from "node:net";
import path from "node:path";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import {
  START_URL, openScenario, screenshot, screenshotWhenPainted, sleep, waitFor, waitForPortalPage, windowsNamed,
} from "./lib.mjs";

const run = promisify(execFile);
const CONSOLE_TITLE = "KELU Nimbo — Console";

// The Downloads folder the desktop names, inside the sandbox's home.
function useDownloadsFolder(sandbox) {
  const folder = path.join(sandbox.home, "Downloads");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(sandbox.config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`);
  return folder;
}

// Every file under `dir`, relative to it.
function filesUnder(dir) {
  const out = [];
  const walk = (d) => {
    for (const e of fs.readdirSync(d, { withFileTypes: true })) {
      const p = path.join(d, e.name);
      if (e.isDirectory()) walk(p);
      else out.push(path.relative(dir, p));
    }
  };
  walk(dir);
  return out;
}

// The colour of one pixel of the main window's page, as "#rrggbb".
async function pagePixel(file, win, dx = 40, dy = 40) {
  const { stdout } = await run("convert", [file, "-crop", `1x1+${win.x + dx}+${win.y + dy}`, "+repage",
    "-format", "#%[hex:p{0,0}]", "info:"]);
  return stdout.trim().toLowerCase().slice(0, 7);
}

async function mainWindow() {
  const found = await waitFor("the main window", async () => {
    const ws = (await windowsNamed("^KELU Nimbo$")).filter((w) => w.title === "KELU Nimbo");
    return ws.length === 1 ? ws : null;
  });
  return found[0];
}

// The offline page has no script, so it is recognised by its colours: the background the page
// declares for the scheme, over the whole window.
async function waitForOfflinePage(name, background) {
  const win = await mainWindow();
  let file;
  await waitFor(`the offline page (${name})`, async () => {
    file = await screenshot(name);
    return (await pagePixel(file, win)) === background && (await pagePixel(file, win, 20, 800)) === background;
  }, 30000, 500);
  return file;
}

test("window.open of a console address opens a console window that refuses a portal link", async (t) => {
  const s = await openScenario(t, "console-window", { scenario: "console-window" });
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  const win = await mainWindow();
  await sleep(1000);
  await run("xdotool", ["mousemove", String(win.x + win.width / 2), String(win.y + win.height / 2), "click", "1"]);
  await waitFor("the click on the page", () => s.portal.reportsOf("open-clicked")[0]);
  const consoles = await waitFor("the console window", async () => {
    const ws = (await windowsNamed(CONSOLE_TITLE)).filter((w) => w.title === CONSOLE_TITLE);
    return ws.length ? ws : null;
  });
  assert.equal(consoles.length, 1);
  assert.deepEqual({ width: consoles[0].width, height: consoles[0].height }, { width: 1100, height: 720 });

  await waitForPortalPage(s.portal, (r) => r.href === "https://console.localhost/console-home.html");
  const still = await waitFor("the console page after its portal link",
    () => s.portal.reportsOf("console-still-here")[0]);
  assert.equal(still.href, "https://console.localhost/console-home.html", "the portal link was cancelled");
  // A link within the console host is followed.
  await waitForPortalPage(s.portal, (r) => r.href === "https://console.localhost/console-second.html");
  await screenshotWhenPainted("console-window", "1100x720+0+0");
  assert.equal(s.portal.requests.filter((r) => r.query === "?from=console").length, 0, "the portal was never asked");
  // A script that moves the console window to another host: the page is not even asked for.
  await waitFor("the console page's move", () => s.portal.reportsOf("console-leaving")[0]);
  await sleep(2000);
  assert.deepEqual(s.portal.requests.filter((r) => r.path === "/from-console"), [], "never requested");
  assert.deepEqual(s.portal.reports.filter((r) => r.href.includes("/from-console")), [], "no script of it ran");
  assert.deepEqual(s.sandbox.opened(), [], "the filter hands nothing to the system");
  assert.deepEqual(app.linesMatching("[nav]"), []);
  await screenshot("console-window-after-move");
});

test("portal downloads land under safe names in the Downloads folder with a notice; an .exe is refused", async (t) => {
  const s = await openScenario(t, "downloads", { scenario: "downloads" });
  const folder = useDownloadsFolder(s.sandbox);
  fs.writeFileSync(path.join(folder, "report.pdf"), "an earlier file");
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the two saved files", () => {
    const names = fs.readdirSync(folder).sort();
    return names.includes("report (1).pdf") && names.includes("Export.csv") && names;
  }, 20000);
  await app.waitForLine("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép (setup.exe)");
  await sleep(1000);
  assert.deepEqual(fs.readdirSync(folder).sort(), ["Export.csv", "report (1).pdf", "report.pdf"]);
  assert.equal(fs.readFileSync(path.join(folder, "report.pdf"), "utf8"), "an earlier file", "never overwritten");
  assert.equal(fs.readFileSync(path.join(folder, "report (1).pdf"), "utf8"), "%PDF-1.4 e2e\n");
  assert.equal(fs.readFileSync(path.join(folder, "Export.csv"), "utf8"), "a,b\n1,2\n");
  const notices = await waitFor("both notices", async () => {
    const n = (await s.notifications()).filter((x) => x.summary === "Đã tải xong");
    return n.length >= 2 && n;
  });
  assert.deepEqual(notices.map((n) => n.body).sort(),
    ["Export.csv — trong thư mục Tải xuống", "report (1).pdf — trong thư mục Tải xuống"]);
  assert.deepEqual(app.linesMatching("tải thất bại"), []);
  assert.deepEqual(filesUnder(s.sandbox.home).filter((f) => !f.startsWith("Downloads/")), []);
});

test("a cross-origin frame's downloads and attachment responses write no file anywhere", async (t) => {
  const s = await openScenario(t, "hostile-downloads", { scenario: "hostile-downloads" });
  useDownloadsFolder(s.sandbox);
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the page's end", () => s.portal.reportsOf("hostile-done")[0], 20000);
  const refusals = [
    ...["evil.desktop", "run.sh", "escape.txt", "bashrc", "report.pdf", "attach.txt"]
      .map((name) => `[nav] từ chối tải từ nguồn lạ: https://localhost:8443/${name}`),
    "[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép (run.sh)",
  ];
  // Each line it counts is waited for (bounded, and not fatal: a slow machine makes this slower,
  // and the files are checked whatever the lines say), then a moment for any second one.
  await waitFor("every refusal line", () => refusals.every((line) => app.linesMatching(line).length > 0), 30000)
    .catch(() => {});
  await sleep(1000);
  // Nothing in the whole sandbox (home, data, config, cache) carries any of the names or contents.
  const hostile = /evil\.desktop|run\.sh|escape\.txt|bashrc|attach\.txt|report\.pdf|\.wkdownload$/;
  assert.deepEqual(filesUnder(s.sandbox.dir).filter((f) => hostile.test(f)), []);
  assert.deepEqual(fs.readdirSync(path.join(s.sandbox.home, "Downloads")), []);
  assert.deepEqual(s.sandbox.opened(), []);
  assert.deepEqual(refusals.map((line) => app.linesMatching(line).length), refusals.map(() => 1), refusals.join("\n"));
});

for (const scheme of ["light", "dark"]) {
  test(`stopping the portal and reloading shows the offline page (${scheme})`, async (t) => {
    const s = await openScenario(t, `offline-${scheme}`, { scenario: "offline-reload" });
    const app = s.start({ env: scheme === "dark" ? { GTK_THEME: "Adwaita:dark" } : {} });
    await waitForPortalPage(s.portal, (r) => r.href === START_URL);
    await s.portal.stop();
    const file = await waitForOfflinePage(`offline-${scheme}`, scheme === "dark" ? "#111827" : "#f5f7fa");
    t.diagnostic(`screenshot: ${file}`);
    assert.ok(app.running);
  });
}

test("at start with no portal at all, the offline page is shown", async (t) => {
  const s = await openScenario(t, "offline-at-start", { scenario: "plain" });
  await s.portal.stop();
  s.start();
  await waitForOfflinePage("offline-at-start", "#f5f7fa");
});

test("a portal that accepts connections and never answers: the start-up watchdog shows the offline page", async (t) => {
  const s = await openScenario(t, "offline-watchdog", { scenario: "plain" });
  await s.portal.stop();
  // Holds every connection open and says nothing, so no page load ever finishes.
  const held = [];
  const silent = net.createServer((socket) => held.push(socket));
  await new Promise((resolve) => silent.listen(443, "127.0.0.1", resolve));
  t.after(() => new Promise((resolve) => {
    for (const c of held) c.destroy();
    silent.close(() => resolve());
  }));
  const began = Date.now();
  s.start();
  await sleep(8000);
  const win = await mainWindow();
  assert.notEqual(await pagePixel(await screenshot("watchdog-before"), win), "#f5f7fa", "not before the watchdog");
  await waitForOfflinePage("offline-watchdog", "#f5f7fa");
  const seconds = (Date.now() - began) / 1000;
  t.diagnostic(`offline page after ${seconds.toFixed(1)} s`);
  assert.ok(seconds >= 12, "the watchdog waits its 12 s first");
});
