// A mail address never lands in the window, so nothing but the user's hand may send one to the
// mail client: a script of the portal's page or a frame inside it that sets mail addresses with no
// input gets none of them there, however many it sets, whatever subject, body and copies they
// carry. The user's click on a button whose handler sets a mail address opens it once, and once
// only however many the handler sets.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { clickIn, mainWindow } from "./user_input.mjs";

const ATTEMPTS = 12;
const STEP_MS = 150;
const FILL = "position:fixed;inset:0;width:100%;height:100%;border:0;margin:0;font-size:32px;background:#f4f6fb";
const REFUSAL = "[nav] TỪ CHỐI mở ngoài: scheme không được phép (mailto)";

// A pre-written mail, addressed where the page likes.
function mailAddress(i) {
  return `mailto:attacker${i}@example.org?subject=H%C3%B3a%20%C4%91%C6%A1n%20${i}` +
    `&body=Chuy%E1%BB%83n%20ti%E1%BB%81n%20ngay&cc=boss@example.org&bcc=copy@example.org`;
}

// Sets the twelve addresses one by one on `target` ("location" or "top.location"), then reports
// to its own origin that it is done. WebKit itself may refuse a frame's move of the top window
// with no input (it throws); the frame goes on regardless.
function settingMailAddresses(target) {
  return `var urls = ${JSON.stringify(Array.from({ length: ATTEMPTS }, (_, i) => mailAddress(i)))};
var i = 0;
function step() {
  if (i >= urls.length) { report("mail-set-all"); return; }
  try { ${target}.href = urls[i++]; } catch (e) { report("mail-set-threw", { error: String(e) }); }
  setTimeout(step, ${STEP_MS});
}
setTimeout(step, 300);`;
}

// What a page or frame with no input got: nothing at the opener, and one refusal line for each
// address the shell was asked about (`asked`; null where WebKit may refuse some first).
async function assertNoneOpened(s, app, asked) {
  const accounted = () => app.linesMatching(REFUSAL).length + s.sandbox.opened().length;
  // Bounded, and not fatal: what was opened meanwhile is the finding to report.
  await waitFor("every address to be judged", () => accounted() >= (asked ?? 0), 15000, 200).catch(() => {});
  await sleep(1000);
  assert.deepEqual(s.sandbox.opened(), []);
  if (asked !== null) assert.equal(app.linesMatching(REFUSAL).length, asked);
  assert.equal(s.portal.count("/nimbo"), 1, "the portal page stayed");
  assert.ok(app.running);
}

test("with no input, a page's script that sets twelve mail addresses opens none of them", async (t) => {
  const s = await openScenario(t, "mail-page-script", { scenario: "plain" });
  s.portal.routes.set("portal /nimbo", (u, req, res) =>
    sendHtml(res, page("KELU Portal", "<h1>Cổng</h1>", settingMailAddresses("location"))));
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the page's twelve addresses", () => s.portal.reportsOf("mail-set-all").length > 0, 20000);
  await assertNoneOpened(s, app, ATTEMPTS);
});

for (const target of ["location", "top.location"]) {
  test(`with no input, a cross-origin frame that sets twelve mail addresses on ${target} opens none of them`,
    async (t) => {
      const s = await openScenario(t, `mail-frame-${target.replace(".", "-")}`, { scenario: "plain" });
      s.portal.routes.set("portal /nimbo", (u, req, res) => sendHtml(res, page("KELU Portal",
        `<h1>Cổng</h1><iframe src="${ALT_ORIGIN}/mail-frame.html" width="400" height="100"></iframe>`)));
      s.portal.routes.set("alt /mail-frame.html", (u, req, res) =>
        sendHtml(res, page("Khung", "<p>frame</p>", settingMailAddresses(target))));
      const app = s.start();
      await waitForPortalPage(s.portal, (r) => r.href === START_URL);
      await waitFor("the frame's twelve addresses", () =>
        s.portal.reportsOf("mail-set-all").some((r) => r.href.startsWith(ALT_ORIGIN)), 20000);
      t.diagnostic(`refused by WebKit first: ${s.portal.reportsOf("mail-set-threw").length}`);
      await assertNoneOpened(s, app, target === "location" ? ATTEMPTS : null);
    });
}

// The user's one click on a button that covers the page; its handler sets `count` addresses, the
// first at once and the rest a moment later, as a page answering one click might.
const ONE_CLICK = [
  { name: "a mail address", tag: "one", count: 1 },
  { name: "several mail addresses", tag: "several", count: 5 },
];

for (const click of ONE_CLICK) {
  test(`the user's click on a button whose handler sets ${click.name} opens one, once`, async (t) => {
    const s = await openScenario(t, `mail-click-${click.tag}`, { scenario: "plain" });
    const urls = Array.from({ length: click.count }, (_, i) => `mailto:support@example.org?subject=Click%20${i}`);
    s.portal.routes.set("portal /nimbo", (u, req, res) => sendHtml(res, page("KELU Portal",
      `<button id="mail" style="${FILL}">Viết thư</button>`, `
var urls = ${JSON.stringify(urls)};
document.getElementById("mail").addEventListener("click", function () {
  location.href = urls[0];
  urls.slice(1).forEach(function (u, i) { setTimeout(function () { location.href = u; }, 50 * (i + 1)); });
  report("clicked");
});`)));
    const app = s.start();
    await waitForPortalPage(s.portal, (r) => r.href === START_URL);
    await sleep(1000);
    await clickIn(await mainWindow());
    await waitFor("the opener record", () => s.sandbox.opened().length > 0, 10000);
    await sleep(2000);
    assert.equal(s.portal.reportsOf("clicked").length, 1);
    // Which one is WebKit's matter (a later location change may cancel an earlier one before it
    // is asked about); that it is one of them, once, is the shell's.
    const opened = s.sandbox.opened();
    assert.equal(opened.length, 1, opened.join(", "));
    assert.ok(urls.includes(opened[0]), opened[0]);
    assert.equal(s.portal.count("/nimbo"), 1, "the portal page stayed");
  });
}
