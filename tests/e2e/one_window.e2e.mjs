// One click opens at most one window or browser tab, however many windows the page asks for in
// answer to it, and whether the portal's page or a cross-origin frame in it asks; the next click
// opens the next one. What no click stands behind opens nothing.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { CONSOLE_TITLE, clickIn, mainWindow, windowsTitled } from "./user_input.mjs";

const CONSOLE = "https://console.localhost";
const REFUSED = "[nav] TỪ CHỐI mở ngoài: scheme không được phép (";

const consoleUrls = (n) => Array.from({ length: n }, (_, i) => `${CONSOLE}/cw/${i}.html`);
const foreignUrls = (n) => Array.from({ length: n }, (_, i) => `https://example${i}.example/landing`);

// A button over the whole page (or, with `inFrame`, over a cross-origin frame that fills the page)
// whose click handler asks for every address in `urls`, one window.open each. Its reports come
// from the top page: "clicked" once per click.
function serveClickPage(portal, urls, { inFrame = false } = {}) {
  const handler = `
var clicks = 0;
document.getElementById("open").addEventListener("click", function () {
  clicks += 1;
  ${JSON.stringify(urls)}.forEach(function (u) { window.open(u, "_blank"); });
  CLICKED
});`;
  const button = `<button id="open" style="position:fixed;inset:0;width:100%;height:100%;font-size:32px">Mở</button>`;
  if (!inFrame) {
    portal.routes.set("portal /nimbo", (url, req, res) =>
      sendHtml(res, page("KELU Portal", button, handler.replace("CLICKED", `report("clicked", { n: clicks });`))));
  } else {
    portal.routes.set("portal /nimbo", (url, req, res) => sendHtml(res, page("KELU Portal",
      `<iframe src="${ALT_ORIGIN}/opener-frame.html" style="position:fixed;inset:0;width:100%;height:100%;border:0"></iframe>`,
      `window.addEventListener("message", function (e) {
  if (e.origin === ${JSON.stringify(ALT_ORIGIN)}) report("clicked", { n: e.data });
});`)));
    portal.routes.set("alt /opener-frame.html", (url, req, res) => sendHtml(res, `<!doctype html><body style="margin:0">
${button}<script>${handler.replace("CLICKED", `parent.postMessage(clicks, "*");`)}</script></body>`));
  }
  portal.routes.set("portal /cw/0.html", (url, req, res) => sendHtml(res, page("Console", "<h1>Console</h1>")));
}

async function clickAndWait(s, n) {
  await clickIn(await mainWindow());
  await waitFor(`click ${n} on the page`, () => s.portal.reportsOf("clicked").find((r) => r.n === n));
  // Every window.open of the click has reached the shell well before this.
  await sleep(3000);
}

async function startOnClickPage(t, name, urls, options) {
  const s = await openScenario(t, name, { scenario: "plain" });
  serveClickPage(s.portal, urls, options);
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await sleep(500);
  return { s, app };
}

test("one click with twenty window.open calls of console addresses opens one console window", async (t) => {
  const urls = consoleUrls(20);
  const { s, app } = await startOnClickPage(t, "one-click-consoles", urls);
  await clickAndWait(s, 1);
  assert.equal((await windowsTitled(CONSOLE_TITLE)).length, 1);
  assert.equal(app.linesMatching(REFUSED).length, 19, "every further request is refused with the opener's line");
  assert.deepEqual(s.sandbox.opened(), []);
  // The window that opened is the first one asked for.
  await waitFor("the console page", () => s.portal.reportsOf("loaded").find((r) => r.href === urls[0]));
  // A second click is a second activation: one more window.
  await clickAndWait(s, 2);
  assert.equal((await windowsTitled(CONSOLE_TITLE)).length, 2);
});

test("one click with twenty window.open calls of other hosts opens one browser tab", async (t) => {
  const urls = foreignUrls(20);
  const { s, app } = await startOnClickPage(t, "one-click-tabs", urls);
  await clickAndWait(s, 1);
  assert.deepEqual(s.sandbox.opened(), [urls[0]]);
  assert.equal(app.linesMatching(REFUSED).length, 19);
  await clickAndWait(s, 2);
  assert.deepEqual(s.sandbox.opened(), [urls[0], urls[0]]);
});

test("one click inside a cross-origin frame opens at most one window or tab", async (t) => {
  const urls = [consoleUrls(1)[0], ...foreignUrls(5)];
  const { s } = await startOnClickPage(t, "one-click-frame", urls, { inFrame: true });
  await clickAndWait(s, 1);
  const consoles = (await windowsTitled(CONSOLE_TITLE)).length;
  const tabs = s.sandbox.opened().length;
  t.diagnostic(`console windows: ${consoles}, browser tabs: ${tabs}`);
  assert.ok(consoles + tabs <= 1, `${consoles} console window(s) and ${tabs} tab(s) from one click`);
});

test("requests with no click behind them open nothing, from the page or from a cross-origin frame", async (t) => {
  const s = await openScenario(t, "no-click-opens", { scenario: "plain" });
  // Both documents ask by window.open and by a script's click on a link to a new window.
  const ask = (urls, link, done) => `setTimeout(function () {
  ${JSON.stringify(urls)}.forEach(function (u) { window.open(u, "_blank"); });
  var a = document.createElement("a");
  a.href = ${JSON.stringify(link)};
  a.target = "_blank";
  document.body.appendChild(a);
  a.click();
  ${done}
}, 500);`;
  s.portal.routes.set("portal /nimbo", (url, req, res) => sendHtml(res, page("KELU Portal",
    `<h1>Không bấm</h1><iframe src="${ALT_ORIGIN}/no-click-frame.html"></iframe>`, `
window.addEventListener("message", function (e) { if (e.data === "asked") report("frame-asked"); });
${ask([...consoleUrls(2), ...foreignUrls(2)], foreignUrls(3)[2], `report("asked");`)}`)));
  s.portal.routes.set("alt /no-click-frame.html", (url, req, res) => sendHtml(res, `<!doctype html><body><script>
${ask([consoleUrls(1)[0], foreignUrls(5)[4]], foreignUrls(6)[5], `parent.postMessage("asked", "*");`)}</script></body>`));
  const app = s.start();
  await waitFor("the page's requests", () => s.portal.reportsOf("asked")[0], 20000);
  await waitFor("the frame's requests", () => s.portal.reportsOf("frame-asked")[0]);
  await sleep(3000);
  assert.equal((await windowsTitled(CONSOLE_TITLE)).length, 0);
  assert.deepEqual(s.sandbox.opened(), []);
  assert.ok(app.running);
});
