// Benchmark (not a test): the frame's paint on an unchanged page in real Chromium.
//
//   KNB_BUILD_DIR=build node bench/paint_bench.mjs
//
// Opens the fake portal page of the page tests, signed in with an inbox count on display, lets
// the frame settle, then paints 10,000 times (the frame paints at once on a resize event) in
// batches of 100 and prints the median time per call, the page's size and the number of DOM
// mutations that the paints caused (in the page and inside the frame's shadow root). The same
// again on a page with 200 times the portal's cards, since paint runs selector queries.
import { startBrowser } from '../tests/page/harness.mjs';
import { PORTAL_HTML, openFrame } from '../tests/page/fixtures/appchrome/frame.mjs';

const CALLS = 10000;
const BATCH = 100;

function biggerPage(times) {
  const card = '<div class="card"><h2>Server vm-%</h2><p>running · 2 vCPU · 4 GB</p></div>';
  const cards = Array.from({ length: times }, (_, i) => card.replace('%', String(i))).join('');
  return PORTAL_HTML.replace('<main class="main">', `<main class="main">${cards}`);
}

async function run(browser, label, html) {
  const portal = await openFrame(browser, { html, width: 1280, inbox: () => ({ json: { total: 4 } }) });
  const { page } = portal;
  await page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd'));
  const result = await page.evaluate(async ({ calls, batch }) => {
    await new Promise((r) => setTimeout(r, 200));
    const { root } = window.__testFrames[0];
    let mutations = 0;
    const options = { subtree: true, childList: true, attributes: true, characterData: true };
    const observers = [document, root].map((target) => {
      const o = new MutationObserver((records) => { mutations += records.length; });
      o.observe(target, options);
      return o;
    });
    const event = new Event('resize');
    const perCall = [];
    for (let done = 0; done < calls; done += batch) {
      const start = performance.now();
      for (let i = 0; i < batch; i++) window.dispatchEvent(event);
      perCall.push((performance.now() - start) / batch);
    }
    await new Promise((r) => setTimeout(r, 0));
    observers.forEach((o) => o.disconnect());
    perCall.sort((a, b) => a - b);
    return {
      medianMs: perCall[perCall.length >> 1],
      p90Ms: perCall[Math.floor(perCall.length * 0.9)],
      elements: document.getElementsByTagName('*').length,
      htmlBytes: new TextEncoder().encode(document.documentElement.outerHTML).length,
      mutations,
    };
  }, { calls: CALLS, batch: BATCH });
  await portal.close();
  console.log(`${label}: ${result.elements} elements, ${result.htmlBytes} bytes of HTML; ` +
    `paint median ${(result.medianMs * 1000).toFixed(1)} µs per call over ${CALLS} calls ` +
    `(90th percentile of batches ${(result.p90Ms * 1000).toFixed(1)} µs); ${result.mutations} mutations`);
  return result;
}

const browser = await startBrowser();
try {
  const small = await run(browser, 'portal page', PORTAL_HTML);
  const large = await run(browser, 'large page', biggerPage(200));
  const aim = 0.1;
  for (const [name, r] of [['portal page', small], ['large page', large]]) {
    if (r.medianMs >= aim || r.mutations !== 0) console.log(`${name}: above the aim (< ${aim} ms, zero mutations)`);
  }
} finally {
  await browser.close();
}
