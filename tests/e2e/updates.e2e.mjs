// Update checks through the real binary: a test build that carries an updater key (its own build
// folder, tests/e2e/build_updater.sh) against the fake portal's manifest. The check at start
// announces a signed update and downloads nothing; a manifest that cannot be read is one line and
// no notice. Manual checks (download, verification, the installer's start and the exit) are
// covered by the updater service's tests against a local server: no page or menu of this tree
// asks for one yet.
import { before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
const BUILD = process.env.KNB_E2E_UPDATER_BUILD_DIR ?? path.join(ROOT, "build-e2e-updater");
process.env.KNB_E2E_BINARY = path.join(BUILD, "platform/gtk/kelu-nimbo");
const { openScenario, sleep, waitFor, waitForPortalPage } = await import("./lib.mjs");

const INSTALLER_PATH = "/downloads/kelu-nimbo/kelu-nimbo-1.0.3.run";
const AUTOMATIC_NOTICE = ["Có bản cập nhật mới", "KELU Nimbo 1.0.3 — vào menu \"Kiểm tra cập nhật\" để cài."];

before(() => {
  if (process.env.KNB_E2E_NO_BUILD === "1") return;
  execFileSync(path.join(ROOT, "tests/e2e/build_updater.sh"), [BUILD], { stdio: "inherit" });
}, { timeout: 1_800_000 });

// Signs `installer` with the build's key (minisign, prehashed) under the trusted comment that
// names the version and file, and offers it in the manifest; `served` is what the portal sends.
function publish(portal, sandbox, installer, served = installer) {
  const dir = fs.mkdtempSync(path.join(sandbox.dir, "release-"));
  const file = path.join(dir, "kelu-nimbo-1.0.3.run");
  fs.writeFileSync(file, installer);
  execFileSync("minisign", ["-S", "-s", path.join(BUILD, "update-key/key.sec"), "-m", file,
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
