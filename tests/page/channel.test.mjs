// The page side of the page-command channel in real Chromium: the relay's page half as the window
// shell adds it, a stand-in for its isolated half (Chromium gives a test page no isolated world),
// and the desktop-interface script with a probe frame. A hostile first script of the portal page
// (the end-to-end scenario's own) patches the page's built-ins; the frame's calls and replies must
// pass untouched and unseen, in either order of the two halves at document start.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { INTERNALS_GLOBAL, REPO_DIR, initScript, openPortal, startBrowser } from './harness.mjs';

const read = (...parts) => readFileSync(join(REPO_DIR, ...parts), 'utf8');
const PAGE_HALF = read('platform', 'gtk', 'ipc_relay_page.js');
const FAKE_WORLD = read('tests', 'page', 'fixtures', 'channel', 'fake-world.js');
const HOSTILE = read('tests', 'e2e', 'hostile_channel.js');
const PROBE_FRAME = join(REPO_DIR, 'tests', 'page', 'fixtures', 'bridge', 'probe-frame.js');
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
  const script = halves + initScript({ appchrome: PROBE_FRAME });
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

// What the frame does with its private functions: fire and forget, a reply, a refusal, chained
// through then/catch/finally and through await.
const FRAME_CALLS = async () => {
  const { call, callR } = window.__knbProbe;
  const out = { __proto__: null };
  call('nmb_action', { action: 'home' });
  out.reply = await callR('nmb_qr', { code: 'ABCD-1234' });
  out.chained = await new Promise((done) => {
    callR('nmb_qr', { code: 'ABCD-1234' }).then((v) => v + '!').finally(() => {}).then(done);
  });
  out.refused = await new Promise((done) => {
    callR('nmb_open_link', { code: 'ABCD-1234' }).then(() => done('resolved')).catch((e) => done(e.message));
  });
  return out;
};
const FRAME_EXPECTED = { reply: '<svg>qr</svg>', chained: '<svg>qr</svg>!', refused: 'refused: nmb_open_link' };
const FRAME_TAKEN = [
  ['nmb_action', { action: 'home' }], ['nmb_qr', { code: 'ABCD-1234' }], ['nmb_qr', { code: 'ABCD-1234' }],
  ['nmb_open_link', { code: 'ABCD-1234' }],
];

for (const [order, halves] of ORDERS) {
  describe(`the channel with ${order}`, { concurrency: true }, () => {
    test('the interface and the frame reach the isolated half, and the internals global is gone', async () => {
      const portal = await open(halves(), PLAIN);
      try {
        const gone = await portal.page.evaluate((name) => !(name in window), INTERNALS_GLOBAL);
        await portal.page.evaluate(() => window.__RUVO_DESKTOP__.badge(3));
        assert.deepEqual(await portal.page.evaluate(FRAME_CALLS), FRAME_EXPECTED);
        assert.equal(gone, true);
        assert.deepEqual(await taken(portal), [['ruvo_badge', { count: 3 }], ...FRAME_TAKEN]);
        assert.deepEqual(portal.errors, []);
      } finally {
        await portal.close();
      }
    });

    test('a hostile first script of the page takes nothing, sees nothing and changes nothing', async () => {
      const portal = await open(halves(), HOSTILE_PAGE);
      try {
        // The script's patches are in place once the page has loaded; the frame calls after that.
        // Its results are read only after the script has reported, so that what the test's own
        // reading passes through the patched built-ins is not counted against the channel.
        await portal.page.evaluate(`window.__frameDone = (${FRAME_CALLS})(); undefined`);
        const report = await waitForReport(portal);
        assert.deepEqual(await portal.page.evaluate(() => window.__frameDone), FRAME_EXPECTED);
        const expected = { hello: 'not taken', ready: 'not taken', 'hello-empty': 'not taken', internals: 'undefined' };
        for (const c of COMMANDS) {
          expected['mine:' + c] = 'not taken';
          expected['old:' + c] = 'not taken';
          expected['old-key:' + c] = 'not taken';
        }
        assert.deepEqual(report.results, expected);
        assert.deepEqual(report.seen.filter((x) => CHANNEL_TRACE.test(x)), []);
        const all = await taken(portal);
        // The frame's calls and the page's own interface calls (after the patches), nothing else.
        assert.deepEqual(all.filter(([cmd]) => cmd.startsWith('nmb_')), FRAME_TAKEN);
        assert.deepEqual(all.filter(([cmd]) => cmd.startsWith('ruvo_')),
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
