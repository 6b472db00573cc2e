// The tray and closing to it, on the real binary: the StatusNotifierItem as a host sees it (a
// small watcher of ours on the scenario's bus reads it and clicks its menu over D-Bus), the exit
// from the menu, the close button that hides the main window with a one-time notice, and the way
// back where no tray host runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { promisify } from "node:util";

import {
  PORTAL, ROOT, START_URL, openScenario, sleep, startTrayWatcher, waitFor, waitForPortalPage, watchRootMessages, windowsNamed,
} from "./lib.mjs";

const run = promisify(execFile);
const TITLE = "KELU Nimbo";
const NOTICE = "KELU Nimbo vẫn đang chạy";
const MENU = ["Mở KELU Nimbo", null, "Nạp tiền", "Đặt máy Nimbo", null, "Kiểm tra cập nhật", "Thoát"];

async function mainWindowShown() {
  const found = await waitFor("the main window shown", async () => {
    const ws = (await windowsNamed(`^${TITLE}$`)).filter((w) => w.title === TITLE);
    return ws.length === 1 ? ws : null;
  });
  return found[0];
}

async function mainWindowHidden() {
  await waitFor("the main window hidden", async () => (await windowsNamed(`^${TITLE}$`)).length === 0);
}


// Ends the scenario's application and waits for its helpers, so the sandbox can be removed.
async function stopAndSettle(s, ...apps) {
  for (const app of apps) await app.stop("SIGTERM");
  await waitFor("the web view's helper processes to end", () => s.sandbox.processes().length === 0, 30000);
}

function closeWindow(id) {
  return run("/usr/bin/python3", [path.join(ROOT, "tests/e2e/x_close.py"), id]);
}

async function trayNotices(s) {
  return (await s.notifications()).filter((n) => n.summary === NOTICE);
}

test("the tray item registers with its title and menu, and Thoát ends the process with code 0", async (t) => {
  const s = await openScenario(t, "tray-quit", { scenario: "plain" });
  const watcher = startTrayWatcher(t, s.bus);
  await watcher.ready();
  const app = s.start();
  const item = await watcher.item();
  assert.equal(item.item.Id, "main-tray");
  assert.equal(item.item.Title, "KELU Nimbo");
  assert.equal(item.item.Status, "Active");
  assert.ok(item.item.IconName, "the item names an image");
  assert.ok(fs.existsSync(path.join(item.item.IconThemePath, `${item.item.IconName}.png`)),
    "the default window icon is written where the item's theme path points");
  assert.deepEqual(item.menu.filter((e) => e.visible).map((e) => e.label), MENU);

  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await mainWindowShown();
  await watcher.send("click Thoát");
  const exit = await Promise.race([app.exit, sleep(10000).then(() => "still running")]);
  assert.deepEqual(exit, { code: 0, signal: null });
  await waitFor("the web view's helper processes to end", () => s.sandbox.processes().length === 0, 30000);
  // The normal exit path wrote the window state.
  const state = path.join(s.sandbox.config, "net.kelu.nimbo", ".window-state.json");
  assert.ok(fs.existsSync(state), "the window state was saved");
});

test("closing the window hides it with one notice; Nạp tiền and a middle click bring it back", async (t) => {
  const s = await openScenario(t, "tray-close", { scenario: "plain" });
  const watcher = startTrayWatcher(t, s.bus);
  await watcher.ready();
  const app = s.start();
  await watcher.item();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);

  let win = await mainWindowShown();
  await closeWindow(win.id);
  await mainWindowHidden();
  await waitFor("the tray notice", async () => (await trayNotices(s)).length === 1);
  const [notice] = await trayNotices(s);
  assert.equal(notice.body,
    "App nằm dưới khay hệ thống để tiếp tục báo tin. Bấm biểu tượng khay → Thoát nếu muốn tắt hẳn.");
  assert.ok(app.running, "closing the window does not end the application");

  await watcher.send("click Nạp tiền");
  await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/billing?deposit=1`);
  win = await mainWindowShown();

  // Closed a second time: hidden again, and no second notice.
  await closeWindow(win.id);
  await mainWindowHidden();
  await sleep(1000);
  assert.equal((await trayNotices(s)).length, 1, "the notice is shown once per process");

  // The item's secondary activation (a middle click) opens the app at the start page.
  const starts = s.portal.reportsOf("loaded").filter((r) => r.href === START_URL).length;
  await watcher.send("secondary");
  await waitForPortalPage(s.portal, () => s.portal.reportsOf("loaded").filter((r) => r.href === START_URL).length > starts);
  await mainWindowShown();
  assert.ok(app.running);
  await stopAndSettle(s, app);
});

// Stock GNOME runs no tray host: a hidden window could only come back through a second start.
test("without a tray host a closed window is minimised, never hidden, with a notice naming no tray icon", async (t) => {
  const s = await openScenario(t, "tray-none", { scenario: "plain" });
  const root = await watchRootMessages(t);
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  const win = await mainWindowShown();
  await closeWindow(win.id);
  // The window asks the window manager to iconify it (ICCCM WM_CHANGE_STATE, IconicState); the
  // test display has none to carry it out, so the window stays on the screen.
  const iconify = await waitFor("the request to minimise", () =>
    root.messages().find((m) => m.type === "WM_CHANGE_STATE" && m.data[0] === 3), 5000);
  assert.equal(iconify.window, Number(win.id));
  await waitFor("the notice", async () => (await trayNotices(s)).length === 1);
  const [notice] = await trayNotices(s);
  assert.equal(notice.body,
    "App vẫn chạy để tiếp tục báo tin. Cửa sổ đã thu nhỏ xuống dock — mở lại từ dock hoặc danh sách cửa sổ.");
  await sleep(500);
  await mainWindowShown();
  assert.ok(app.running);

  // A second start still brings it forward.
  const second = s.start();
  assert.deepEqual(await second.exit, { code: 0, signal: null });
  await mainWindowShown();
  assert.ok(app.running);
  await stopAndSettle(s, app);
});
