// What the user did not do, the shell does not do for them. A script of the portal's page that
// clicks links, dispatches clicks or submits forms by itself gets no more browser tabs than a
// script's location change: its navigations land, and the page-load check hands them out within
// its bounds. The user's own click on a foreign link or a form's button still opens that address
// once, at once. And a frame that sends the top window to an empty page does not leave the main
// window blank.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, screenshot, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { clickIn, mainWindow, pixelOf } from "./user_input.mjs";

const ATTEMPTS = 12;
const STEP_MS = 150;
const PORTAL_BACKGROUND = "#f4f6fb";
const FILL = "position:fixed;inset:0;width:100%;height:100%;border:0;margin:0;font-size:32px;background:#f4f6fb";

// How a page script can try to leave: each takes the attempt's address and runs in the page.
const WAYS = [
  { name: "a link's click()", tag: "click", go: `function (u) {
  var a = document.createElement("a"); a.href = u; document.body.appendChild(a); a.click(); }` },
  { name: "a dispatched click event", tag: "dispatch", go: `function (u) {
  var a = document.createElement("a"); a.href = u; a.textContent = "x"; document.body.appendChild(a);
  a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, view: window, button: 0 })); }` },
  { name: "a form's requestSubmit()", tag: "request-submit", go: `function (u) {
  var f = document.createElement("form"); f.method = "get"; f.action = u;
  var b = document.createElement("button"); b.type = "submit"; f.appendChild(b);
  document.body.appendChild(f); f.requestSubmit(b); }` },
  { name: "a form's submit()", tag: "submit", go: `function (u) {
  var f = document.createElement("form"); f.method = "get"; f.action = u;
  document.body.appendChild(f); f.submit(); }` },
  { name: "a location change", tag: "location", go: `function (u) { location.href = u; }` },
];

// Every time the start page loads, it goes on with the attempts where the last load left off
// (the fake portal counts the "try" reports), one every STEP_MS. `sameAddress` aims every attempt
// at one address.
function serveAttempts(portal, way, { sameAddress = false } = {}) {
  const urls = Array.from({ length: ATTEMPTS }, (_, i) => `${ALT_ORIGIN}/away/${sameAddress ? 0 : i}`);
  portal.routes.set("portal /nimbo", (url, req, res) => {
    const from = portal.reportsOf("try").length;
    sendHtml(res, page("KELU Portal", "<h1>Cổng</h1>", `
var go = ${way.go};
var urls = ${JSON.stringify(urls)};
var i = ${from};
function step() {
  if (i >= urls.length) { report("tried-all"); return; }
  var u = urls[i++];
  report("try", { u: u }).then(function () { go(u); setTimeout(step, ${STEP_MS}); });
}
setTimeout(step, 300);`));
  });
  portal.routes.set("alt /away/", (url, req, res) => sendHtml(res, "<!doctype html><p>away</p>"));
  return urls;
}

// The bounds the page-load check keeps on what no click stands behind: one address at most once
// in 30 s, at most five addresses a minute.
function assertWithinLandingBounds(opened) {
  assert.ok(opened.length <= 5, `${opened.length} addresses handed to the browser: ${opened.join(", ")}`);
  assert.equal(new Set(opened).size, opened.length, `an address handed out twice: ${opened.join(", ")}`);
}

for (const way of WAYS) {
  test(`with no input, ${way.name} to other hosts opens no more than a page's landings may`, async (t) => {
    const s = await openScenario(t, `page-made-${way.tag}`, { scenario: "plain" });
    serveAttempts(s.portal, way);
    const app = s.start();
    await waitForPortalPage(s.portal, (r) => r.href === START_URL);
    // Either every attempt was made, or the window stopped returning to a page that keeps leaving.
    await waitFor("the attempts", () => s.portal.reportsOf("tried-all").length > 0 ||
      app.linesMatching("[nav] không về được ").length > 0, 45000, 250);
    await sleep(1500);
    t.diagnostic(`tries: ${s.portal.reportsOf("try").length}, opened: ${s.sandbox.opened().length}`);
    assertWithinLandingBounds(s.sandbox.opened());
    // Whatever was handed out landed first: no page-made navigation is taken for the user's.
    for (const u of s.sandbox.opened()) {
      assert.ok(app.linesMatching(`[nav] main frame rơi ra host lạ (${u}) — đẩy ra trình duyệt`).length > 0,
        `${u} went out without landing`);
    }
    assert.ok(app.running);
  });
}

test("with no input, twelve clicks on one link open it at most once", async (t) => {
  const s = await openScenario(t, "page-made-same-address", { scenario: "plain" });
  const [url] = serveAttempts(s.portal, WAYS[0], { sameAddress: true });
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the attempts", () => s.portal.reportsOf("tried-all").length > 0 ||
    app.linesMatching("[nav] không về được ").length > 0, 45000, 250);
  await sleep(1500);
  assert.ok(s.sandbox.opened().length <= 1, `opened ${s.sandbox.opened().length} times`);
  assert.deepEqual(s.sandbox.opened(), s.sandbox.opened().length ? [url] : []);
});

// The user's own click on a foreign link or on a form's button: the address goes to the browser
// once, before anything leaves, and the portal page stays.
const USER_CLICKS = [
  { name: "a link", tag: "link", body: (u) => `<a id="out" href="${u}" style="display:block;${FILL}">docs</a>` },
  { name: "a form's button", tag: "form", body: (u) => {
    const [action, query] = u.split("?");
    const [key, value] = query.split("=");
    return `<form method="get" action="${action}"><input type="hidden" name="${key}" value="${value}">
<button type="submit" style="${FILL}">Gửi</button></form>`;
  } },
];

for (const kind of USER_CLICKS) {
  test(`the user's click on ${kind.name} to another host opens it in the browser once`, async (t) => {
    const s = await openScenario(t, `user-click-${kind.tag}`, { scenario: "plain" });
    const url = `${ALT_ORIGIN}/docs?from=portal`;
    s.portal.routes.set("portal /nimbo", (u, req, res) => sendHtml(res, page("KELU Portal", kind.body(url))));
    const app = s.start();
    await waitForPortalPage(s.portal, (r) => r.href === START_URL);
    await sleep(1000);
    await clickIn(await mainWindow());
    await waitFor("the opener record", () => s.sandbox.opened().length > 0, 10000);
    await sleep(2000);
    assert.deepEqual(s.sandbox.opened(), [url]);
    // Cancelled before it left: the foreign page was never asked for, the portal page stayed.
    assert.equal(s.portal.requests.filter((r) => r.port === s.portal.ports.alt && r.path === "/docs").length, 0);
    assert.deepEqual(app.linesMatching("[nav] main frame"), []);
    assert.equal(s.portal.count("/nimbo"), 1);
  });
}

// A cross-origin frame over the whole page sends the top window to about:blank on the user's
// click (a frame needs one to move the top window). The main window does not stay on the empty
// page: it is back on the portal with no further input, and nothing went to the browser.
test("a frame that sends the main window to about:blank does not leave it blank", async (t) => {
  const s = await openScenario(t, "frame-blanks-top", { scenario: "plain" });
  s.portal.routes.set("portal /nimbo", (u, req, res) => sendHtml(res, page("KELU Portal",
    `<iframe src="${ALT_ORIGIN}/blank-top.html" style="${FILL}"></iframe>`,
    `setInterval(function () { report("alive"); }, 500);`)));
  s.portal.routes.set("alt /blank-top.html", (u, req, res) => sendHtml(res, `<!doctype html><body style="margin:0">
<button id="b" style="${FILL}">.</button><script>
document.getElementById("b").addEventListener("click", function () { top.location = "about:blank"; });
</script></body>`));
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await sleep(1000);
  const win = await mainWindow();
  await clickIn(win);
  const clickedAt = Date.now();
  // The start page again, loaded after the click.
  await waitFor("the portal again", () => s.portal.reportsOf("loaded").filter((r) => r.href === START_URL).length >= 2,
    10000, 200);
  const alive = await waitFor("the portal page, alive after the click", () =>
    s.portal.reportsOf("alive").find((r) => r.at > clickedAt + 3000), 10000);
  assert.equal(alive.href, START_URL);
  const shown = await pixelOf(await screenshot("frame-blanks-top"), win.x + 40, win.y + 40);
  assert.equal(shown, PORTAL_BACKGROUND);
  assert.deepEqual(s.sandbox.opened(), []);
  assert.ok(app.linesMatching("[nav] main frame rơi ra ").some((l) => l.includes("(about:blank)")));
});
