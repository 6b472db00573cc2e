// The settings sheet and the welcome screen in real Chromium: the sheet's two forms, its rows and
// their actions, the support-chat routing, the sign-out confirmation, the welcome screen's
// conditions and its seen mark across reloads, and the mascot's timer under the test's clock.
// Screenshots of each surface go to artifacts/page/ for a person to look at.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { REPO_DIR, startBrowser } from './harness.mjs';
import { PORTAL_HTML, openFrame, reload } from './fixtures/appchrome/frame.mjs';
import { IMAGE_ROUTES, clickAt, openClocked, press, settled, sleep, surfaces, until } from './fixtures/appchrome/surfaces.mjs';

const ARTIFACTS = join(REPO_DIR, 'artifacts', 'page');

let browser;
before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  browser = await startBrowser();
});
after(async () => { await browser?.close(); });

async function shot(page, name) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: join(ARTIFACTS, `appchrome-${name}.png`) });
}

const nmbActions = async (portal) =>
  (await portal.calls()).filter((c) => c.cmd === 'nmb_action').map((c) => c.args.action);

// The rows of the open sheet: [action, label, subtitle] by section.
async function sheetRows(page) {
  return page.evaluate(() => {
    const sheet = window.__testFrames[0].root.querySelector('.sheet');
    return {
      header: sheet.querySelector('.hd').textContent,
      grab: sheet.querySelector('.grab') !== null,
      sections: [...sheet.querySelectorAll('.sec')].map((h) => h.textContent),
      rows: [...sheet.querySelectorAll('.row')].map((r) =>
        [r.dataset.act, r.querySelector('.lbl').textContent, r.querySelector('.sub')?.textContent ?? '']),
    };
  });
}

async function sheetBox(page) {
  await settled(page);
  return page.evaluate(() => {
    const r = window.__testFrames[0].root.querySelector('.sheet').getBoundingClientRect();
    return { x: Math.round(r.x), y: Math.round(r.y), w: Math.round(r.width), h: Math.round(r.height), vw: innerWidth, vh: innerHeight };
  });
}

describe('settings sheet', () => {
  test('992 px: the side sheet beside the rail, opened by the rail item', async () => {
    const portal = await openFrame(browser, { width: 992 });
    await press(portal.page, '[data-go="settings"]');
    const s = await surfaces(portal.page);
    assert.equal(s.sheet, 'sheet side');
    assert.equal(s.scrims, 1);
    const box = await sheetBox(portal.page);
    assert.equal(box.x, 84);
    assert.equal(box.w, 350);
    assert.equal(box.y + box.h, box.vh - 12);
    const rows = await sheetRows(portal.page);
    assert.equal(rows.grab, false);
    assert.match(rows.header, /^KELU Nimbov\d+\.\d+\.\d+.* · Windows$/);
    assert.deepEqual(rows.sections, ['Account', 'Support', 'App']);
    assert.deepEqual(rows.rows, [
      ['account', 'Account', ''], ['billing', 'Billing & invoices', ''], ['devices', 'Linked apps & devices', ''],
      ['supchat', 'Support chat', 'Instant AI answers · talk to staff · Zalo'], ['support', 'Support tickets', ''],
      ['supmail', 'Support email', rows.rows[5][2]],
      ['theme', 'Dark appearance', ''], ['reload', 'Reload', ''], ['update', 'Check for updates', ''],
      ['logout', 'Sign out & wipe this device', ''],
    ]);
    assert.match(rows.rows[5][2], /^[^@\s]+@[^@\s]+$/, 'the support address');
    await shot(portal.page, 'sheet-wide');
    await portal.close();
  });

  test('991 px: the bottom sheet with its grab handle, opened by __knbSettings, in Vietnamese', async () => {
    const portal = await openFrame(browser, {
      width: 991, html: PORTAL_HTML.replace('<html lang="en"', '<html lang="vi"'),
    });
    await portal.page.evaluate(() => window.__knbSettings('ignored'));
    const box = await sheetBox(portal.page);
    assert.equal((await surfaces(portal.page)).sheet, 'sheet bottom');
    assert.deepEqual([box.x, box.w, box.y + box.h], [0, box.vw, box.vh]);
    assert.ok(box.h <= Math.ceil(box.vh * 0.86));
    const rows = await sheetRows(portal.page);
    assert.equal(rows.grab, true);
    assert.deepEqual(rows.sections, ['Tài khoản', 'Hỗ trợ', 'Ứng dụng']);
    assert.deepEqual(rows.rows.map((r) => r[1]), [
      'Tài khoản', 'Thanh toán & hoá đơn', 'Thiết bị & ứng dụng đã liên kết', 'Chat hỗ trợ', 'Ticket hỗ trợ',
      'Email hỗ trợ', 'Giao diện tối', 'Tải lại', 'Kiểm tra cập nhật', 'Đăng xuất & xoá dữ liệu máy này',
    ]);
    assert.equal(rows.rows[3][2], 'AI trả lời ngay · gặp nhân viên · Zalo');
    await shot(portal.page, 'sheet-bottom');
    await portal.close();
  });

  test('opening again while open gives one fresh sheet; scrim and Escape close it', async () => {
    const portal = await openFrame(browser);
    await portal.page.evaluate(() => { window.__knbSettings(); window.__knbSettings(); });
    assert.deepEqual(await surfaces(portal.page).then((s) => [s.sheet, s.scrims]), ['sheet side', 1]);
    await portal.page.keyboard.press('Escape');
    assert.deepEqual(await surfaces(portal.page).then((s) => [s.sheet, s.scrims]), [null, 0]);
    await portal.page.evaluate(() => window.__knbSettings());
    await clickAt(portal.page, 1200, 400);
    assert.deepEqual(await surfaces(portal.page).then((s) => [s.sheet, s.scrims]), [null, 0]);
    await portal.close();
  });

  // Rows that move the portal in place, and the native actions.
  const rowCases = [
    { act: 'account', path: '/account' },
    { act: 'billing', path: '/billing' },
    { act: 'devices', path: '/api-keys' },
    { act: 'support', path: '/tickets' },
    { act: 'supmail', action: 'mail_support' },
    { act: 'update', action: 'check_update' },
  ];
  for (const c of rowCases) {
    test(`row ${c.act}: ${c.path ?? `nmb_action ${c.action}`}, and the sheet closes`, async () => {
      const portal = await openFrame(browser);
      await portal.page.evaluate(() => window.__knbSettings());
      await press(portal.page, `.row[data-act="${c.act}"]`);
      assert.equal((await surfaces(portal.page)).sheet, null);
      if (c.path) {
        assert.equal(await portal.page.evaluate(() => location.pathname + location.search), c.path);
        assert.equal(await portal.page.evaluate(() => window.__testPopstates), 1);
      }
      assert.deepEqual(await nmbActions(portal), c.action ? [c.action] : []);
      await portal.close();
    });
  }

  test('a click between rows does nothing', async () => {
    const portal = await openFrame(browser);
    await portal.page.evaluate(() => window.__knbSettings());
    await press(portal.page, '.sec');
    assert.equal((await surfaces(portal.page)).sheet, 'sheet side');
    assert.deepEqual(await nmbActions(portal), []);
    await portal.close();
  });

  // The theme row follows the portal's theme, stores the other one and reloads.
  for (const [theme, label, stored] of [['dark', 'Light appearance', 'light'], ['light', 'Dark appearance', 'dark']]) {
    test(`theme row in the ${theme} theme reads "${label}" and stores "${stored}"`, async () => {
      const portal = await openFrame(browser, {
        html: PORTAL_HTML.replace('data-theme="light"', `data-theme="${theme}"`),
      });
      await portal.page.evaluate(() => { window.__testBeforeReload = true; window.__knbSettings(); });
      const rows = await sheetRows(portal.page);
      assert.equal(rows.rows.find((r) => r[0] === 'theme')[1], label);
      if (theme === 'dark') await shot(portal.page, 'sheet-dark');
      const reloaded = portal.page.waitForEvent('load');
      await press(portal.page, '.row[data-act="theme"]');
      await reloaded;
      assert.equal(await portal.page.evaluate(() => window.__testBeforeReload), undefined, 'the page was reloaded');
      assert.equal(await portal.page.evaluate(() => localStorage.getItem('kelu_theme')), stored);
      await portal.close();
    });
  }

  test('reload row reloads the page', async () => {
    const portal = await openFrame(browser);
    await portal.page.evaluate(() => { window.__testBeforeReload = true; window.__knbSettings(); });
    const reloaded = portal.page.waitForEvent('load');
    await press(portal.page, '.row[data-act="reload"]');
    await reloaded;
    assert.equal(await portal.page.evaluate(() => window.__testBeforeReload), undefined);
    await portal.close();
  });

  // Support chat: the portal's button, else the input of its bar, else the tickets page.
  const supportCases = [
    { name: 'the button', html: PORTAL_HTML, expect: 'button' },
    { name: 'the bar input', html: PORTAL_HTML.replace('<button class="scw-btn" type="button">?</button>', ''), expect: 'input' },
    { name: 'the bar input when the button is gone', html: PORTAL_HTML.replace('class="scw-btn"', 'class="scw-btn gone"'), expect: 'input' },
    { name: 'the tickets page', html: PORTAL_HTML.replace(/<button class="scw-btn"[^]*?<\/div>\n/, ''), expect: '/tickets' },
  ];
  for (const c of supportCases) {
    test(`support chat row: ${c.name}`, async () => {
      const portal = await openFrame(browser, { html: c.html });
      await portal.page.evaluate(() => {
        window.__chat = [];
        document.querySelector('.scw-btn')?.addEventListener('click', () => window.__chat.push('button'));
        document.querySelector('.scw-pill .pt')?.addEventListener('click', () =>
          window.__chat.push(document.activeElement === document.querySelector('.scw-pill .pt') ? 'input' : 'unfocused'));
        window.__knbSettings();
      });
      await press(portal.page, '.row[data-act="supchat"]');
      const seen = await portal.page.evaluate(() => ({ chat: window.__chat, path: location.pathname }));
      if (c.expect.startsWith('/')) assert.deepEqual(seen, { chat: [], path: c.expect });
      else assert.deepEqual(seen, { chat: [c.expect], path: '/nimbo' });
      assert.equal((await surfaces(portal.page)).sheet, null);
      await portal.close();
    });
  }
});

describe('sign-out confirmation', () => {
  async function confirm(portal) {
    await portal.page.evaluate(() => window.__knbSettings());
    await press(portal.page, '.row[data-act="logout"]');
    const s = await surfaces(portal.page);
    assert.equal(s.sheet, null);
    assert.equal(s.confirm, 'Sign out of KELU Nimbo and remove sign-in data from this device?');
  }

  test('the sign-out button sends logout_wipe once; Escape does not close the question', async () => {
    const portal = await openFrame(browser);
    await confirm(portal);
    await portal.page.keyboard.press('Escape');
    assert.notEqual((await surfaces(portal.page)).confirm, null);
    const buttons = await portal.page.evaluate(() => [...window.__testFrames[0].root
      .querySelectorAll('[role="alertdialog"] button')].map((b) => [b.textContent, getComputedStyle(b).backgroundColor]));
    assert.deepEqual(buttons.map((b) => b[0]), ['Cancel', 'Sign out']);
    assert.equal(buttons[1][1], 'rgb(220, 38, 38)');
    await shot(portal.page, 'confirm-logout');
    await press(portal.page, '[data-act="ok"]');
    await portal.page.mouse.click(640, 400); // a second click lands on the page, not on a dialog
    assert.deepEqual(await nmbActions(portal), ['logout_wipe']);
    assert.deepEqual(await surfaces(portal.page).then((s) => [s.confirm, s.scrims]), [null, 0]);
    await portal.close();
  });

  for (const [name, how] of [['cancel', '[data-act="cancel"]'], ['a click outside', null]]) {
    test(`${name} sends nothing`, async () => {
      const portal = await openFrame(browser);
      await confirm(portal);
      if (how) await press(portal.page, how);
      else await clickAt(portal.page, 10, 10);
      assert.deepEqual(await surfaces(portal.page).then((s) => [s.confirm, s.scrims]), [null, 0]);
      assert.deepEqual(await nmbActions(portal), []);
      await portal.close();
    });
  }

  test("a page script cannot press the frame's buttons with a synthetic click", async () => {
    const portal = await openFrame(browser);
    await confirm(portal);
    await portal.page.evaluate(() => window.__testFrames[0].root.querySelector('[data-act="ok"]').click());
    assert.deepEqual(await nmbActions(portal), []);
    assert.notEqual((await surfaces(portal.page)).confirm, null);
    await portal.close();
  });
});

describe('welcome screen', () => {
  const welcomeShown = async (page) => (await surfaces(page)).welcome;
  const seenMark = (page) => page.evaluate(() => sessionStorage.getItem('knb_welcomed'));

  test('on /login without a token it shows, above the banner; elsewhere or with a token it does not', async () => {
    const portal = await openClocked(browser, { width: 1280 });
    assert.equal(await welcomeShown(portal.page), true);
    const texts = await portal.page.evaluate(() => {
      const wel = window.__testFrames[0].root.querySelector('.wel');
      return {
        title: wel.querySelector('h1').textContent, sub: wel.querySelector('.sub').textContent,
        buttons: [...wel.querySelectorAll('button')].map((b) => `${b.dataset.w}:${b.textContent}`),
        have: wel.querySelector('.have').firstChild.textContent,
        images: [...wel.querySelectorAll('img')].map((i) => new URL(i.src).pathname),
        layers: [getComputedStyle(wel).zIndex, getComputedStyle(window.__testFrames[0].root.querySelector('.lk')).zIndex],
      };
    });
    assert.deepEqual(texts, {
      title: 'KELU Nimbo', sub: 'Servers + AI agents in your pocket',
      buttons: ['start:Get started', 'login:Sign in', 'link:Link with a code'],
      have: 'Already have an account? ',
      images: ['/brand/lockup-compact-dark.svg', '/nmb-brands/fox/wave.webp', '/nmb-brands/fox/wave_e.webp',
        '/nmb-brands/fox/thumbs.webp', '/nmb-brands/fox/thumbs_e.webp'],
      layers: ['2147480001', '2147480000'],
    });
    await portal.page.evaluate(() => Promise.all([...window.__testFrames[0].root.querySelectorAll('img')].map((i) => i.decode())));
    await shot(portal.page, 'welcome-wide');
    await portal.page.setViewportSize({ width: 420, height: 860 });
    await shot(portal.page, 'welcome-narrow');
    for (const [path, shown] of [['/register', false], ['/login/x', true]]) {
      await portal.page.evaluate((p) => history.replaceState(null, '', p), path);
      await portal.advance(700);
      assert.equal(await welcomeShown(portal.page), shown, path);
    }
    await portal.close();
  });

  test('a token stored while it shows closes it at the next paint without the seen mark', async () => {
    const portal = await openClocked(browser);
    await portal.page.evaluate(() => localStorage.setItem('kelu_pt', 'pt_x'));
    await portal.advance(700);
    assert.equal(await welcomeShown(portal.page), false);
    assert.equal(await seenMark(portal.page), null);
    await portal.page.evaluate(() => localStorage.removeItem('kelu_pt'));
    await portal.advance(700);
    assert.equal(await welcomeShown(portal.page), true, 'it comes back without a token');
    await portal.close();
  });

  // Each button marks the screen as seen for the session, reloads included.
  const ways = [
    { w: 'login', path: '/login', dialog: false },
    { w: 'start', path: '/register?back=%2Fnimbo', dialog: false },
    { w: 'link', path: '/login', dialog: true },
  ];
  for (const c of ways) {
    test(`"${c.w}" closes it for the session and leads to ${c.path}${c.dialog ? ' with the sign-in dialog' : ''}`, async () => {
      const portal = await openFrame(browser, { path: '/login', storage: {}, routes: {
        ...IMAGE_ROUTES, '/v1/link/device/start': { json: { user_code: 'ABCD-1234', device_code: 'd' } },
      } });
      await press(portal.page, `.wel [data-w="${c.w}"]`);
      assert.equal(await welcomeShown(portal.page), false);
      assert.equal(await seenMark(portal.page), '1');
      assert.equal(await portal.page.evaluate(() => location.pathname + location.search), c.path);
      if (c.dialog) {
        await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
        assert.deepEqual((await portal.calls()).filter((x) => x.cmd === 'nmb_open_link'), []);
      }
      await reload(portal.page, '/login');
      await sleep(100);
      assert.equal(await welcomeShown(portal.page), false, 'not back after a reload');
      await portal.close();
    });
  }

  test('the fox blinks every 3.5 s for 160 ms and changes pose every 7 s; the timer stops with the screen', async () => {
    const portal = await openClocked(browser);
    const fox = () => portal.page.evaluate(() => {
      const box = window.__testFrames[0].root.querySelector('.fox');
      if (!box) return null;
      const shown = [...box.querySelectorAll('img')].filter((i) => getComputedStyle(i).opacity === '1')
        .map((i) => new URL(i.src).pathname.split('/').pop());
      return { pose: box.dataset.pose, blink: box.classList.contains('blink'), eyes: shown.filter((n) => n.includes('_e')) };
    });
    // The clock jumped when the test took it over; a screen opened now starts its ticks now.
    await portal.page.evaluate(() => {
      localStorage.setItem('kelu_pt', 'pt_x');
      window.dispatchEvent(new Event('resize'));
      localStorage.removeItem('kelu_pt');
      window.dispatchEvent(new Event('resize'));
    });
    assert.deepEqual(await fox(), { pose: 'wave', blink: false, eyes: [] });
    await portal.advance(1750);
    assert.deepEqual(await fox(), { pose: 'wave', blink: false, eyes: [] }, 'tick 1');
    await portal.advance(1750);
    assert.deepEqual(await fox(), { pose: 'wave', blink: true, eyes: ['wave_e.webp'] }, 'tick 2 blinks at once');
    await portal.advance(160);
    assert.equal((await fox()).blink, false, 'for 160 ms');
    await portal.advance(1750 * 2 - 160);
    assert.deepEqual(await fox(), { pose: 'thumbs', blink: true, eyes: ['thumbs_e.webp'] }, 'tick 4 changes pose and blinks');
    await portal.advance(1750 * 4);
    assert.equal((await fox()).pose, 'wave');
    await portal.page.evaluate(() => {
      window.__testClears = 0;
      const clear = window.clearInterval;
      window.clearInterval = (id) => { window.__testClears += 1; return clear(id); };
      localStorage.setItem('kelu_pt', 'pt_x');
    });
    await portal.advance(700);
    assert.equal(await fox(), null);
    assert.equal(await portal.page.evaluate(() => window.__testClears), 1, 'the mascot timer was stopped');
    await portal.close();
  });

  test('with reduced motion the fox stands still, waving: no blink, no bobbing', async () => {
    const portal = await openClocked(browser, { prepare: (p) => p.page.emulateMedia({ reducedMotion: 'reduce' }) });
    const still = () => portal.page.evaluate(() => {
      const box = window.__testFrames[0].root.querySelector('.fox');
      return { pose: box.dataset.pose, blink: box.classList.contains('blink'), animation: getComputedStyle(box).animationName };
    });
    for (let i = 0; i < 4; i += 1) {
      await portal.advance(1750);
      assert.deepEqual(await still(), { pose: 'wave', blink: false, animation: 'none' });
    }
    await portal.close();
  });

  test('without reduced motion the box bobs', async () => {
    const portal = await openClocked(browser);
    const animation = await portal.page.evaluate(() =>
      getComputedStyle(window.__testFrames[0].root.querySelector('.fox')).animationName);
    assert.equal(animation, 'knb-bob');
    await portal.close();
  });
});
