// Sign-out with the wipe in the real binary: the portal sees the logout request with the session's
// token and cookie, the program starts again as the single running instance, nothing the web view
// stored survives on disk or in the next pages, and the shell's own state (ua.txt) stays.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { BINARY, clickColour, openScenario, sleep, waitFor, windowsNamed } from "./lib.mjs";

const ID = "net.kelu.nimbo";

// Processes of this binary that run with the scenario's home folder: the restarted program is not
// our child, so it is found by what it runs and where.
function programsOf(sandbox) {
  const binary = fs.realpathSync(BINARY);
  return sandbox.processes().filter((pid) => {
    try {
      return fs.readlinkSync(`/proc/${pid}/exe`) === binary;
    } catch {
      return false; // gone
    }
  });
}

async function stopAll(sandbox) {
  for (const pid of programsOf(sandbox)) try { process.kill(pid, "SIGTERM"); } catch {}
  await waitFor("the programs to end", () => programsOf(sandbox).length === 0, 15000);
}

function filesUnder(dir) {
  if (!fs.existsSync(dir)) return [];
  return fs.readdirSync(dir, { recursive: true }).map((f) => path.join(dir, String(f)));
}

test("sign-out ends the session, restarts and wipes every byte the web view stored", async (t) => {
  const s = await openScenario(t, "signout", { scenario: "signout" });
  const dataDir = path.join(s.sandbox.data, ID);
  const cacheDir = path.join(s.sandbox.cache, ID);
  const uaFile = path.join(s.sandbox.config, ID, "ua.txt");
  const app = s.start();

  await waitFor("the stored data", () => s.portal.reportsOf("stored").length > 0, 20000);
  // The first start captured its user agent once the portal page had loaded.
  await waitFor("ua.txt", () => fs.existsSync(uaFile));
  const captured = fs.readFileSync(uaFile, "utf8");
  assert.match(captured, /^Mozilla\/5\.0 .*AppleWebKit/);
  assert.doesNotMatch(captured, /KELUNimbo|\n/);
  // Files that only the wipe can remove: if any old byte survives, these do.
  fs.writeFileSync(path.join(dataDir, "canary"), "old");
  fs.writeFileSync(path.join(cacheDir, "canary"), "old");
  const before = [...filesUnder(dataDir), ...filesUnder(cacheDir)];
  assert.ok(before.some((f) => f.endsWith("cookies.sqlite")), "the cookie store is in the data folder");

  // The portal page opened the settings sheet; the user signs out and confirms.
  await clickColour("signout-sheet", "#bb3f3f");
  await clickColour("signout-confirm", "#dc2626");

  await t.test("the portal sees the logout with the session's token and cookie", async () => {
    const logout = await waitFor("the logout request", () =>
      s.portal.requests.find((r) => r.path === "/v1/portal/logout"));
    assert.equal(logout.method, "POST");
    assert.equal(logout.headers.authorization, "Bearer pt_e2e_token");
    assert.match(logout.headers.cookie ?? "", /sid=e2e-session/);
  });

  await t.test("the old process ends with 0 and a new process starts", async () => {
    const ended = await Promise.race([app.exit, sleep(15000).then(() => "still running")]);
    assert.deepEqual(ended, { code: 0, signal: null });
    const pids = await waitFor("the restarted program", () => {
      const p = programsOf(s.sandbox);
      return p.length === 1 && p;
    });
    assert.notEqual(pids[0], app.pid);
  });

  await t.test("the new process wiped the folders, opened /login and holds the single instance", async () => {
    await waitFor("the sign-in page", () => s.portal.reportsOf("storage").find((r) => r.href.endsWith("/login")));
    const wiped = app.linesMatching("[session] đã xoá kho webview: ");
    assert.deepEqual(wiped.map((l) => l.slice(l.indexOf(": ") + 2)).sort(), [cacheDir, dataDir].sort());
    assert.deepEqual(app.linesMatching("[session] hết giờ chờ"), []);
    for (const f of before) assert.ok(!fs.existsSync(f) || !f.endsWith("canary"), `${f} survived`);
    assert.ok(!fs.existsSync(path.join(dataDir, "canary")) && !fs.existsSync(path.join(cacheDir, "canary")));
    assert.ok(!fs.existsSync(path.join(s.sandbox.config, ID, "wipe-on-start")), "the marker is gone");
    assert.equal((await windowsNamed("KELU Nimbo")).length, 1);
    // Once it shows its page it holds the single instance: a further start hands over and exits.
    const pids = programsOf(s.sandbox);
    const second = s.start();
    const ended = await Promise.race([second.exit, sleep(15000).then(() => "still running")]);
    assert.deepEqual(ended, { code: 0, signal: null });
    assert.deepEqual(programsOf(s.sandbox), pids);
  });

  await t.test("nothing of the old session reaches the portal or the page", async () => {
    const report = s.portal.reportsOf("storage").find((r) => r.href.endsWith("/login"));
    assert.deepEqual([report.token, report.local, report.session, report.databases], [null, 0, 0, []]);
    const after = s.portal.requests.slice(s.portal.requests.findIndex((r) => r.path === "/login"));
    for (const r of after) assert.doesNotMatch(r.headers.cookie ?? "", /sid=/, `${r.path} carried the old cookie`);
  });

  await t.test("ua.txt survives and the new start sends it with the product token", async () => {
    assert.equal(fs.readFileSync(uaFile, "utf8"), captured);
    const login = s.portal.requests.find((r) => r.path === "/login");
    assert.equal(login.headers["user-agent"], `${captured} KELUNimbo/1.0.2`);
  });

  // The restarted program is not the scenario's child: it ends here, before the sandbox goes.
  await stopAll(s.sandbox);
});

// A script of the page (the first of the document) keeps the logout request from going out through
// the page's fetch, answers the sign-out's wait itself, and adds a <base> element that points
// relative addresses at another host. The sign-out script and its probe run in the shell's world
// on the page's own origin: the portal still sees the logout, with the token, before the wipe.
test("a script of the page can neither hold back the logout request nor answer the wait for it", async (t) => {
  const s = await openScenario(t, "signout-probe", { scenario: "world-probe" });
  const app = s.start();
  await waitFor("the settings sheet asked for", () => s.portal.reportsOf("sheet-asked")[0], 20000);

  await clickColour("signout-probe-sheet", "#bb3f3f");
  await clickColour("signout-probe-confirm", "#dc2626");

  // By the time the program ends for its restart, the portal has seen the logout.
  const ended = await Promise.race([app.exit, sleep(20000).then(() => "still running")]);
  assert.deepEqual(ended, { code: 0, signal: null });
  const logout = s.portal.requests.find((r) => r.path === "/v1/portal/logout");
  assert.ok(logout, "the portal saw the logout before the restart");
  assert.equal(logout.port, s.portal.ports.portal, "on the portal's own origin");
  assert.equal(logout.headers.authorization, "Bearer pt_e2e_token");
  assert.deepEqual(app.linesMatching("[session] hết giờ chờ"), [], "the wait ended on the portal's answer");
  assert.deepEqual(s.portal.requests.filter((r) => r.port === s.portal.ports.alt && r.path.includes("logout")), [],
    "nothing of the sign-out went to the other host");
  await stopAll(s.sandbox);
});
