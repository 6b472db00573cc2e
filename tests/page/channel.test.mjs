// The page side of the page-command channel in real Chromium: the relay's page half as the window
// shell adds it, a stand-in for its isolated half (here in the page's world), and the desktop-
// interface script. A hostile first script of the portal page (the end-to-end scenario's own)
// patches the page's built-ins; the interface's calls must pass untouched, and nothing the script
// sends is taken, in either order of the two halves at document start. (The frame sends from the
// shell's own world, which Chromium's page tests do not have: the end-to-end tests cover it.)
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { INTERNALS_GLOBAL, REPO_DIR, initScript, openPortal, startBrowser } from './harness.mjs';

const read = (...parts) => readFileSync(join(REPO_DIR, ...parts), 'utf8');
const PAGE_HALF = read('platform', 'gtk', 'ipc_relay_page.js');
const FAKE_WORLD = read('tests', 'page', 'fixtures', 'channel', 'fake-world.js');
const HOSTILE = read('tests', 'e2e', 'hostile_channel.js');
const COMMANDS = ['ruvo_notify', 'ruvo_badge', 'ruvo_print', 'ruvo_open_pay', 'nmb_action', 'nmb_open_link', 'nmb_qr'];
const CHANNEL_TRACE = /ruvo_|nmb_|TOP-OK|__knb-ipc|FORGED|<svg|ABCD-1234/;

const PLAIN = '<!doctype html><meta charset="utf-8"><title>portal</title><p>portal page</p>';
const HOSTILE_PAGE = '<!doctype html><html><head><script src="/hostile-channel.js"></script>'
  + '<meta charset="utf-8"><title>portal</title></head><body><p>portal page</p></body></html>';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

const ORDERS = [
  ['the isolated half first', () => FAKE_WORLD + PAGE_HALF],
  ['the page half first', () => PAGE_HALF + FAKE_WORLD],
];

async function open(halves, page) {
  const script = halves + initScript({ world: 'page' });
  return openPortal(browser, {
    ipc: false,
    script,
    routes: {
      '/nimbo': page,
      '/hostile-channel.js': { contentType: 'text/javascript', body: HOSTILE },
      '/report': { json: {} },
    },
  });
}

const taken = (portal) => portal.page.evaluate(() => window.__knbTestWorldRequests.map((t) => {
  const r = JSON.parse(t);
  return [r.cmd, r.args ?? r.raw];
}));

for (const [order, halves] of ORDERS) {
  describe(`the channel with ${order}`, { concurrency: true }, () => {
    test('the interface reaches the isolated half, and the internals global is gone', async () => {
      const portal = await open(halves(), PLAIN);
      try {
        const gone = await portal.page.evaluate((name) => !(name in window), INTERNALS_GLOBAL);
        await portal.page.evaluate(() => {
          window.__RUVO_DESKTOP__.badge(3);
          window.__RUVO_DESKTOP__.openPay('https://checkout.example/x');
        });
        assert.equal(gone, true);
        await new Promise((done) => setTimeout(done, 100));
        assert.deepEqual(await taken(portal),
          [['ruvo_badge', { count: 3 }], ['ruvo_open_pay', { url: 'https://checkout.example/x' }]]);
        assert.deepEqual(portal.errors, []);
      } finally {
        await portal.close();
      }
    });

    test('a hostile first script of the page takes nothing, sees nothing and changes nothing', async () => {
      const portal = await open(halves(), HOSTILE_PAGE);
      try {
        const report = await waitForReport(portal);
        const expected = { hello: 'not taken', ready: 'not taken', 'hello-empty': 'not taken', internals: 'undefined' };
        for (const c of COMMANDS) {
          expected['mine:' + c] = 'not taken';
          expected['old:' + c] = 'not taken';
          expected['old-key:' + c] = 'not taken';
        }
        assert.deepEqual(report.results, expected);
        assert.deepEqual(report.seen.filter((x) => CHANNEL_TRACE.test(x)), []);
        const all = await taken(portal);
        // The page's own interface calls (after the patches), nothing else.
        assert.deepEqual(all,
          [['ruvo_notify', { title: 'TOP-OK', body: 'control', path: null }], ['ruvo_badge', { count: 5 }]]);
      } finally {
        await portal.close();
      }
    });
  });
}

async function waitForReport(portal) {
  for (let i = 0; i < 100; ++i) {
    const sent = portal.requests.find((r) => r.url.endsWith('/report') && r.postData);
    if (sent) return JSON.parse(sent.postData);
    await new Promise((done) => setTimeout(done, 100));
  }
  throw new Error('no report from the hostile script');
}
