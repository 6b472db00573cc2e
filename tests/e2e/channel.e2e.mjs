// The page-command channel against a script of the portal's own page: it cannot send a command,
// read or forge a reply, or change what the page's desktop interface sends, however it patches
// the page's built-ins; the interface itself keeps working in the same page.
import { test } from "node:test";
import assert from "node:assert/strict";

import { openScenario, sleep, waitFor, windowsNamed } from "./lib.mjs";

const COMMANDS = ["ruvo_notify", "ruvo_badge", "ruvo_print", "ruvo_open_pay", "nmb_action", "nmb_open_link", "nmb_qr"];

// What the hostile script's patches saw of anything but its own attempts: nothing that belongs to
// the channel (command names, the control notification's text, the relay's event names, a reply).
const CHANNEL_TRACE = /ruvo_|nmb_|TOP-OK|__knb-ipc|knbInvoke|FORGED|<svg/;

test("a script of the portal's own page cannot reach the page-command channel", async (t) => {
  const s = await openScenario(t, "channel-attack", { scenario: "channel-attack" });
  const badge = s.watchLauncherEntry();
  const app = s.start();
  const report = await waitFor("the hostile script's report", () => s.portal.reportsOf("channel-attack")[0], 30000);

  await t.test("no event it sends is taken, with its own handshake, the old names or a guessed key", () => {
    const expected = { hello: "not taken", ready: "not taken", "hello-empty": "not taken" };
    for (const c of COMMANDS) {
      expected["mine:" + c] = "not taken";
      expected["old:" + c] = "not taken";
      expected["old-key:" + c] = "not taken";
    }
    expected.internals = "undefined";
    assert.deepEqual(report.results, expected);
  });

  await t.test("its patches of the page's built-ins see nothing of the channel", () => {
    assert.deepEqual(report.seen.filter((x) => CHANNEL_TRACE.test(x)), []);
  });

  await t.test("the desktop interface still works, and what it sends goes out unchanged", async () => {
    const shown = await waitFor("the control notification", async () => {
      const all = await s.notifications();
      return all.some((n) => n.summary === "TOP-OK") && all;
    }, 20000);
    assert.deepEqual(shown.map((n) => [n.summary, n.body]), [["TOP-OK", "control"]]);
    await waitFor("the control badge", () => badge.signals().some((x) => x.count === 5));
    await sleep(500);
    assert.deepEqual(badge.signals().filter((x) => x.count !== 5), [], "no other badge");
  });

  await t.test("no command of its own ran", async () => {
    assert.deepEqual(await windowsNamed("Print"), [], "no print dialog");
    assert.deepEqual(s.sandbox.opened(), [], "nothing handed to the opener (payment, mail, link page)");
    assert.deepEqual(app.linesMatching("[bridge]"), [], "the dispatcher saw no command of the attack");
  });
});
