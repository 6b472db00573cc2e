// The relay's report of the top document's own navigations, in a real isolated world of Chromium
// (the relay's native half as the window shell injects it, with a recording stand-in for the web
// view's message handler): only what the user did is reported. A page's own clicks and submits,
// made by script, report nothing; the user's click on a link or a form's button, and Enter in a
// form's field, report the address once. Behaviour only: the end-to-end tests show in the real
// engine what a page can and cannot make the shell do.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { REPO_DIR, openPortal, portalUrl, startBrowser } from './harness.mjs';

const WORLD = 'knb-shell';
const KEY = '0123456789abcdef0123456789abcdef';
const RELAY = readFileSync(join(REPO_DIR, 'platform', 'gtk', 'ipc_relay_world.js'), 'utf8')
  .replaceAll('__KNB_INVOKE_KEY__', KEY)
  .replaceAll('__KNB_HANDLER_NAME__', 'knbInvoke');
// The web view's message handler, as the relay's world sees it: every message goes to the test.
const HANDLER = `window.webkit = { messageHandlers: { knbInvoke: { postMessage: function (m) {
  __knbTestPost(m); return Promise.resolve(null); } } } };`;

const OTHER = 'https://other.example';
// The portal page keeps every navigation from leaving (its own listeners run after the relay's),
// so each case sees the same document.
const PAGE = `<!doctype html><meta charset="utf-8"><title>portal</title>
<style>a, button, input { display: block; width: 300px; height: 40px; }</style>
<a id="link" href="${OTHER}/link">link</a>
<form id="form" method="get" action="${OTHER}/form"><input id="field" name="q" value="x">
  <button id="send" type="submit">send</button></form>
<form id="inner-form" action="${OTHER}/inner"><a id="inner-link" href="${OTHER}/inner-link">inner</a></form>
<button id="outside" type="button">outside</button>
<script>
document.addEventListener('click', function (e) { if (e.target.closest('a')) e.preventDefault(); });
document.addEventListener('submit', function (e) { e.preventDefault(); });
</script>`;

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

async function openWithRelay() {
  const portal = await openPortal(browser, { url: null, ipc: false, script: '', routes: { '/nimbo': PAGE } });
  const cdp = await portal.context.newCDPSession(portal.page);
  const posted = [];
  cdp.on('Runtime.bindingCalled', (e) => { if (e.name === '__knbTestPost') posted.push(JSON.parse(e.payload)); });
  await cdp.send('Runtime.enable');
  await cdp.send('Runtime.addBinding', { name: '__knbTestPost', executionContextName: WORLD });
  await cdp.send('Page.enable');
  await cdp.send('Page.addScriptToEvaluateOnNewDocument', { source: HANDLER + RELAY, worldName: WORLD });
  await portal.page.goto(portalUrl('/nimbo'));
  const intents = async () => {
    // Input and bindings arrive asynchronously: let the page's task and the binding's report end.
    await new Promise((done) => setTimeout(done, 200));
    return posted.filter((m) => m.intent).map((m) => {
      assert.equal(m.key, KEY);
      return m.intent;
    });
  };
  return { portal, intents };
}

// What a page's script can do by itself; none of it is the user's.
const PAGE_MADE = [
  ['a link\'s click()', () => document.getElementById('link').click()],
  ['a click event it dispatches', () => document.getElementById('link').dispatchEvent(
    new MouseEvent('click', { bubbles: true, cancelable: true, view: window, button: 0 }))],
  ['a form\'s requestSubmit()', () => document.getElementById('form').requestSubmit()],
  ['requestSubmit() with the form\'s button', () => {
    const form = document.getElementById('form');
    form.requestSubmit(document.getElementById('send'));
  }],
  ['a click() on the form\'s button', () => document.getElementById('send').click()],
  ['Enter it dispatches in the form\'s field', () => document.getElementById('field').dispatchEvent(
    new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }))],
];

describe('navigations a page makes by script', { concurrency: true }, () => {
  for (const [name, make] of PAGE_MADE) {
    test(`${name} reports nothing`, async () => {
      const { portal, intents } = await openWithRelay();
      try {
        await portal.page.evaluate(make);
        assert.deepEqual(await intents(), []);
      } finally {
        await portal.close();
      }
    });
  }
});

describe('navigations the user makes', { concurrency: true }, () => {
  const USER_MADE = [
    ['a click on a link', (page) => page.click('#link'), [{ url: `${OTHER}/link`, form: false }]],
    ['Enter on a link', (page) => page.press('#link', 'Enter'), [{ url: `${OTHER}/link`, form: false }]],
    ['a click on a form\'s button', (page) => page.click('#send'), [{ url: `${OTHER}/form`, form: true }]],
    ['Enter in a form\'s field', (page) => page.press('#field', 'Enter'), [{ url: `${OTHER}/form`, form: true }]],
  ];
  for (const [name, act, expected] of USER_MADE) {
    test(`${name} reports the address once`, async () => {
      const { portal, intents } = await openWithRelay();
      try {
        await act(portal.page);
        assert.deepEqual(await intents(), expected);
      } finally {
        await portal.close();
      }
    });
  }

  // The page's listener turns the user's click into navigations of its own making besides.
  const RIDERS = [
    ['a click on a link whose handler submits the form around it', '#inner-link',
      () => document.getElementById('inner-link').addEventListener('click', function () {
        document.getElementById('inner-form').requestSubmit();
      }),
      [{ url: `${OTHER}/inner-link`, form: false }]],
    ['a key other than Enter in a form\'s field whose handler submits the form', '#field',
      () => document.getElementById('field').addEventListener('keydown', function () {
        document.getElementById('form').requestSubmit();
      }),
      [], (page, selector) => page.press(selector, 'a')],
    ['a click outside any form whose handler submits one', '#outside',
      () => document.getElementById('outside').addEventListener('click', function () {
        document.getElementById('form').requestSubmit();
        document.getElementById('link').click();
      }),
      []],
  ];
  for (const [name, selector, listen, expected, act = (page, s) => page.click(s)] of RIDERS) {
    test(`${name} reports only what the user did`, async () => {
      const { portal, intents } = await openWithRelay();
      try {
        await portal.page.evaluate(listen);
        await act(portal.page, selector);
        assert.deepEqual(await intents(), expected);
      } finally {
        await portal.close();
      }
    });
  }

  test('a press reports nothing once its task is over', async () => {
    const { portal, intents } = await openWithRelay();
    try {
      await portal.page.evaluate(() => document.getElementById('outside').addEventListener('click', function () {
        setTimeout(function () { document.getElementById('form').requestSubmit(); }, 50);
      }));
      await portal.page.click('#outside');
      assert.deepEqual(await intents(), []);
    } finally {
      await portal.close();
    }
  });
});
