// The frame's layout in real Chromium: where the rail, the tab bar, their items and the badge
// stand, measured in the page; and screenshots of the finished states, written to
// artifacts/page/ for a person to look at (wide, narrow, dark, Vietnamese and English).
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { REPO_DIR, startBrowser } from './harness.mjs';
import { PORTAL_HTML, openFrame, paintAndRead } from './fixtures/appchrome/frame.mjs';

const ARTIFACTS = join(REPO_DIR, 'artifacts', 'page');

let browser;
before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  browser = await startBrowser();
});
after(async () => { await browser?.close(); });

// Boxes of the bar, its items, the logo and the badge, rounded to whole pixels.
async function measure(page) {
  return page.evaluate(() => {
    const { root } = window.__testFrames[0];
    const box = (el) => {
      if (!el) return null;
      const r = el.getBoundingClientRect();
      return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height) };
    };
    const bar = root.querySelector('nav');
    const marker = root.querySelector('.it.on') && getComputedStyle(root.querySelector('.it.on'), '::before');
    return {
      viewport: { w: innerWidth, h: innerHeight },
      bar: box(bar),
      barColour: getComputedStyle(bar).backgroundColor,
      items: [...bar.querySelectorAll('.it')].map(box),
      icons: [...bar.querySelectorAll('.it svg')].map(box),
      logo: box(bar.querySelector('.logo')),
      badge: box(bar.querySelector('.bd')),
      inbox: box(bar.querySelector('[data-go="inbox"]')),
      marker: marker && marker.content !== 'none' ? { left: marker.left, width: marker.width, top: marker.top } : null,
      bodyPadding: getComputedStyle(document.body).paddingLeft,
      portalTabbar: getComputedStyle(document.querySelector('nav.tabbar')).visibility,
    };
  });
}

async function shot(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(ARTIFACTS, `appchrome-${name}.png`) });
}

describe('layout', () => {
  test('wide: the rail at the left edge, items in one column, settings at the bottom', async () => {
    const portal = await openFrame(browser, { width: 1280, inbox: () => ({ json: { total: 7 } }) });
    await portal.page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd'));
    await paintAndRead(portal.page);
    const m = await measure(portal.page);
    assert.deepEqual(m.bar, { x: 0, y: 0, w: 76, h: m.viewport.h });
    assert.equal(m.bodyPadding, '76px');
    assert.deepEqual(m.logo, { x: 20, y: 14, w: 36, h: 36 });
    assert.equal(m.items.length, 6);
    for (const item of m.items) {
      assert.equal(item.w, 64);
      assert.equal(item.x, 6);
      assert.ok(item.h >= 58, `item ${item.h} px tall`);
    }
    for (const icon of m.icons) assert.deepEqual([icon.w, icon.h], [21, 21]);
    assert.equal(m.items[0].y, 14 + 36 + 14, 'the first item stands 14 px below the logo');
    assert.equal(m.items[1].y - (m.items[0].y + m.items[0].h), 2, '2 px between items');
    const settings = m.items[5];
    assert.equal(settings.y + settings.h, m.viewport.h - 12, 'settings 12 px above the bottom');
    assert.deepEqual(m.marker, { left: '-6px', width: '2px', top: '12px' });
    assert.deepEqual([m.badge.h, m.badge.y - m.inbox.y, m.badge.x - (m.inbox.x + m.inbox.w / 2)], [16, 4, 5]);
    await shot(portal.page, 'wide-en-light');
    await portal.close();
  });

  test('narrow: the tab bar across the bottom in place of the portal\'s, five equal items', async () => {
    const portal = await openFrame(browser, { path: '/billing', width: 420, height: 760, inbox: () => ({ json: { total: 120 } }) });
    await portal.page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd'));
    await paintAndRead(portal.page);
    const m = await measure(portal.page);
    assert.deepEqual(m.bar, { x: 0, y: m.viewport.h - 62, w: m.viewport.w, h: 62 });
    assert.equal(m.portalTabbar, 'hidden');
    assert.equal(m.items.length, 5);
    for (const item of m.items) assert.equal(item.w, m.viewport.w / 5);
    assert.deepEqual([m.badge.h, m.badge.y - m.inbox.y, m.badge.x - (m.inbox.x + m.inbox.w / 2)], [16, 4, 5]);
    await shot(portal.page, 'narrow-en-light');
    await portal.close();
  });

  test('dark: the palette follows the portal\'s theme', async () => {
    const portal = await openFrame(browser, { width: 1280, inbox: () => ({ json: { total: 3 } }) });
    await portal.page.evaluate(() => document.documentElement.setAttribute('data-theme', 'dark'));
    await portal.page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd'));
    await paintAndRead(portal.page);
    assert.equal((await measure(portal.page)).barColour, 'rgb(15, 24, 40)');
    await shot(portal.page, 'wide-en-dark');
    await portal.page.setViewportSize({ width: 420, height: 760 });
    await paintAndRead(portal.page);
    await shot(portal.page, 'narrow-en-dark');
    await portal.close();
  });
});

describe('screenshots', () => {
  // The Vietnamese labels are the longest; they must fit the rail's and the tab bar's items.
  const states = [
    { name: 'wide-vi-light', width: 1280, height: 800, path: '/nimbo?v=inbox', theme: 'light' },
    { name: 'narrow-vi-light', width: 420, height: 760, path: '/vms/abc', theme: 'light' },
    { name: 'wide-vi-dark', width: 1100, height: 720, path: '/tickets', theme: 'dark' },
    { name: 'narrow-vi-dark', width: 360, height: 700, path: '/nimbo?v=sessions', theme: 'dark' },
  ];
  for (const s of states) {
    test(s.name, async () => {
      const portal = await openFrame(browser, {
        path: s.path, width: s.width, height: s.height, inbox: () => ({ json: { total: 12 } }),
      });
      await portal.page.evaluate((theme) => {
        document.documentElement.setAttribute('lang', 'vi');
        document.documentElement.setAttribute('data-theme', theme);
      }, s.theme);
      await portal.page.waitForFunction(() => window.__testFrames[0].root.querySelector('.bd'));
      const seen = await paintAndRead(portal.page);
      assert.equal(seen.items[0].label, 'Trang chủ');
      const clipped = await portal.page.evaluate(() =>
        [...window.__testFrames[0].root.querySelectorAll('.lb')].filter((l) => l.scrollWidth > l.clientWidth).map((l) => l.textContent));
      assert.deepEqual(clipped, [], 'labels cut off');
      await shot(portal.page, s.name);
      await portal.close();
    });
  }
});

describe('/nimbo page layout', () => {
  // The portal's signed-in shell fills the window (min-height 100vh) and its cards carry vertical
  // margins. Under the frame's /nimbo rules the last card's margin must stay inside the shell: a
  // margin that escapes makes the document taller than the window, and WebKitGTK then shows and
  // fades its overlay scrollbar after every load, which costs a core for seconds.
  const shells = [
    { name: 'grid shell', html: PORTAL_HTML },
    {
      name: 'flex shell',
      html: PORTAL_HTML
        .replace(/\.shell \{ display: grid;[^}]*\}/, '.shell { display: flex; min-height: 100vh; }')
        .replace(/(\.card \{[^}]*)margin-bottom: 16px;/, '$1margin: 12px 0;'),
    },
  ];
  for (const shell of shells) {
    for (const width of [1320, 800]) {
      test(`${shell.name} at ${width}x840: the document is exactly as high as the window`, async () => {
        const portal = await openFrame(browser, { width, height: 840, html: shell.html });
        await paintAndRead(portal.page);
        const m = await portal.page.evaluate(() => ({
          classes: document.documentElement.className,
          scroll: document.documentElement.scrollHeight,
          viewport: innerHeight,
          lastCardMargin: getComputedStyle(document.querySelector('.card:last-child')).marginBottom,
        }));
        assert.match(m.classes, /knb-nmb/);
        assert.notEqual(m.lastCardMargin, '0px', 'the fixture keeps the portal\'s card margins');
        assert.equal(m.scroll, m.viewport);
        await portal.close();
      });
    }
  }
});
