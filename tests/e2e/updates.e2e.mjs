// Update checks through the real binary: a test build that carries an updater key (its own build
// folder, tests/e2e/build_updater.sh) against the fake portal's manifest. The check at start
// announces a signed update and downloads nothing; a manifest that cannot be read is one line and
// no notice. A manual check asked for from the tray menu over D-Bus downloads the update, verifies
// it, starts the installer and ends the application; an installer that does not match its
// signature is never started.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILD = process.env.KNB_E2E_UPDATER_BUILD_DIR ?? path.join(ROOT, "build-e2e-updater");
process.env.KNB_E2E_BINARY = path.join(BUILD, "platform/gtk/kelu-nimbo");
const { openScenario, sleep, startTrayWatcher, waitFor, waitForPortalPage } = await import("./lib.mjs");

const INSTALLER_PATH = "/downloads/kelu-nimbo/kelu-nimbo-1.0.3.run";
const AUTOMATIC_NOTICE = ["Có bản cập nhật mới", "KELU Nimbo 1.0.3 — vào menu \"Kiểm tra cập nhật\" để cài."];
const INSTALLING_NOTICE = ["Đang cập nhật", "Đang tải KELU Nimbo 1.0.3, app sẽ tự khởi động lại."];
const FAILED_NOTICE = ["Cập nhật thất bại", "Không cài được bản mới. Thử lại sau hoặc tải tay tại localhost."];

before(() => {
  if (process.env.KNB_E2E_NO_BUILD === "1") return;
  execFileSync(path.join(ROOT, "tests/e2e/build_updater.sh"), [BUILD], { stdio: "inherit" });
}, { timeout: 1_800_000 });

// Signs `installer` with the build's key (minisign, prehashed) under the trusted comment that
// names the version and file, and offers it in the manifest; `served` is what the portal sends.
function publish(portal, sandbox, installer, served = installer, secretKey = path.join(BUILD, "update-key/key.sec")) {
  const dir = fs.mkdtempSync(path.join(sandbox.dir, "release-"));
  const file = path.join(dir, "kelu-nimbo-1.0.3.run");
  fs.writeFileSync(file, installer);
  execFileSync("minisign", ["-S", "-s", secretKey, "-m", file,
    "-t", "timestamp:1765600000\tfile:kelu-nimbo-1.0.3.run\tversion:1.0.3"], { stdio: "ignore" });
  const signature = fs.readFileSync(`${file}.minisig`).toString("base64");
  portal.files.set(INSTALLER_PATH, served);
  portal.files.set("/downloads/kelu-nimbo/update.json", JSON.stringify({
    version: "1.0.3", notes: "Sửa lỗi nhỏ", pub_date: "2026-12-01T09:00:00Z",
    platforms: { "linux-x86_64": { url: `https://localhost${INSTALLER_PATH}`, signature } },
  }));
}

async function noticesTitled(s, title) {
  return (await s.notifications()).filter((n) => n.summary === title);
}

test("the check at start announces a signed update and downloads nothing", async (t) => {
  const s = await openScenario(t, "update-announced");
  publish(s.portal, s.sandbox, "#!/bin/sh\nexit 0\n");
  const app = s.start();
  await waitForPortalPage(s.portal);
  const shown = await waitFor("the automatic notice",
    () => noticesTitled(s, AUTOMATIC_NOTICE[0]).then((n) => n.length && n), 20000);
  assert.deepEqual(shown.map((n) => [n.summary, n.body]), [AUTOMATIC_NOTICE]);
  await sleep(1000);
  assert.equal(s.portal.count("/downloads/kelu-nimbo/update.json"), 1);
  assert.equal(s.portal.count(INSTALLER_PATH), 0, "an automatic check downloads nothing");
  assert.equal(app.running, true);
  assert.deepEqual(app.linesMatching("[updater]"), []);
});

// The manifest carries the global signature over the trusted comment: an update the build's key
// does not vouch for is refused when the manifest is read, so the user is never told of it.
test("an update signed by another key is announced nowhere: one line, no notice, nothing downloaded", async (t) => {
  const s = await openScenario(t, "update-foreign-key");
  const keys = fs.mkdtempSync(path.join(s.sandbox.dir, "foreign-key-"));
  execFileSync("minisign", ["-G", "-W", "-f", "-p", path.join(keys, "key.pub"), "-s", path.join(keys, "key.sec")],
    { stdio: "ignore" });
  publish(s.portal, s.sandbox, "#!/bin/sh\nexit 0\n", undefined, path.join(keys, "key.sec"));
  const app = s.start();
  await waitForPortalPage(s.portal);
  await app.waitForLine("[updater] kiểm tra lỗi: the update is signed by another key", 20000);
  await sleep(1000);
  assert.deepEqual((await s.notifications()).map((n) => n.summary), []);
  assert.equal(s.portal.count(INSTALLER_PATH), 0);
  assert.equal(app.linesMatching("[updater]").length, 1);
});

test("a manifest that is not JSON is one line and no notice", async (t) => {
  const s = await openScenario(t, "update-unreadable");
  const app = s.start();
  await waitForPortalPage(s.portal);
  await app.waitForLine("[updater] kiểm tra lỗi: the manifest is not a JSON object", 20000);
  await sleep(1000);
  assert.equal(app.linesMatching("[updater]").length, 1);
  assert.deepEqual((await s.notifications()).map((n) => n.summary), []);
  assert.equal(app.running, true);
});

// An installer that writes its arguments to `marker` when it runs, and beside it its process id
// and how it was started ($0); then it waits a moment, so its descriptors can be looked at.
function installerWriting(marker) {
  return `#!/bin/sh
echo "$$ $0" > '${marker}.self'
printf '%s\\n' "$@" > '${marker}.tmp'
mv '${marker}.tmp' '${marker}'
sleep 30
`;
}

// The application with the update announced at start and the tray item registered, ready for the
// menu's manual check.
async function announcedWithTray(t, name, installer, served) {
  const s = await openScenario(t, name);
  publish(s.portal, s.sandbox, installer, served);
  const watcher = startTrayWatcher(t, s.bus);
  await watcher.ready();
  const app = s.start();
  await watcher.item();
  await waitForPortalPage(s.portal);
  await waitFor("the automatic notice", () => noticesTitled(s, AUTOMATIC_NOTICE[0]).then((n) => n.length), 20000);
  return { s, app, watcher };
}

test("Kiểm tra cập nhật in the tray installs a signed update: the installer starts and the app exits 0", async (t) => {
  const marker = path.join(fs.mkdtempSync("/tmp/knb-installer-"), "ran");
  t.after(() => fs.rmSync(path.dirname(marker), { recursive: true, force: true }));
  const { s, app, watcher } = await announcedWithTray(t, "update-manual", installerWriting(marker));
  await watcher.send("click Kiểm tra cập nhật");
  const exit = await Promise.race([app.exit, sleep(30000).then(() => "still running")]);
  assert.deepEqual(exit, { code: 0, signal: null });
  const ran = await waitFor("the installer's run", () => fs.existsSync(marker) && fs.readFileSync(marker, "utf8"), 10000);
  assert.equal(ran, "--passive\n");
  // Started from the descriptor that was verified, holding nothing of the application's but the
  // standard three; its file and folder are gone already.
  const [pid, self] = fs.readFileSync(`${marker}.self`, "utf8").trim().split(" ");
  assert.equal(self, "/dev/fd/3");
  // The script's shell waits in `sleep` with what it holds; a descriptor that closes between the
  // listing and the reading of its link was not inherited.
  const held = fs.readdirSync(`/proc/${pid}/fd`).filter((fd) => Number(fd) > 2).flatMap((fd) => {
    try {
      return [fs.readlinkSync(`/proc/${pid}/fd/${fd}`)];
    } catch (e) {
      if (e.code === "ENOENT") return [];
      throw e;
    }
  });
  process.kill(-Number(pid), "SIGKILL"); // its session: the shell and its sleep
  assert.ok(held.length > 0 && held.every((target) => target.includes("/kelu-nimbo-1.0.3.run")), held.join("; "));
  assert.equal(fs.existsSync(path.join(s.sandbox.cache, "net.kelu.nimbo-updates")), false);
  assert.equal(s.portal.count(INSTALLER_PATH), 1);
  assert.deepEqual((await noticesTitled(s, INSTALLING_NOTICE[0])).map((n) => [n.summary, n.body]), [INSTALLING_NOTICE]);
  assert.deepEqual(app.linesMatching("[updater]"), []);
});

test("an installer that does not match its signature is never started; one line, one notice", async (t) => {
  const marker = path.join(fs.mkdtempSync("/tmp/knb-installer-"), "ran");
  t.after(() => fs.rmSync(path.dirname(marker), { recursive: true, force: true }));
  const signed = installerWriting(marker);
  const { s, app, watcher } = await announcedWithTray(t, "update-tampered", signed, `${signed}touch '${marker}.evil'\n`);
  await watcher.send("click Kiểm tra cập nhật");
  await app.waitForLine("[updater] cài đặt lỗi: ", 30000);
  await waitFor("the failure notice", () => noticesTitled(s, FAILED_NOTICE[0]).then((n) => n.length), 10000);
  await sleep(1000);
  assert.deepEqual((await noticesTitled(s, FAILED_NOTICE[0])).map((n) => [n.summary, n.body]), [FAILED_NOTICE]);
  assert.equal(app.linesMatching("[updater]").length, 1);
  assert.equal(fs.existsSync(marker) || fs.existsSync(`${marker}.evil`), false, "the installer never ran");
  assert.equal(app.running, true);
});
