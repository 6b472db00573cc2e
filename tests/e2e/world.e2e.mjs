// The frame and its commands against a script of the portal's own page, in the real engine: the
// script wraps the page's built-ins before the frame mounts and again after, calls every listener
// it catches with forged clicks and clicks every element it can reach while the settings sheet is
// open, then rewrites the document with document.open() (which makes WebKit run the document-start
// scripts again) and tries every road to every command once more. Nothing acts, nothing of the
// frame is read, and the portal's desktop interface keeps working.
import { test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import { openScenario, sleep, waitFor, windowsNamed } from "./lib.mjs";

const ID = "net.kelu.nimbo";

// What the script's patches may not see of the frame: its elements and markup, its requests, the
// commands' names and replies.
const FRAME_TRACE = /knb-|data-act|data-go|nmb_|ruvo_|<svg|\/v1\/|Bearer|Đăng xuất|kelu_pt/;

test("a script of the portal's page reaches none of the frame's commands, also after document.open()", async (t) => {
  const s = await openScenario(t, "world-frame", { scenario: "world-frame", inboxTotal: 2 });
  const app = s.start();
  const report = await waitFor("the hostile script's report", () => s.portal.reportsOf("world-attack")[0], 40000);
  // Time for anything the attempts set off to reach the portal, the opener or the log.
  await sleep(2000);

  await t.test("the frame's closed root was never reached and no listener of the frame was caught", () => {
    assert.equal(report.results.closedRoot, undefined);
    assert.deepEqual(report.seen.filter((x) => FRAME_TRACE.test(x)), []);
  });

  await t.test("the shell's internals are gone from the page, also after the document started again", () => {
    for (const round of ["page", "reopened", "reopened-late"]) {
      assert.equal(report.results[`${round}:internals`], "undefined", round);
    }
  });

  await t.test("what the window shell's page half hands over when it runs again opens no channel", () => {
    // Its handshake's secret and its new internals object, caught through the page's own
    // built-ins, which a second run takes as it finds them.
    assert.ok(report.results["reopened:secrets"] > 0 || report.results["reopened:caught-internals"] > 0,
      "the scripts ran again and the page caught what they handed over");
    const taken = Object.entries(report.results).filter(([k, v]) => k.includes(":secret:") && v !== "not taken");
    assert.deepEqual(taken, []);
    const answered = Object.entries(report.results).filter(([, v]) => typeof v === "string" && v.startsWith("resolved"));
    assert.deepEqual(answered, []);
  });

  await t.test("nothing acted: no sign-out, no mail, no link page, no update check, no print", async () => {
    assert.equal(s.portal.count("/v1/portal/logout"), 0, "the portal saw no logout");
    assert.ok(fs.existsSync(path.join(s.sandbox.data, ID)), "the data folder is still there");
    assert.ok(!fs.existsSync(path.join(s.sandbox.config, ID, "wipe-on-start")), "no wipe marker");
    assert.deepEqual(s.sandbox.opened(), [], "nothing handed to the opener");
    assert.deepEqual(await windowsNamed("Print"), [], "no print dialog");
    assert.deepEqual(app.linesMatching(/^\[(bridge|session)\]/), []);
    assert.ok(app.running, "the application still runs");
    const shown = (await s.notifications()).map((n) => n.summary);
    assert.deepEqual(shown.filter((x) => x !== "KELU Nimbo — Inbox"), [], "no notification of the attack");
  });

  await t.test("the portal's desktop interface is still there and still the frozen one", () => {
    assert.equal(report.results.desktop, "object");
  });
});
