// A user who moves quickly through the portal and now and then lands on a foreign page (a payment
// that leaves by a redirect, a script's location change) is always taken back to the portal: the
// returns hold, however short each portal page stays, and the window never stops on the rest page.
//
// Time is compressed: a portal page every 0.6 s and a foreign landing every 13 s, so each return
// holds (the portal is shown for 10 s and more before the next landing) while no single portal page
// stays 10 s. Eight landings take under two minutes; a shell that counted them as one row would
// have stopped at the fifth.
import { test } from "node:test";
import assert from "node:assert/strict";

import { ALT_ORIGIN, page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, waitFor, waitForPortalPage } from "./lib.mjs";

const PAGE_MS = 600;
const LANDING_EVERY_MS = 13000;
const LANDINGS = 8;

// Every portal page moves on after PAGE_MS: to the next portal page, or, once LANDING_EVERY_MS
// have passed since the last landing, off the portal, by script to a foreign page or through a
// portal path that redirects there. The way back to START_URL carries on.
function quickPortal(portal) {
  const state = { landings: [], next: 0, lastLandingAt: Date.now() };
  const chain = (url, req, res) => {
    let target = `/nimbo/p?n=${state.next++}`;
    if (state.landings.length < LANDINGS && Date.now() - state.lastLandingAt >= LANDING_EVERY_MS) {
      const k = state.landings.length;
      const landed = `${ALT_ORIGIN}/landed?k=${k}`;
      state.landings.push(landed);
      state.lastLandingAt = Date.now();
      target = k % 2 === 0 ? landed : `/pay?k=${k}`;
    }
    sendHtml(res, page("KELU Portal", "<h1>Cổng</h1>",
      `setTimeout(function () { location.href = ${JSON.stringify(target)}; }, ${PAGE_MS});`));
  };
  portal.routes.set("portal /nimbo", chain);
  portal.routes.set("portal /nimbo/p", chain);
  portal.routes.set("portal /pay", (url, req, res) => {
    res.writeHead(302, { location: `${ALT_ORIGIN}/landed?k=${url.searchParams.get("k")}` });
    res.end();
  });
  return state;
}

test("quick portal pages with a foreign landing every few seconds never end on the rest page", async (t) => {
  const s = await openScenario(t, "quick-portal-landings", { scenario: "plain" });
  const state = quickPortal(s.portal);
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  const pushedOut = () => app.linesMatching("[nav] main frame rơi ra host lạ (");
  const stopped = () => app.linesMatching("[nav] không về được ");
  // The start page once at start and once after each landing: the window came back every time.
  const starts = () => s.portal.reportsOf("loaded").filter((r) => r.href === START_URL).length;
  await waitFor(`${LANDINGS} landings, each followed by the start page`,
    () => stopped().length > 0 || starts() >= LANDINGS + 1, LANDINGS * LANDING_EVERY_MS + 60000, 500);
  const loads = s.portal.reportsOf("loaded").filter((r) => r.port === s.portal.ports.portal).length;
  t.diagnostic(`portal pages: ${loads}, landings: ${state.landings.length}, pushed-out lines: ${pushedOut().length}`);
  assert.deepEqual(stopped(), [], "the window never stopped on the rest page");
  for (const landed of state.landings) {
    assert.ok(pushedOut().some((l) => l.startsWith(`[nav] main frame rơi ra host lạ (${landed}) — `) &&
                                      l.endsWith(`quay về ${START_URL}`)), `${landed} went back to the portal`);
  }
  assert.equal(new Set(s.sandbox.opened()).size, s.sandbox.opened().length, "no address handed out twice");
  assert.ok(s.sandbox.opened().length >= LANDINGS - 1, `${s.sandbox.opened().length} hand-offs`);
});
