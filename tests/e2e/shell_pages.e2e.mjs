// Only the shell sends the main window to its own pages: a page that takes the window to a shell
// address (here the offline page, which never retries by itself) would park it there. A user's
// real click is behind each attempt, as a page needs one to move the top window from a frame.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, screenshot, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { clickIn, mainWindow, pixelOf } from "./user_input.mjs";

const OFFLINE = "knbshell://knbshell.localhost/offline.html";
const OFFLINE_BACKGROUND = "#f5f7fa";
const PORTAL_BACKGROUND = "#f4f6fb";
const BUTTON = `style="position:fixed;inset:0;width:100%;height:100%;font-size:32px;background:#f4f6fb;border:0"`;

// The portal's start page says "alive" every half second for as long as it is the window's page.
const ALIVE = `setInterval(function () { report("alive"); }, 500);`;

const FILL = "position:fixed;inset:0;width:100%;height:100%;border:0";
const FRAME = `<iframe src="${ALT_ORIGIN}/to-shell.html" style="${FILL}"></iframe>`;
const LINK_TO_OFFLINE = (target) =>
  `<a href="${OFFLINE}" target="${target}" ${BUTTON.replace("font-size:32px", "display:block")}>.</a>`;

// Each attempt: the start page's body and, when it holds a cross-origin frame, the frame's page.
const ATTEMPTS = [
  {
    name: "a cross-origin frame's script",
    tag: "frame-script",
    top: FRAME,
    frame: `<button id="b" ${BUTTON}>.</button><script>
document.getElementById("b").addEventListener("click", function () { top.location.href = ${JSON.stringify(OFFLINE)}; });
</script>`,
  },
  { name: "a cross-origin frame's link to the top window", tag: "frame-link", top: FRAME, frame: LINK_TO_OFFLINE("_top") },
  { name: "a link of the portal's own page", tag: "top-link", top: LINK_TO_OFFLINE("_self") },
];

function serve(portal, attempt) {
  portal.routes.set("portal /nimbo", (url, req, res) => sendHtml(res, page("KELU Portal", attempt.top, ALIVE)));
  if (attempt.frame) {
    portal.routes.set("alt /to-shell.html", (url, req, res) =>
      sendHtml(res, `<!doctype html><body style="margin:0">${attempt.frame}</body>`));
  }
}

for (const attempt of ATTEMPTS) {
  test(`${attempt.name} cannot take the main window to the offline page`, async (t) => {
    const s = await openScenario(t, `shell-page-${attempt.tag}`, { scenario: "plain" });
    serve(s.portal, attempt);
    const app = s.start();
    await waitForPortalPage(s.portal, (r) => r.href === START_URL);
    await sleep(1000);
    const win = await mainWindow();
    await clickIn(win);
    await sleep(3000);
    const clickedAt = Date.now() - 3000;
    const file = await screenshot(`shell-page-${attempt.tag}`);
    const shown = await pixelOf(file, win.x + 40, win.y + 40);
    const alive = await waitFor("the portal page, still the window's page", () =>
      s.portal.reportsOf("alive").find((r) => r.at > clickedAt + 2000));
    assert.equal(alive.href, START_URL);
    assert.notEqual(shown, OFFLINE_BACKGROUND, "the offline page is not shown");
    assert.equal(shown, PORTAL_BACKGROUND);
    assert.deepEqual(s.sandbox.opened(), []);
    assert.ok(app.running);
  });
}

// The other side of the rule: the shell's own way to the offline page, after a page kept leaving
// the portal, is not a page's request and still gets there.
test("the shell itself still takes the main window to the offline page", async (t) => {
  const s = await openScenario(t, "shell-page-own-way", { scenario: "sso-loop" });
  const app = s.start();
  await app.waitForLine("[nav] không về được ", 30000);
  const win = await mainWindow();
  await waitFor("the offline page", async () =>
    (await pixelOf(await screenshot("shell-page-own-way"), win.x + 40, win.y + 40)) === OFFLINE_BACKGROUND, 10000, 500);
  assert.deepEqual(app.linesMatching("[nav] TỪ CHỐI"), []);
});
