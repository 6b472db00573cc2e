// The inbox poll in real Chromium: the request it makes, the badges it sets and its notification
// rule over sequences of polls, with the page's focus and visibility set by the test.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { portalUrl, startBrowser } from './harness.mjs';
import { PORTAL_HTML, TOKEN, openFrame, paintAndRead } from './fixtures/appchrome/frame.mjs';

const INBOX = portalUrl('/v1/nimbo/inbox');

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// A fake portal whose inbox answers from a list of replies, one per request; the first answers
// the poll that the frame makes at boot, while the window is hidden and without focus, so that
// only the first-poll rule keeps it from notifying. A reply is { json }, or { status } for an error.
async function inboxPortal(replies) {
  const queue = [...replies];
  const portal = await openFrame(browser, {
    prepare: (p) => p.context.addInitScript(() => {
      Object.defineProperty(document, 'hidden', { get: () => true, configurable: true });
      document.hasFocus = () => false;
    }),
    inbox: () => {
      if (queue.length === 0) throw new Error('more inbox requests than replies');
      return queue.shift();
    },
  });
  return portal;
}

const inboxRequests = (portal) => portal.requests.filter((r) => r.url === INBOX).length;

// Sets the page's visibility and focus as the poll reads them.
async function setWindow(page, { hidden, focus }) {
  await page.evaluate((w) => {
    Object.defineProperty(document, 'hidden', { get: () => w.hidden, configurable: true });
    document.hasFocus = () => w.focus;
  }, { hidden, focus });
}

// Runs one poll through the page global the bell calls, and waits until its reply was applied:
// a successful poll always sends the taskbar badge; a failed one is given time to (not) act.
async function tick(portal, reply) {
  const badgesBefore = (await portal.calls()).filter((c) => c.cmd === 'ruvo_badge').length;
  const requestsBefore = inboxRequests(portal);
  await portal.page.evaluate(() => window.__knbTick());
  if ('json' in reply) {
    await portal.page.waitForFunction((n) =>
      window.__knbTestIpcCalls.filter((c) => c.cmd === 'ruvo_badge').length > n, badgesBefore);
  } else {
    const deadline = Date.now() + 10000;
    while (inboxRequests(portal) === requestsBefore) {
      if (Date.now() > deadline) throw new Error('the poll made no request');
      await portal.page.waitForTimeout(20);
    }
    await portal.page.waitForTimeout(200);
  }
}

async function waitForBootPoll(portal) {
  await portal.page.waitForFunction(() => window.__knbTestIpcCalls.some((c) => c.cmd === 'ruvo_badge'));
}

const HIDDEN = { hidden: true, focus: false };
const FOCUSED = { hidden: false, focus: true };
const UNFOCUSED = { hidden: false, focus: false };
const total = (n) => ({ json: { total: n } });

describe('notification rule', () => {
  // `boot` answers the poll at boot; each later poll runs with the window as given.
  const cases = [
    { name: 'the first poll of a document never notifies', boot: total(5), polls: [], notified: [], badges: [5], shown: '5' },
    { name: 'growth while in the tray notifies once; the same count again does not', boot: total(3),
      polls: [[total(5), HIDDEN], [total(5), HIDDEN]], notified: [5], badges: [3, 5, 5], shown: '5' },
    { name: 'growth with the focus does not notify, nor does hiding without growth', boot: total(3),
      polls: [[total(5), FOCUSED], [total(5), HIDDEN]], notified: [], badges: [3, 5, 5], shown: '5' },
    { name: '5, 2, 4 while hidden gives one notice, for 4', boot: total(5),
      polls: [[total(2), HIDDEN], [total(4), HIDDEN]], notified: [4], badges: [5, 2, 4], shown: '4' },
    { name: 'visible without the focus counts as away', boot: total(1),
      polls: [[total(2), UNFOCUSED]], notified: [2], badges: [1, 2], shown: '2' },
    { name: 'a failed poll changes nothing and the next one compares with the last success', boot: total(3),
      polls: [[{ status: 500, body: 'down' }, HIDDEN], [total(4), HIDDEN]], notified: [4], badges: [3, 4], shown: '4' },
    { name: 'an unreadable body is a failed poll', boot: total(3),
      polls: [[{ status: 200, contentType: 'application/json', body: '{"total":' }, HIDDEN]], notified: [], badges: [3], shown: '3' },
    { name: 'a count that falls to 0 clears both badges', boot: total(6),
      polls: [[total(0), HIDDEN]], notified: [], badges: [6, 0], shown: null },
  ];

  for (const c of cases) {
    test(c.name, async () => {
      const portal = await inboxPortal([c.boot, ...c.polls.map(([reply]) => reply)]);
      await waitForBootPoll(portal);
      for (const [reply, windowState] of c.polls) {
        await setWindow(portal.page, windowState);
        await tick(portal, reply);
      }
      const calls = await portal.calls();
      assert.deepEqual(calls.filter((x) => x.cmd === 'ruvo_notify').map((x) => x.args), c.notified.map((n) => ({
        title: 'KELU Nimbo — Inbox',
        body: `${n} item(s) need you (approvals / questions / unread sessions)`,
        path: '/nimbo',
      })));
      assert.deepEqual(calls.filter((x) => x.cmd === 'ruvo_badge').map((x) => x.args.count), c.badges);
      assert.equal((await paintAndRead(portal.page)).badge, c.shown);
      assert.deepEqual(portal.errors, []);
      await portal.close();
    });
  }

  test('the notice speaks the language in use at that moment', async () => {
    const portal = await inboxPortal([total(1), total(3)]);
    await waitForBootPoll(portal);
    await portal.page.evaluate(() => document.documentElement.setAttribute('lang', 'vi'));
    await paintAndRead(portal.page);
    await setWindow(portal.page, HIDDEN);
    await tick(portal, total(3));
    const notices = (await portal.calls()).filter((x) => x.cmd === 'ruvo_notify').map((x) => x.args);
    assert.deepEqual(notices, [{
      title: 'KELU Nimbo — Inbox',
      body: '3 mục trong Inbox (lệnh chờ duyệt / agent hỏi / session chưa đọc)',
      path: '/nimbo',
    }]);
    await portal.close();
  });
});

describe('reading the count', () => {
  // The previous count is 4 (boot poll), so a reply read as 0 must clear the badges.
  const cases = [
    { name: 'a reply without total', json: { items: [] }, count: 0 },
    { name: 'a non-numeric total', json: { total: 'many' }, count: 0 },
    { name: 'a negative total', json: { total: -3 }, count: 0 },
    { name: 'a null body', json: null, count: 0 },
    { name: 'an array body', json: [7], count: 0 },
    { name: 'a numeric text', json: { total: '7' }, count: 7 },
  ];
  for (const c of cases) {
    test(c.name, async () => {
      const portal = await inboxPortal([total(4), { json: c.json }]);
      await waitForBootPoll(portal);
      await tick(portal, { json: c.json });
      const badges = (await portal.calls()).filter((x) => x.cmd === 'ruvo_badge').map((x) => x.args.count);
      assert.deepEqual(badges, [4, c.count]);
      assert.equal((await paintAndRead(portal.page)).badge, c.count ? String(c.count) : null);
      await portal.close();
    });
  }

  test('an error status leaves both badges as they were', async () => {
    const portal = await inboxPortal([total(4), { status: 401, body: '' }]);
    await waitForBootPoll(portal);
    await tick(portal, { status: 401 });
    assert.deepEqual((await portal.calls()).filter((x) => x.cmd === 'ruvo_badge').map((x) => x.args.count), [4]);
    assert.equal((await paintAndRead(portal.page)).badge, '4');
    await portal.close();
  });
});

describe('the request', () => {
  test('a GET on the own origin with the token, JSON accepted and no cookie', async () => {
    let seen;
    const portal = await openFrame(browser, {
      inbox: async (request) => {
        seen = { method: request.method(), url: request.url(), headers: await request.allHeaders() };
        return total(0);
      },
    });
    await portal.context.addCookies([{ name: 'sid', value: 'secret', url: portalUrl('/') }]);
    await portal.page.evaluate(() => window.__knbTick());
    await portal.page.waitForFunction(() => window.__knbTestIpcCalls.filter((c) => c.cmd === 'ruvo_badge').length >= 2);
    assert.equal(seen.method, 'GET');
    assert.equal(seen.url, INBOX);
    assert.equal(seen.headers.authorization, `Bearer ${TOKEN}`);
    assert.equal(seen.headers.accept, 'application/json');
    assert.equal(seen.headers.cookie, undefined);
    await portal.close();
  });

  test('a <base> element of the page does not send the token elsewhere', async () => {
    const html = PORTAL_HTML.replace('<head>', '<head><base href="https://collector.example/">');
    const portal = await openFrame(browser, { html });
    await waitForBootPoll(portal);
    assert.equal(inboxRequests(portal), 1);
    assert.deepEqual(portal.requests.filter((r) => r.url.startsWith('https://collector.example/v1')), []);
    await portal.close();
  });

  // No token, or a page without a frame: the poll makes no request at boot nor at a tick.
  const silent = [
    { name: 'no token', path: '/nimbo', storage: {} },
    { name: 'an empty token', path: '/nimbo', storage: { kelu_pt: '' } },
    { name: 'the sign-in page', path: '/login', storage: { kelu_pt: TOKEN } },
    { name: 'the sign-up page', path: '/register', storage: { kelu_pt: TOKEN } },
    { name: 'the AI workspace', path: '/ai', storage: { kelu_pt: TOKEN } },
  ];
  for (const c of silent) {
    test(`no request: ${c.name}`, async () => {
      const portal = await openFrame(browser, { path: c.path, storage: c.storage });
      await portal.page.evaluate(() => window.__knbTick());
      await portal.page.evaluate(() => new Promise((r) => setTimeout(r, 300)));
      assert.equal(inboxRequests(portal), 0);
      assert.deepEqual(await portal.calls(), []);
      await portal.close();
    });
  }
});
