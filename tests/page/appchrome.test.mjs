// The application frame in real Chromium: start and mount, the frame's mode and root classes, the
// current item, language, the inbox badge's text, the replacement of window.open, moves with go,
// and cheap steady paints.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { REPO_DIR, initScript, portalUrl, startBrowser } from './harness.mjs';
import { PORTAL_HTML, embeddedFrame, openFrame, paintAndRead, reload, setPath } from './fixtures/appchrome/frame.mjs';

const PLACEHOLDERS = ['__APPCHROME__', '__HOST__', '__VER__', '__OS__', '__DEVICE__', '__SCOPES__'];

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

describe('start and mount', () => {
  test('the frame holds none of the initialisation script placeholders', () => {
    const dir = join(REPO_DIR, 'assets', 'appchrome');
    const texts = { embedded: embeddedFrame() };
    for (const name of readdirSync(dir)) texts[name] = readFileSync(join(dir, name), 'utf8');
    assert.ok(Object.keys(texts).length > 2, 'the frame files were not found');
    for (const [name, text] of Object.entries(texts)) {
      for (const p of PLACEHOLDERS) assert.ok(!text.includes(p), `${name} contains ${p}`);
    }
  });

  test('one closed shadow host on the root element and one page style in the head', async () => {
    const portal = await openFrame(browser);
    const seen = await portal.page.evaluate(() => ({
      frames: window.__testFrames.map((f) => f.mode),
      hostIsLastOfRoot: document.documentElement.lastElementChild.id === 'knb-root',
      hosts: document.querySelectorAll('#knb-root').length,
      pageStyleInHead: document.head.querySelectorAll('#knb-page-css').length,
      started: window.__knbChrome,
    }));
    assert.deepEqual(seen, { frames: ['closed'], hostIsLastOfRoot: true, hosts: 1, pageStyleInHead: 1, started: true });
    assert.deepEqual(portal.errors, []);
    await portal.close();
  });

  // As WebKit does on document.open(): the main window's scripts run again in the same window.
  test('a second run of the scripts in the same window starts no second frame', async () => {
    const portal = await openFrame(browser, { script: initScript() + '\n' + initScript() });
    const seen = await portal.page.evaluate(() => ({
      shadowRoots: window.__testFrames.length,
      hosts: document.querySelectorAll('#knb-root').length,
      pageStyles: document.querySelectorAll('#knb-page-css').length,
    }));
    assert.deepEqual(seen, { shadowRoots: 1, hosts: 1, pageStyles: 1 });
    assert.equal((await paintAndRead(portal.page)).mode, 'wide');
    await portal.close();
  });

  test("the portal's own knb-page-css element is kept and not doubled", async () => {
    const html = PORTAL_HTML.replace('</head>', '<style id="knb-page-css">/* the portal\'s */</style></head>');
    const portal = await openFrame(browser, { html });
    const styles = await portal.page.evaluate(() =>
      [...document.querySelectorAll('#knb-page-css')].map((s) => s.textContent));
    assert.deepEqual(styles, ["/* the portal's */"]);
    await portal.close();
  });
});

describe('mode and root classes', () => {
  // Each case starts from the fake portal page (signed in, support chat closed) at `width`.
  const cases = [
    { name: 'wide at 992 px', path: '/nimbo', width: 992, mode: 'wide', classes: ['knb-nmb', 'knb-wide'] },
    { name: 'narrow at 991 px on /nimbo', path: '/nimbo', width: 991, mode: 'narrow', classes: ['knb-narrow', 'knb-nmb'] },
    { name: 'wide off /nimbo', path: '/billing', width: 1280, mode: 'wide', classes: ['knb-wide'] },
    { name: "narrow where the portal shows its tab bar", path: '/billing', width: 991, mode: 'narrow', classes: ['knb-narrow'] },
    { name: 'on /nimbo the tab bar shows although --tabbar-h is 0', path: '/nimbo', width: 600, tabbar: '0px', mode: 'narrow', classes: ['knb-narrow', 'knb-nmb'] },
    { name: 'hidden with --tabbar-h 0px', path: '/billing', width: 600, tabbar: '0px', mode: 'hidden', classes: ['knb-narrow'] },
    { name: 'hidden with --tabbar-h missing', path: '/billing', width: 600, tabbar: 'initial', mode: 'hidden', classes: ['knb-narrow'] },
    { name: 'hidden with --tabbar-h not a number', path: '/billing', width: 600, tabbar: 'auto', mode: 'hidden', classes: ['knb-narrow'] },
    { name: 'hidden while the support chat is open', path: '/billing', width: 600, gone: ['.scw-btn', '.scw-pill'], mode: 'hidden', classes: ['knb-narrow'] },
    { name: 'hidden while the support chat is open, also on /nimbo', path: '/nimbo', width: 600, gone: ['.scw-btn', '.scw-pill'], mode: 'hidden', classes: ['knb-narrow', 'knb-nmb'] },
    { name: 'one gone marker alone counts as a closed chat', path: '/nimbo', width: 600, gone: ['.scw-btn'], mode: 'narrow', classes: ['knb-narrow', 'knb-nmb'] },
    { name: 'the other gone marker alone too', path: '/billing', width: 600, gone: ['.scw-pill'], mode: 'narrow', classes: ['knb-narrow'] },
    { name: 'an open chat does not hide the rail', path: '/nimbo', width: 1280, gone: ['.scw-btn', '.scw-pill'], mode: 'wide', classes: ['knb-nmb', 'knb-wide'] },
    { name: 'a token without .shell gives no frame', path: '/nimbo', width: 1280, noShell: true, mode: 'none', classes: [] },
    { name: 'no token gives no frame', path: '/nimbo', width: 1280, token: false, mode: 'none', classes: [] },
  ];

  let portal;
  before(async () => { portal = await openFrame(browser); });
  after(async () => { await portal?.close(); });

  for (const c of cases) {
    test(c.name, async () => {
      await reload(portal.page, c.path, c.width);
      await portal.page.evaluate((k) => {
        if (k.tabbar) document.documentElement.style.setProperty('--tabbar-h', k.tabbar);
        for (const sel of k.gone || []) document.querySelector(sel).classList.add('gone');
        if (k.noShell) document.querySelector('.shell').className = 'layout';
        if (k.token === false) localStorage.removeItem('kelu_pt');
      }, c);
      const seen = await paintAndRead(portal.page);
      assert.equal(seen.mode, c.mode);
      assert.deepEqual(seen.rootClasses, c.classes);
    });
  }

  test('pages without a frame, by path, whatever the letter case', async () => {
    await reload(portal.page, '/nimbo');
    const framed = {};
    for (const path of ['/LOGIN', '/login/x', '/register', '/forgot', '/reset-password', '/verify', '/link',
      '/linked', '/app-return', '/ai', '/AI/', '/ai/chat', '/en/ai', '/en/ai/x', '/zh-hant/ai/x',
      '/aibox', '/english/ai', '/en/aix', '/nimbo', '/en']) {
      await setPath(portal.page, path);
      framed[path] = (await paintAndRead(portal.page)).mode !== 'none';
    }
    assert.deepEqual(framed, {
      '/LOGIN': false, '/login/x': false, '/register': false, '/forgot': false, '/reset-password': false,
      '/verify': false, '/link': false, '/linked': false, '/app-return': false, '/ai': false, '/AI/': false,
      '/ai/chat': false, '/en/ai': false, '/en/ai/x': false, '/zh-hant/ai/x': false,
      '/aibox': true, '/english/ai': true, '/en/aix': true, '/nimbo': true, '/en': true,
    });
  });

  test('any mode may follow any other as the page changes', async () => {
    await reload(portal.page, '/nimbo');
    const { page } = portal;
    const modes = [(await paintAndRead(page)).mode];
    await page.setViewportSize({ width: 700, height: 800 });
    modes.push((await paintAndRead(page)).mode);
    await page.evaluate(() => { for (const s of ['.scw-btn', '.scw-pill']) document.querySelector(s).classList.add('gone'); });
    modes.push((await paintAndRead(page)).mode);
    await setPath(page, '/login');
    modes.push((await paintAndRead(page)).mode);
    await setPath(page, '/nimbo');
    await page.setViewportSize({ width: 1280, height: 800 });
    modes.push((await paintAndRead(page)).mode);
    assert.deepEqual(modes, ['wide', 'narrow', 'hidden', 'none', 'wide']);
  });

  test('a storage that cannot be read counts as signed out', async () => {
    await reload(portal.page, '/nimbo');
    await portal.page.evaluate(() => {
      Object.defineProperty(window, 'localStorage', {
        get() { throw new DOMException('denied', 'SecurityError'); }, configurable: true,
      });
    });
    assert.equal((await paintAndRead(portal.page)).mode, 'none');
    assert.deepEqual(portal.errors, []);
  });

  test('the bar follows the dark theme of the portal', async () => {
    await reload(portal.page, '/nimbo');
    assert.equal((await paintAndRead(portal.page)).dark, false);
    await portal.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    assert.equal((await paintAndRead(portal.page)).dark, true);
  });
});

describe('items', () => {
  test('the rail holds the five items and settings; the tab bar the five only', async () => {
    const portal = await openFrame(browser, { width: 1280 });
    const rail = await paintAndRead(portal.page);
    assert.deepEqual(rail.items.map((i) => i.go), ['home', 'chat', 'inbox', 'vms', 'ai', 'settings']);
    assert.deepEqual(rail.items.map((i) => i.label), ['Home', 'Sessions', 'Inbox', 'Servers', 'AI', 'Settings']);
    await portal.page.setViewportSize({ width: 500, height: 800 });
    const tab = await paintAndRead(portal.page);
    assert.deepEqual(tab.items.map((i) => i.go), ['home', 'chat', 'inbox', 'vms', 'ai']);
    await portal.close();
  });

  test('the current item follows the page', async () => {
    const portal = await openFrame(browser, { path: '/nimbo', width: 1280 });
    const current = {};
    for (const path of ['/nimbo', '/nimbo/', '/nimbo?v=', '/nimbo?v=apps', '/nimbo?v=sessions', '/nimbo?v=session',
      '/nimbo?v=inbox', '/nimbo?v=vm', '/nimbo?v=reinstall', '/nimbo?v=ai', '/nimbo?v=constructor',
      '/vms', '/vms/abc', '/vms/abc?tab=ai', '/vms/abc?tab=ai-accounts', '/nimbo/x?tab=ai', '/nimbo/x?tab=logs',
      '/account', '/billing/invoices', '/api-keys', '/tickets/7', '/docs']) {
      await setPath(portal.page, path);
      current[path] = (await paintAndRead(portal.page)).current;
    }
    assert.deepEqual(current, {
      '/nimbo': 'home', '/nimbo/': 'home', '/nimbo?v=': 'home', '/nimbo?v=apps': 'home',
      '/nimbo?v=sessions': 'chat', '/nimbo?v=session': 'chat', '/nimbo?v=inbox': 'inbox', '/nimbo?v=vm': 'vms',
      '/nimbo?v=reinstall': 'vms', '/nimbo?v=ai': 'ai', '/nimbo?v=constructor': 'home',
      '/vms': 'vms', '/vms/abc': 'vms', '/vms/abc?tab=ai': 'chat', '/vms/abc?tab=ai-accounts': 'ai',
      '/nimbo/x?tab=ai': 'chat', '/nimbo/x?tab=logs': 'vms',
      '/account': 'settings', '/billing/invoices': 'settings', '/api-keys': 'settings', '/tickets/7': 'settings',
      '/docs': null,
    });
    await portal.close();
  });

  test('a click on an item moves the portal in place to its view', async () => {
    const portal = await openFrame(browser, { path: '/nimbo', width: 1280 });
    const { page } = portal;
    const clickItem = (id) => page.evaluate((go) => {
      window.__testFrames[0].root.querySelector(`[data-go="${go}"] svg`).dispatchEvent(new MouseEvent('click', { bubbles: true, composed: true }));
    }, id);
    const before = await page.evaluate(() => history.length);
    await clickItem('inbox');
    await page.waitForFunction(() => window.__testFrames[0].root.querySelector('.it.on')?.dataset.go === 'inbox');
    await clickItem('home');
    await page.waitForFunction(() => location.search === '');
    const seen = await page.evaluate(() => ({ url: location.pathname + location.search, popstates: window.__testPopstates, entries: history.length }));
    assert.deepEqual(seen, { url: '/nimbo', popstates: 2, entries: before + 2 });
    assert.deepEqual(portal.requests.filter((r) => r.url.endsWith('/nimbo')).length, 1, 'no reload');
    await portal.close();
  });

  test('the badge shows the count, "99+" above 99, nothing at 0', async () => {
    let total = 0;
    const portal = await openFrame(browser, { width: 1280, inbox: () => ({ json: { total } }) });
    const badges = {};
    for (const n of [5, 99, 100, 2500, 0]) {
      total = n;
      await portal.page.evaluate(() => window.__knbTick());
      await portal.page.waitForFunction((want) =>
        (window.__testFrames[0].root.querySelector('.bd')?.textContent ?? '0') === (want > 99 ? '99+' : String(want)), n);
      badges[n] = (await paintAndRead(portal.page)).badge;
    }
    assert.deepEqual(badges, { 5: '5', 99: '99', 100: '99+', 2500: '99+', 0: null });
    await portal.close();
  });
});

describe('language', () => {
  const cases = [
    { name: 'the root lang wins over the stored choice', lang: 'en', stored: 'vi', browserLang: 'vi-VN', vi: false },
    { name: 'a root lang beginning with vi, in any case', lang: 'VI-vn', stored: 'en', browserLang: 'en-US', vi: true },
    { name: 'without lang the stored choice must be exactly vi', lang: null, stored: 'vi-VN', browserLang: 'vi-VN', vi: false },
    { name: 'without lang the stored vi gives Vietnamese', lang: null, stored: 'vi', browserLang: 'en-US', vi: true },
    { name: 'an empty lang moves on to the stored choice', lang: '', stored: 'vi', browserLang: 'en-US', vi: true },
    { name: 'neither: the browser language', lang: null, stored: null, browserLang: 'vi-VN', vi: true },
    { name: 'neither, English browser', lang: null, stored: null, browserLang: 'en-GB', vi: false },
  ];
  let portal;
  before(async () => { portal = await openFrame(browser); });
  after(async () => { await portal?.close(); });

  // The language is taken again at every paint, so one document serves every case.
  for (const c of cases) {
    test(c.name, async () => {
      await portal.page.evaluate((k) => {
        if (k.lang === null) document.documentElement.removeAttribute('lang');
        else document.documentElement.setAttribute('lang', k.lang);
        if (k.stored === null) localStorage.removeItem('kelu_lang');
        else localStorage.setItem('kelu_lang', k.stored);
        Object.defineProperty(navigator, 'language', { get: () => k.browserLang, configurable: true });
      }, c);
      const labels = (await paintAndRead(portal.page)).items.map((i) => i.label);
      assert.deepEqual(labels, c.vi
        ? ['Trang chủ', 'Sessions', 'Inbox', 'Máy', 'AI', 'Cài đặt']
        : ['Home', 'Sessions', 'Inbox', 'Servers', 'AI', 'Settings']);
    });
  }

  test('an unreadable stored language moves on to the browser language', async () => {
    await portal.page.evaluate(() => {
      document.documentElement.removeAttribute('lang');
      localStorage.setItem('kelu_lang', 'en');
      Object.defineProperty(navigator, 'language', { get: () => 'vi-VN', configurable: true });
      const getItem = Storage.prototype.getItem;
      Storage.prototype.getItem = function (key) {
        if (key === 'kelu_lang') throw new DOMException('denied', 'SecurityError');
        return getItem.call(this, key);
      };
    });
    assert.equal((await paintAndRead(portal.page)).items[0].label, 'Trang chủ');
    assert.deepEqual(portal.errors, []);
  });
});

describe('window.open and go', () => {
  // Returns what window.open gave, where the page is now, and how the history moved.
  async function open(page, ...args) {
    return page.evaluate((a) => {
      const entries = history.length;
      const popstates = window.__testPopstates;
      let result;
      try {
        const w = window.open(...a);
        result = w === null ? 'null' : 'window';
      } catch (e) {
        result = `threw ${e.name}`;
      }
      return {
        result, at: location.pathname + location.search + location.hash,
        entries: history.length - entries, popstates: window.__testPopstates - popstates,
      };
    }, args);
  }

  const cases = [
    { name: 'same origin, path with query and fragment', args: ['/tickets?x=1#a'], want: { result: 'null', at: '/tickets?x=1#a', entries: 1, popstates: 1 } },
    { name: 'same origin, absolute address with a target', args: [portalUrl('/vms/9/console'), '_blank'], want: { result: 'null', at: '/vms/9/console', entries: 1, popstates: 1 } },
    { name: 'former portal host, /vms/ path: in place without the fragment', args: ['https://portal.ruvo.vn/vms/abc?tab=ai#top'], want: { result: 'null', at: '/vms/abc?tab=ai', entries: 1, popstates: 1 } },
    { name: 'former API host, /nimbo/ path, upper-case host', args: ['https://API.RUVO.VN/nimbo/s/1'], want: { result: 'null', at: '/nimbo/s/1', entries: 1, popstates: 1 } },
    { name: 'former portal host, other path: the built-in', args: ['https://portal.ruvo.vn/account'], want: { result: 'window', at: '/nimbo', entries: 0, popstates: 0 } },
    { name: 'former portal host, /vms without a slash: the built-in', args: ['https://portal.ruvo.vn/vms'], want: { result: 'window', at: '/nimbo', entries: 0, popstates: 0 } },
    { name: 'another host: the built-in', args: ['https://example.org/vms/1'], want: { result: 'window', at: '/nimbo', entries: 0, popstates: 0 } },
    { name: 'no address: null and nothing opens', args: [], want: { result: 'null', at: '/nimbo', entries: 0, popstates: 0 } },
    { name: 'an address that cannot be resolved goes to the built-in unchanged', args: ['https://[bad'], want: { result: 'threw SyntaxError', at: '/nimbo', entries: 0, popstates: 0 } },
  ];
  let portal;
  before(async () => { portal = await openFrame(browser); });
  after(async () => { await portal?.close(); });

  for (const c of cases) {
    test(c.name, async () => {
      await reload(portal.page, '/nimbo');
      // A window that the built-in opens shows up as a new page of the context; the new-window
      // hook of the shell sees the same request.
      const popup = c.want.result === 'window' ? portal.context.waitForEvent('page') : null;
      assert.deepEqual(await open(portal.page, ...c.args), c.want);
      if (popup) await (await popup).close();
    });
  }

  test('moving to the address already shown adds no history entry', async () => {
    await reload(portal.page, '/nimbo');
    await portal.page.evaluate(() => history.replaceState(null, '', '/nimbo?v=inbox'));
    assert.deepEqual(await open(portal.page, '/nimbo?v=inbox'), { result: 'null', at: '/nimbo?v=inbox', entries: 0, popstates: 0 });
  });

  test('go carries the current history state to the new entry and its popstate', async () => {
    await reload(portal.page, '/nimbo');
    const seen = await portal.page.evaluate(() => {
      history.replaceState({ portal: 7 }, '');
      let stateSeen;
      window.addEventListener('popstate', (e) => { stateSeen = e.state; }, { once: true });
      window.open('/billing');
      return { stateSeen, state: history.state };
    });
    assert.deepEqual(seen, { stateSeen: { portal: 7 }, state: { portal: 7 } });
  });
});

describe('steady paint', () => {
  test('ten paints of an unchanged page change nothing and keep the bar', async () => {
    const portal = await openFrame(browser, { width: 1280, inbox: () => ({ json: { total: 3 } }) });
    const { page } = portal;
    await page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd') !== null);
    const seen = await page.evaluate(async () => {
      const { root } = window.__testFrames[0];
      const bar = root.querySelector('nav');
      const firstItem = bar.querySelector('.it');
      const records = [];
      const options = { subtree: true, childList: true, attributes: true, characterData: true };
      const inPage = new MutationObserver((r) => records.push(...r.map((m) => `page ${m.type} ${m.attributeName ?? ''}`)));
      const inFrame = new MutationObserver((r) => records.push(...r.map((m) => `frame ${m.type} ${m.attributeName ?? ''}`)));
      inPage.observe(document, options);
      inFrame.observe(root, options);
      for (let i = 0; i < 10; i++) window.dispatchEvent(new Event('resize'));
      await new Promise((r) => setTimeout(r, 50));
      inPage.disconnect();
      inFrame.disconnect();
      return { records, sameBar: root.querySelector('nav') === bar, sameItem: bar.querySelector('.it') === firstItem };
    });
    assert.deepEqual(seen, { records: [], sameBar: true, sameItem: true });
    await portal.close();
  });

  test('a change of the render key rebuilds the bar once', async () => {
    const portal = await openFrame(browser, { width: 1280 });
    const mutations = await portal.page.evaluate(async () => {
      const { root } = window.__testFrames[0];
      let count = 0;
      const observer = new MutationObserver((r) => { count += r.filter((m) => m.type === 'childList').length; });
      observer.observe(root.querySelector('nav'), { childList: true });
      document.documentElement.setAttribute('data-theme', 'dark');
      for (let i = 0; i < 5; i++) window.dispatchEvent(new Event('resize'));
      await new Promise((r) => setTimeout(r, 0));
      observer.disconnect();
      return count;
    });
    assert.equal(mutations, 1);
    await portal.close();
  });
});
