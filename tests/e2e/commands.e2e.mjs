// Page commands through the real window shell: their effects on real desktop services, and the
// pages that must never reach them.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN } from "./fake_portal.mjs";
import { openScenario, sleep, waitFor, waitForPortalPage, windowsNamed } from "./lib.mjs";

const REFUSED_PAY = "[bridge] TỪ CHỐI openPay: host không nằm trong danh sách thanh toán";

test("the portal's desktop interface reaches notifications, the launcher badge and the opener", async (t) => {
  const s = await openScenario(t, "commands", { scenario: "commands" });
  const badge = s.watchLauncherEntry();
  const app = s.start();
  await waitForPortalPage(s.portal);

  await t.test("notify shows a notification whose title is cut to 120 characters", async () => {
    const shown = await waitFor("a notification", async () => {
      const all = await s.notifications();
      return all.length > 0 && all;
    });
    const long = "Thông báo " + "ệ".repeat(100) + "-".repeat(40);
    assert.deepEqual(shown.map((n) => [n.summary, n.body]), [[[...long].slice(0, 120).join(""), "Nội dung thử"]]);
  });

  await t.test("badge emits the launcher-entry update with the count", async () => {
    const signals = await waitFor("a launcher-entry signal", () => badge.signals().length > 0 && badge.signals());
    assert.equal(signals.at(-1).count, 7);
    assert.equal(signals.at(-1).visible, "true");
    assert.match(signals.at(-1).app, /^application:\/\/.+\.desktop$/);
  });

  await t.test("openPay opens a payment host exactly as given and refuses any other host with one line", async () => {
    await waitFor("the opener record", () => s.sandbox.opened().length > 0);
    await app.waitForLine(REFUSED_PAY);
    await sleep(500);
    assert.deepEqual(s.sandbox.opened(), ["https://checkout.stripe.com/c/pay/cs_e2e#frag"]);
    assert.equal(app.linesMatching(REFUSED_PAY).length, 1);
  });
});

// Every attempt carries arguments whose effect would show: a notification titled ATTACK, the badge
// 4242, the print dialog, the opener (payment, mail, link page). The control notification from the
// portal's own top page, sent after the attempt, shows the road itself works.
async function assertNothingRan(s, app, badge) {
  await waitFor("the control notification", async () => {
    const all = await s.notifications();
    return all.some((n) => n.summary === "TOP-OK");
  }, 20000);
  await sleep(500);
  const shown = await s.notifications();
  assert.deepEqual(shown.filter((n) => n.summary !== "TOP-OK"), [], "no other notification");
  assert.deepEqual(badge.signals().filter((x) => x.count === 4242), [], "no badge from the attempt");
  assert.deepEqual((await windowsNamed("Print")), [], "no print dialog");
  assert.deepEqual(app.linesMatching("[bridge]"), [], "the dispatcher never saw the commands");
}

test("commands from a cross-origin frame of a portal page never run", async (t) => {
  const s = await openScenario(t, "iframe-attack", { scenario: "iframe-attack" });
  const badge = s.watchLauncherEntry();
  const app = s.start();
  const report = await waitFor("the frame's report", () => s.portal.reportsOf("attack")[0], 20000);
  assert.equal(report.port, s.portal.ports.alt);
  assert.equal(report.desktop, "undefined", "the frame has no desktop interface");
  assert.equal(report.internals, "undefined", "the frame has no invoke function");
  const qr = Object.entries(report.results).filter(([k, v]) => k.endsWith("nmb_qr") && v.startsWith("resolved"));
  assert.deepEqual(qr, [], "no QR reply reached the frame");
  await assertNothingRan(s, app, badge);
  assert.deepEqual(s.sandbox.opened(), []);
});

// The page loads for a moment (a script's location change is judged by the page-load check, which
// pushes it out and goes back to the start page); in that moment it tries all seven commands.
test("a page of the portal host on another port is pushed out of the main window and its commands never run", async (t) => {
  const s = await openScenario(t, "other-port", { scenario: "other-port-top" });
  const badge = s.watchLauncherEntry();
  const app = s.start();
  const target = `${ALT_ORIGIN}/attack.html?top=1`;
  await waitFor("the opener record", () => s.sandbox.opened().includes(target), 20000);
  // The page is discarded as soon as it lands; most runs it still gets to try, but a quick
  // discard may end it first, which leaves nothing to check but that nothing ran.
  const sent = await waitFor("the page's attempt", () => s.portal.reportsOf("attack-sent")[0], 10000).catch(() => null);
  if (sent) assert.equal(sent.href, target);
  else t.diagnostic("the page was discarded before it could send its commands");
  await assertNothingRan(s, app, badge);
  assert.deepEqual(s.sandbox.opened(), [target]);
});
