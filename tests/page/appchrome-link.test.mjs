// Device-code sign-in in real Chromium, with the page's clock in the test's hands: the banner,
// the interception of the portal's Google and Apple buttons, every row of the dialog's state
// table, the polling interval and lifetime, late replies of closed runs, and the QR box.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, test } from 'node:test';
import { BUILD_DIR, REPO_DIR, portalUrl, startBrowser } from './harness.mjs';
import { PORTAL_HTML } from './fixtures/appchrome/frame.mjs';
import { clickAt, openClocked, press, sleep, surfaces, until, untilHere } from './fixtures/appchrome/surfaces.mjs';

const ARTIFACTS = join(REPO_DIR, 'artifacts', 'page');
const START = portalUrl('/v1/link/device/start');
const TOKEN_URL = portalUrl('/v1/link/device/token');
const QR = '<svg xmlns="http://www.w3.org/2000/svg" version="1.1" width="168" height="168" viewBox="0 0 168 168" ' +
  'shape-rendering="crispEdges"><rect x="0" y="0" width="168" height="168" fill="#ffffff"/>' +
  '<path fill="#0f172a" d="M0 0h56v56H0V0M112 0h56v56H112V0M0 112h56v56H0V112M72 72h24v24H72V72"/></svg>';
const EN = { linkTitle: 'Link with a code', waiting: 'Waiting for your approval…', expired: 'This code has expired.' };

let browser;
before(async () => {
  mkdirSync(ARTIFACTS, { recursive: true });
  browser = await startBrowser();
});
after(async () => { await browser?.close(); });

// The portal's sign-in page with a Google button and an Apple link whose clicks it records.
const LOGIN_HTML = PORTAL_HTML.replace('</body>', `
<div id="ext" style="position:fixed;left:20px;top:20px;display:flex;gap:12px">
  <button id="g" type="button"><span>Continue with GOOGLE</span></button>
  <a id="ap" href="#apple">Sign in with Apple</a>
  <button id="pw" type="button">Sign in with a passkey</button>
</div>
<script>
  window.__portalClicks = [];
  for (const id of ['g', 'ap', 'pw']) {
    document.getElementById(id).addEventListener('click', () => window.__portalClicks.push(id));
  }
</script>
</body>`);

// A sign-in page whose start endpoint answers `start` (a value or a function of the request) and
// whose token endpoint answers from `tokens`, one reply (or function of the request) per poll,
// the last one repeating.
async function signInPage({ start = { json: { user_code: 'ABCD-1234', device_code: 'dev-1', interval: 5, expires_in: 600 } },
  tokens = [{ status: 400, json: { error: 'authorization_pending' } }], qr = QR, qrReject = false, ...rest } = {}) {
  const queue = [...tokens];
  const portal = await openClocked(browser, {
    // The welcome screen was dismissed in this session: the sign-in page and its banner are in view.
    prepare: (p) => p.context.addInitScript(() => sessionStorage.setItem('knb_welcomed', '1')),
    html: LOGIN_HTML,
    routes: {
      '/v1/link/device/start': start,
      '/v1/link/device/token': (request) => {
        const reply = queue.length > 1 ? queue.shift() : queue[0];
        return typeof reply === 'function' ? reply(request) : reply;
      },
      '/nimbo': '<!doctype html><title>nimbo</title><p>nimbo</p>',
    },
    ipc: { replies: { nmb_qr: qr }, reject: qrReject ? ['nmb_qr'] : [] },
    ...rest,
  });
  portal.tokenPolls = () => portal.requests.filter((r) => r.url === TOKEN_URL).length;
  portal.starts = () => portal.requests.filter((r) => r.url === START);
  return portal;
}

// Opens the dialog from the banner and waits for the code of the run to show.
async function openByBanner(portal) {
  await press(portal.page, '.lk .btn');
  await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'), undefined, 'the waiting view');
  await sleep(60); // the QR reply
}

const dialogOf = async (portal) => (await surfaces(portal.page)).dialog;
const openLinkCalls = async (portal) => (await portal.calls()).filter((c) => c.cmd === 'nmb_open_link');

async function shot(page, name) {
  await page.screenshot({ path: join(ARTIFACTS, `appchrome-link-${name}.png`) });
}

describe('banner', () => {
  test('on /login without a token: the banner, in the language of the page', async () => {
    const portal = await signInPage();
    const s = await surfaces(portal.page);
    assert.equal(s.banner, 'Use Google, Apple, a passkey, or already signed in on a browser / phone?');
    await portal.page.evaluate(() => { document.documentElement.lang = 'vi'; });
    await portal.advance(700);
    assert.equal((await surfaces(portal.page)).banner,
      'Đăng nhập bằng Google, Apple, passkey hoặc đã đăng nhập sẵn trên trình duyệt / điện thoại?');
    await portal.close();
  });

  test('goes when a token is stored or the page leaves /login, and comes back', async () => {
    const portal = await signInPage();
    const banner = async () => (await surfaces(portal.page)).banner !== null;
    assert.equal(await banner(), true);
    await portal.page.evaluate(() => localStorage.setItem('kelu_pt', 'pt_x'));
    await portal.advance(700);
    assert.equal(await banner(), false);
    await portal.page.evaluate(() => localStorage.removeItem('kelu_pt'));
    await portal.advance(700);
    assert.equal(await banner(), true);
    for (const [path, shown] of [['/loginx', false], ['/login/step', true], ['/register', false], ['/login', true]]) {
      await portal.page.evaluate((p) => history.replaceState(null, '', p), path);
      await portal.advance(700);
      assert.equal(await banner(), shown, path);
    }
    await portal.close();
  });
});

describe('the waiting view', () => {
  test('the start request, the code, the QR picture, and the browser only when asked', async () => {
    const portal = await signInPage();
    await openByBanner(portal);
    const start = portal.starts()[0];
    assert.equal(start.method, 'POST');
    const body = JSON.parse(start.postData);
    assert.deepEqual(Object.keys(body), ['client_kind', 'client_name', 'hostname', 'os', 'version', 'scopes']);
    assert.equal(body.client_kind, 'app');
    assert.equal(body.client_name, 'KELU Nimbo');
    assert.equal(body.os, 'windows');
    assert.ok(Array.isArray(body.scopes) && body.scopes.length > 0);
    const d = await dialogOf(portal);
    assert.equal(d.title, EN.linkTitle);
    assert.match(d.lead, /^Open .+\/link in a signed-in browser \(or scan the QR code with your phone\), check the code and tap Approve\.$/);
    assert.equal(d.code, 'ABCD-1234');
    // The box holds the picture rebuilt from the reply, element by element.
    assert.equal(d.qr, '<svg version="1.1" width="168" height="168" viewBox="0 0 168 168" shape-rendering="crispEdges">' +
      '<rect x="0" y="0" width="168" height="168" fill="#ffffff"></rect>' +
      '<path fill="#0f172a" d="M0 0h56v56H0V0M112 0h56v56H112V0M0 112h56v56H0V112M72 72h24v24H72V72"></path></svg>');
    assert.equal(d.status, EN.waiting);
    assert.equal(d.spinner, true);
    assert.deepEqual(d.buttons, ['open:Open browser to approve', 'copy:Copy code', 'close:Close']);
    const calls = await portal.calls();
    assert.deepEqual(calls.filter((c) => c.cmd === 'nmb_qr'), [{ cmd: 'nmb_qr', args: { code: 'ABCD-1234' } }]);
    assert.deepEqual(await openLinkCalls(portal), [], 'the banner does not open the browser by itself');
    await shot(portal.page, 'waiting');
    await press(portal.page, '[data-act="open"]');
    assert.deepEqual(await openLinkCalls(portal), [{ cmd: 'nmb_open_link', args: { code: 'ABCD-1234' } }]);
    await portal.close();
  });

  test('the start request carries no cookie and no Authorization header', async () => {
    let headers = null;
    const portal = await signInPage({
      storage: {},
      start: (request) => {
        headers = request.headers();
        return { json: { user_code: 'ABCD-1234', device_code: 'd' } };
      },
    });
    await portal.context.addCookies([{ name: 'sid', value: 's', url: portalUrl('/') }]);
    await openByBanner(portal);
    assert.equal(headers['content-type'], 'application/json');
    assert.equal(headers.accept, 'application/json');
    assert.equal(headers.cookie, undefined);
    assert.equal(headers.authorization, undefined);
    await portal.close();
  });

  // Replies of nmb_qr other than a picture the encoder draws remove the QR box; the rest stays.
  // Names are compared in any letter case, so an event attribute or a style in capitals is refused
  // as well, and so is a value of another shape than the encoder writes.
  const rect = (attrs) => `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 8 8"><rect x="0" y="0" ${attrs}/></svg>`;
  const qrCases = [
    { name: 'the empty text', qr: '' },
    { name: 'null', qr: null },
    { name: 'a number', qr: 42 },
    { name: 'text that is not SVG', qr: 'QR' },
    { name: 'SVG that does not parse', qr: '<svg xmlns="http://www.w3.org/2000/svg"><rect></svg>' },
    { name: 'HTML in place of SVG', qr: '<html><body><svg><rect/></svg></body></html>' },
    { name: 'an svg element outside the SVG namespace', qr: '<svg><rect x="0"/></svg>' },
    { name: 'SVG with a script', qr: '<svg xmlns="http://www.w3.org/2000/svg"><script>window.__pwn=1</script></svg>' },
    { name: 'SVG with an event attribute', qr: '<svg xmlns="http://www.w3.org/2000/svg" onload="window.__pwn=1"><rect/></svg>' },
    { name: 'an event attribute in capitals on the picture', qr: '<svg xmlns="http://www.w3.org/2000/svg" ONLOAD="window.__pwn=1"><rect/></svg>' },
    { name: 'an event attribute in mixed case on a square', qr: rect('OnFocus="window.__pwn=1"') },
    { name: 'a hover handler in capitals on a square', qr: rect('ONMOUSEOVER="window.__pwn=1"') },
    { name: 'a style that loads another address', qr: rect('style="fill:url(https://evil.example/p.svg#x)"') },
    { name: 'a style in capitals', qr: rect('STYLE="fill:red"') },
    { name: 'a fill that names another address', qr: rect('fill="url(https://evil.example/p.svg#x)"') },
    { name: 'a link', qr: rect('href="https://evil.example/"') },
    { name: 'an xlink link', qr: '<svg xmlns="http://www.w3.org/2000/svg" xmlns:xlink="http://www.w3.org/1999/xlink"><rect xlink:href="#a"/></svg>' },
    { name: 'path data with more than moves and lines', qr: '<svg xmlns="http://www.w3.org/2000/svg"><path d="M0 0 url(x)"/></svg>' },
    { name: 'an element the encoder never draws', qr: '<svg xmlns="http://www.w3.org/2000/svg"><image href="https://evil.example/i.png"/></svg>' },
    { name: 'a foreign object', qr: '<svg xmlns="http://www.w3.org/2000/svg"><foreignObject><p xmlns="http://www.w3.org/1999/xhtml">x</p></foreignObject></svg>' },
    { name: 'a square holding an animation', qr: '<svg xmlns="http://www.w3.org/2000/svg"><rect><set attributeName="fill" to="red"/></rect></svg>' },
    { name: 'text between the squares', qr: '<svg xmlns="http://www.w3.org/2000/svg"><rect/>text<rect/></svg>' },
    { name: 'a comment', qr: '<svg xmlns="http://www.w3.org/2000/svg"><!-- x --><rect/></svg>' },
    { name: 'a rejected command', qr: QR, qrReject: true },
  ];
  for (const c of qrCases) {
    test(`QR box removed for ${c.name}`, async () => {
      const portal = await signInPage({ qr: c.qr, qrReject: c.qrReject });
      await openByBanner(portal);
      const d = await dialogOf(portal);
      assert.equal(d.qr, null);
      assert.equal(d.code, 'ABCD-1234');
      assert.equal(d.status, EN.waiting);
      assert.equal(await portal.page.evaluate(() => window.__pwn), undefined);
      await portal.advance(5000);
      assert.equal(portal.tokenPolls(), 1, 'polling goes on');
      await portal.close();
    });
  }

  // What the encoder writes around its picture, and the letter case of the names, change nothing
  // of what is shown.
  const sameCases = [
    { name: 'the XML declaration and a line break', qr: '<?xml version="1.0" encoding="UTF-8"?>\n' + QR + '\n' },
    { name: 'leading space', qr: ' ' + QR },
    { name: 'attribute names in capitals', qr: QR.replace('viewBox', 'VIEWBOX').replace('fill="#0f172a"', 'FILL="#0f172a"') },
  ];
  for (const c of sameCases) {
    test(`the same picture after ${c.name}`, async () => {
      const portal = await signInPage({ qr: c.qr });
      await openByBanner(portal);
      const plain = await signInPage({ qr: QR });
      await openByBanner(plain);
      assert.equal((await dialogOf(portal)).qr, (await dialogOf(plain)).qr);
      await portal.close();
      await plain.close();
    });
  }

  // The real encoder's picture, rebuilt, looks exactly as the encoder drew it: the dialog's picture
  // and the encoder's markup side by side in boxes of the same size, on whole pixels.
  test("the encoder's own picture shows pixel for pixel", async () => {
    const svg = execFileSync(join(BUILD_DIR, 'tests', 'page', 'print-qr-svg'), ['link', 'ABCD-1234'], { encoding: 'utf8' });
    const portal = await signInPage({ qr: svg });
    await openByBanner(portal);
    const side = await portal.page.evaluate((text) => {
      const shown = window.__testFrames[0].root.querySelector('#knb-qr svg');
      const side = Math.round(shown.getBoundingClientRect().width);
      const place = (left, picture) => {
        const box = document.createElement('div');
        box.style.cssText = `position:fixed;left:${left}px;top:0;width:${side}px;height:${side}px;z-index:2147483647`;
        box.appendChild(picture);
        picture.style.cssText = 'display:block;width:100%;height:100%';
        document.documentElement.appendChild(box);
      };
      place(0, shown.cloneNode(true));
      const drawn = document.createElement('div');
      drawn.innerHTML = text.replace(/^<\?xml[^>]*>\s*/, '');
      place(side + 10, drawn.firstElementChild);
      return side;
    }, svg);
    assert.ok(side > 100, 'the picture is shown');
    const rebuilt = await portal.page.screenshot({ clip: { x: 0, y: 0, width: side, height: side } });
    const drawn = await portal.page.screenshot({ clip: { x: side + 10, y: 0, width: side, height: side } });
    assert.ok(rebuilt.equals(drawn), "the rebuilt picture differs from the encoder's");
    await portal.close();
  });

  test('a start reply without user_code shows an empty code and no QR box', async () => {
    const portal = await signInPage({ start: { json: { device_code: 'd' } }, qr: '' });
    await press(portal.page, '.lk .btn');
    await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
    await sleep(60);
    const d = await dialogOf(portal);
    assert.equal(d.code, '');
    assert.equal(d.qr, null);
    assert.deepEqual((await portal.calls()).filter((c) => c.cmd === 'nmb_qr'), [{ cmd: 'nmb_qr', args: { code: '' } }]);
    await portal.close();
  });

  test('copy writes the code to the clipboard and says so', async () => {
    const portal = await signInPage();
    await portal.context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: portalUrl('/').replace(/\/$/, '') });
    await openByBanner(portal);
    await press(portal.page, '[data-act="copy"]');
    await until(portal.page, () => window.__testFrames[0].root.querySelector('[data-act="copy"]').textContent === 'Copied');
    assert.equal(await portal.page.evaluate(() => navigator.clipboard.readText()), 'ABCD-1234');
    await portal.close();
  });
});

describe('polling', () => {
  // Polls are counted at whole seconds after the start reply; `at` lists the second of each poll.
  const intervalCases = [
    { name: 'no interval polls every 5 s', start: {}, at: [5, 10, 15] },
    { name: 'interval 3 polls every 5 s', start: { interval: 3 }, at: [5, 10, 15] },
    { name: 'interval 0 polls every 5 s', start: { interval: 0 }, at: [5, 10] },
    { name: 'interval "8" (not a number) polls every 5 s', start: { interval: '8' }, at: [5, 10] },
    { name: 'interval 8 polls every 8 s', start: { interval: 8 }, at: [8, 16, 24] },
    { name: 'two slow_down replies raise 5 s to 15 s', start: {},
      tokens: [{ status: 400, json: { error: 'slow_down' } }, { status: 400, json: { error: { code: 'slow_down' } } },
        { status: 400, json: { error: 'authorization_pending' } }], at: [5, 15, 30, 45] },
    { name: 'a network failure then slow_down do the same', start: {},
      tokens: ['abort', { status: 400, json: { error: 'slow_down' } }, { status: 400, json: { error: 'authorization_pending' } }],
      at: [5, 15, 30, 45] },
    { name: 'an unreadable body counts as a failed poll', start: {},
      tokens: [{ status: 200, contentType: 'application/json', body: '{nope' }, { status: 400, json: {} }], at: [5, 15, 25] },
  ];
  for (const c of intervalCases) {
    test(c.name, async () => {
      const replies = (c.tokens ?? [{ status: 400, json: { error: 'authorization_pending' } }]);
      const portal = await signInPage({
        start: { json: { user_code: 'ABCD-1234', device_code: 'dev-1', ...c.start } },
        tokens: replies.map((r) => (r === 'abort' ? { abort: true } : r)),
      });
      await openByBanner(portal);
      let now = 0;
      for (const [i, second] of c.at.entries()) {
        await portal.advance((second - now) * 1000 - 1);
        assert.equal(portal.tokenPolls(), i, `no poll before ${second} s`);
        await portal.advance(1);
        await untilHere(() => portal.tokenPolls() === i + 1, `poll ${i + 1} at ${second} s`);
        now = second;
      }
      const poll = portal.requests.find((r) => r.url === TOKEN_URL);
      assert.deepEqual(JSON.parse(poll.postData),
        { device_code: 'dev-1', grant_type: 'urn:ietf:params:oauth:grant-type:device_code' });
      await portal.close();
    });
  }

  // An interval longer than the code lives, or one no timer can hold, waits out the lifetime instead
  // of overflowing the timer and polling many times a second.
  for (const interval of ['2147484', '1e400']) {
    test(`interval ${interval} waits out the code's 30 s`, async () => {
      const portal = await signInPage({ start: { status: 200, contentType: 'application/json',
        body: `{"user_code":"ABCD-1234","device_code":"dev-1","interval":${interval},"expires_in":30}` } });
      await openByBanner(portal);
      await portal.advance(29999);
      assert.equal(portal.tokenPolls(), 0, 'no poll before the lifetime');
      await portal.advance(1);
      await untilHere(() => portal.tokenPolls() === 1, 'the poll at 30 s');
      await portal.advance(30000);
      assert.equal(portal.tokenPolls(), 1);
      assert.equal((await dialogOf(portal)).lead, EN.expired);
      await portal.close();
    });
  }

  // Without expires_in, or with 0, the code lives 600 s from the start reply: a poll at 600 s is
  // still sent, the one due at 605 s ends in Expired.
  for (const start of [{}, { expires_in: 0 }, { expires_in: -5 }]) {
    test(`lifetime 600 s with ${JSON.stringify(start)}`, async () => {
      const portal = await signInPage({ start: { json: { user_code: 'ABCD-1234', device_code: 'd', ...start } } });
      await openByBanner(portal);
      await portal.advance(5000);
      // One jump: the poll due at 10 s runs once, at 595 s.
      await portal.jump(590000);
      assert.equal(portal.tokenPolls(), 2);
      await portal.advance(5000);
      assert.equal(portal.tokenPolls(), 3, 'the poll at 600 s is still sent');
      assert.equal((await dialogOf(portal)).status, EN.waiting);
      await portal.advance(5000);
      assert.equal(portal.tokenPolls(), 3);
      assert.equal((await dialogOf(portal)).lead, EN.expired);
      await portal.close();
    });
  }

  test('a short lifetime ends in Expired with retry and close', async () => {
    const portal = await signInPage({ start: { json: { user_code: 'ABCD-1234', device_code: 'd', expires_in: 12 } } });
    await openByBanner(portal);
    await portal.advance(5000);
    await portal.advance(5000);
    await portal.advance(5000);
    assert.equal(portal.tokenPolls(), 2);
    const d = await dialogOf(portal);
    assert.equal(d.lead, EN.expired);
    assert.deepEqual(d.buttons, ['retry:New code', 'close:Close']);
    await shot(portal.page, 'expired');
    await portal.advance(60000);
    assert.equal(portal.tokenPolls(), 2, 'no poll after the end');
    await portal.close();
  });

  // Replies that end the run, and replies that do not sign in.
  const endCases = [
    { name: 'expired_token shows Expired', reply: { status: 400, json: { error: 'expired_token' } }, lead: 'This code has expired.' },
    { name: 'access_denied shows Denied', reply: { status: 400, json: { error: 'access_denied' } }, lead: 'The link request was denied.', shot: 'denied' },
    { name: 'an error object with code access_denied shows Denied', reply: { status: 403, json: { error: { code: 'access_denied' } } }, lead: 'The link request was denied.' },
  ];
  for (const c of endCases) {
    test(c.name, async () => {
      const portal = await signInPage({ tokens: [c.reply] });
      await openByBanner(portal);
      await portal.advance(5000);
      const d = await dialogOf(portal);
      assert.equal(d.lead, c.lead);
      assert.deepEqual(d.buttons, ['retry:New code', 'close:Close']);
      if (c.shot) await shot(portal.page, c.shot);
      await portal.advance(30000);
      assert.equal(portal.tokenPolls(), 1);
      await portal.close();
    });
  }

  const refusedTokens = [
    { name: 'a token without the prefix', reply: { json: { access_token: 'xx_abc' } } },
    { name: 'a prefixed token with an error status', reply: { status: 400, json: { access_token: 'pt_abc' } } },
    { name: 'a token that is not text', reply: { json: { access_token: 42, token: ['pt_x'] } } },
  ];
  for (const c of refusedTokens) {
    test(`${c.name} does not sign in: polling goes on until Expired`, async () => {
      const portal = await signInPage({
        start: { json: { user_code: 'ABCD-1234', device_code: 'd', expires_in: 12 } }, tokens: [c.reply],
      });
      await openByBanner(portal);
      for (let i = 0; i < 3; i += 1) await portal.advance(5000);
      assert.equal(portal.tokenPolls(), 2);
      assert.equal((await dialogOf(portal)).lead, EN.expired);
      assert.equal(await portal.page.evaluate(() => localStorage.getItem('kelu_pt')), null);
      await portal.close();
    });
  }

  for (const member of ['access_token', 'token']) {
    test(`Done (${member}): token stored, /nimbo 500 ms later in place of /login`, async () => {
      const portal = await signInPage({ tokens: [{ status: 400, json: { error: 'authorization_pending' } },
        { json: { [member]: 'pt_signed_in', ...(member === 'token' ? { access_token: '' } : {}) } }] });
      await openByBanner(portal);
      const historyBefore = await portal.page.evaluate(() => history.length);
      await portal.advance(5000);
      await portal.advance(5000);
      const d = await dialogOf(portal);
      assert.equal(d.status, 'Linked — opening Nimbo…');
      assert.equal(d.spinner, false);
      assert.equal(await portal.page.evaluate(() => localStorage.getItem('kelu_pt')), 'pt_signed_in');
      if (member === 'access_token') await shot(portal.page, 'done');
      await portal.page.clock.runFor(499);
      await sleep(100);
      assert.equal(new URL(portal.page.url()).pathname, '/login');
      const loaded = portal.page.waitForURL(portalUrl('/nimbo'));
      await portal.page.clock.runFor(1);
      await loaded;
      assert.equal(await portal.page.evaluate(() => history.length), historyBefore, 'the /login entry was replaced');
      assert.equal(await portal.page.evaluate(() => localStorage.getItem('kelu_pt')), 'pt_signed_in');
      await portal.close();
    });
  }

  test('closing in the 500 ms after Done does not stop the move', async () => {
    const portal = await signInPage({ tokens: [{ json: { access_token: 'pt_x' } }] });
    await openByBanner(portal);
    await portal.advance(5000);
    await press(portal.page, '[data-act="close"]');
    assert.equal((await surfaces(portal.page)).dialog, null);
    const loaded = portal.page.waitForURL(portalUrl('/nimbo'));
    await portal.page.clock.runFor(500);
    await loaded;
    await portal.close();
  });
});

describe('runs', () => {
  // A start endpoint that holds each reply until the test releases it.
  function heldStart() {
    const held = [];
    let n = 0;
    return {
      route: () => new Promise((resolve) => {
        n += 1;
        held.push(() => resolve({ json: { user_code: `CODE-000${n}`, device_code: `dev-${n}`, interval: 5 } }));
      }),
      release: () => held.shift()(),
      count: () => held.length,
    };
  }

  test('closing while the start request is in flight: the late reply changes nothing', async () => {
    const start = heldStart();
    const portal = await signInPage({ start: start.route });
    await press(portal.page, '.lk .btn');
    await untilHere(() => start.count() === 1, 'the start request');
    const d = await dialogOf(portal);
    assert.equal(d.title, EN.linkTitle);
    assert.equal(d.spinner, true);
    assert.deepEqual(d.buttons, []);
    await shot(portal.page, 'starting');
    await clickAt(portal.page, 8, 8); // the scrim
    assert.equal((await surfaces(portal.page)).dialog, null);
    start.release();
    await sleep(150);
    await portal.advance(20000);
    const s = await surfaces(portal.page);
    assert.equal(s.dialog, null);
    assert.equal(s.scrims, 0);
    assert.equal(portal.tokenPolls(), 0);
    assert.deepEqual((await portal.calls()).filter((c) => c.cmd === 'nmb_qr'), []);
    // Reopening starts a fresh run with a new code.
    await press(portal.page, '.lk .btn');
    await untilHere(() => start.count() === 1, 'the second start request');
    start.release();
    await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
    assert.equal((await dialogOf(portal)).code, 'CODE-0002');
    await portal.close();
  });

  test('closing while a token request is in flight: no further poll', async () => {
    let releaseToken = null;
    const portal = await signInPage({
      tokens: [() => new Promise((resolve) => { releaseToken = () => resolve({ json: { access_token: 'pt_late' } }); })],
    });
    await openByBanner(portal);
    await portal.advance(5000);
    await untilHere(() => releaseToken !== null, 'the token request');
    await press(portal.page, '[data-act="close"]');
    releaseToken();
    await sleep(150);
    await portal.advance(60000);
    assert.equal(portal.tokenPolls(), 1);
    assert.equal(await portal.page.evaluate(() => localStorage.getItem('kelu_pt')), null, 'a late token is dropped');
    assert.equal(new URL(portal.page.url()).pathname, '/login');
    await portal.close();
  });

  test('a failed start shows Failed; retry starts a new run in the same dialog', async () => {
    const replies = [{ status: 500, json: { error: 'down' } }, { status: 200, contentType: 'application/json', body: 'nope' },
      { abort: true }, { json: { user_code: 'WXYZ-9876', device_code: 'd' } }];
    const portal = await signInPage({ start: () => replies.shift() });
    await press(portal.page, '.lk .btn');
    for (let i = 0; i < 3; i += 1) {
      await until(portal.page, () => window.__testFrames[0].root.querySelector('[data-act="retry"]'));
      const d = await dialogOf(portal);
      assert.equal(d.lead, 'Could not create a link code — check your connection and try again.');
      assert.deepEqual(d.buttons, ['retry:New code', 'close:Close']);
      if (i === 0) await shot(portal.page, 'failed');
      await press(portal.page, '[data-act="retry"]');
    }
    await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
    assert.equal((await dialogOf(portal)).code, 'WXYZ-9876');
    assert.equal((await surfaces(portal.page)).scrims, 1, 'one dialog all along');
    assert.equal(portal.starts().length, 4);
    await portal.close();
  });

  test('Escape does not close the dialog; the close button does', async () => {
    const portal = await signInPage();
    await openByBanner(portal);
    await portal.page.keyboard.press('Escape');
    assert.notEqual((await surfaces(portal.page)).dialog, null);
    await press(portal.page, '[data-act="close"]');
    assert.deepEqual(await surfaces(portal.page).then((s) => [s.dialog, s.scrims]), [null, 0]);
    await portal.close();
  });
});

describe("interception of the portal's Google and Apple sign-in", () => {
  const clickPortal = async (portal, id) => {
    const box = await portal.page.locator(`#${id}`).boundingBox();
    await portal.page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  };
  const portalClicks = (portal) => portal.page.evaluate(() => window.__portalClicks.slice());

  for (const id of ['g', 'ap']) {
    test(`a click on #${id} on /login without a token opens the dialog and the browser once the code is there`, async () => {
      const portal = await signInPage({});
      await clickPortal(portal, id);
      await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
      assert.deepEqual(await portalClicks(portal), [], 'the portal saw nothing');
      assert.equal(new URL(portal.page.url()).hash, '', 'the link was not followed');
      assert.deepEqual(await openLinkCalls(portal), [{ cmd: 'nmb_open_link', args: { code: 'ABCD-1234' } }]);
      await portal.close();
    });
  }

  const passCases = [
    { name: 'with a stored token', storage: { kelu_pt: 'pt_x' }, id: 'g' },
    { name: 'on another page', path: '/register', id: 'g' },
    { name: 'on a button that names neither', id: 'pw' },
  ];
  for (const c of passCases) {
    test(`the click reaches the portal unchanged ${c.name}`, async () => {
      const portal = await signInPage({ storage: c.storage ?? {}, path: c.path ?? '/login' });
      await clickPortal(portal, c.id);
      assert.deepEqual(await portalClicks(portal), [c.id]);
      assert.equal((await surfaces(portal.page)).dialog, null);
      assert.equal(portal.starts().length, 0);
      await portal.close();
    });
  }

  test("a script's own click on the Google button is not intercepted: it cannot start a run", async () => {
    const portal = await signInPage({});
    await portal.page.evaluate(() => document.getElementById('g').click());
    await sleep(100);
    assert.deepEqual(await portalClicks(portal), ['g']);
    assert.equal((await surfaces(portal.page)).dialog, null);
    assert.equal(portal.starts().length, 0);
    await portal.close();
  });

  test("the frame's own controls are never intercepted", async () => {
    const portal = await signInPage({});
    // The banner's text names Google and Apple; a click on it opens nothing.
    await press(portal.page, '.lk p');
    await sleep(100);
    assert.equal((await surfaces(portal.page)).dialog, null);
    await openByBanner(portal);
    assert.deepEqual(await openLinkCalls(portal), [], "the banner's button does not open the browser");
    await portal.close();
  });

  test('an automatic opening asked for by a click whose start failed still applies after retry', async () => {
    const replies = [{ status: 500, json: {} }, { json: { user_code: 'ABCD-1234', device_code: 'd' } }];
    const portal = await signInPage({ start: () => replies.shift() });
    await clickPortal(portal, 'g');
    await until(portal.page, () => window.__testFrames[0].root.querySelector('[data-act="retry"]'));
    assert.deepEqual(await openLinkCalls(portal), []);
    await press(portal.page, '[data-act="retry"]');
    await until(portal.page, () => window.__testFrames[0].root.querySelector('.md .code'));
    assert.deepEqual(await openLinkCalls(portal), [{ cmd: 'nmb_open_link', args: { code: 'ABCD-1234' } }]);
    await portal.close();
  });
});
