// The sign-out script in real Chromium on a fake portal page: the logout request (with and without
// the stored token, with the portal's cookies), the storage cleared whatever the answer, and the
// flag the shell's waiting thread reads.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { REPO_DIR, openPortal, portalUrl, startBrowser } from './harness.mjs';

const LOGOUT_SCRIPT = readFileSync(join(REPO_DIR, 'assets/signout/logout.js'), 'utf8');
const PAGE = '<!doctype html><title>portal</title><p>signed in</p>';

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// Opens the portal with stored data, runs the script and waits for the flag.
async function signOut({ token, logout, cookie = true, unreachable = false, page = PAGE }) {
  const seen = [];
  const portal = await openPortal(browser, {
    script: null,
    ipc: false,
    routes: {
      '/nimbo': page,
      '/v1/portal/logout': (request) => {
        seen.push({ method: request.method(), headers: request.headers(), body: request.postData() });
        return logout;
      },
    },
  });
  // A page route comes before the context's: the request fails as with no network.
  if (unreachable) await portal.page.route('**/v1/portal/logout', (route) => route.abort('connectionrefused'));
  if (cookie) await portal.context.addCookies([{ url: portalUrl('/'), name: 'sid', value: 's1' }]);
  await portal.page.evaluate((t) => {
    if (t !== undefined) localStorage.setItem('kelu_pt', t);
    localStorage.setItem('kelu_lang', 'vi');
    sessionStorage.setItem('knb_welcomed', '1');
  }, token);
  const startedAt = await portal.page.evaluate(LOGOUT_SCRIPT + ';window.__ruvoLogoutDone');
  await portal.page.waitForFunction(() => window.__ruvoLogoutDone === true);
  const storage = await portal.page.evaluate(() => [localStorage.length, sessionStorage.length]);
  await portal.close();
  return { seen, startedAt, storage };
}

test('the logout request carries the token, the cookies and no body; storage is cleared', async () => {
  const { seen, startedAt, storage } = await signOut({ token: 'tok-1', logout: { json: { ok: true } } });
  assert.equal(startedAt, false, 'the flag is false while the request runs');
  assert.equal(seen.length, 1);
  assert.equal(seen[0].method, 'POST');
  assert.equal(seen[0].headers['content-type'], 'application/json');
  assert.equal(seen[0].headers.authorization, 'Bearer tok-1');
  assert.match(seen[0].headers.cookie ?? '', /sid=s1/);
  assert.equal(seen[0].body, null);
  assert.deepEqual(storage, [0, 0]);
});

test('without a stored token (or an empty one) no Authorization header is sent', async () => {
  for (const token of [undefined, '']) {
    const { seen } = await signOut({ token, logout: { status: 204, body: '' }, cookie: false });
    assert.equal(seen.length, 1);
    assert.equal(seen[0].headers.authorization, undefined, `token ${JSON.stringify(token)}`);
  }
});

test('an error answer or an unreachable portal still clears storage and sets the flag', async () => {
  for (const unreachable of [false, true]) {
    const { storage } = await signOut({ token: 't', logout: { status: 500, body: 'down' }, unreachable });
    assert.deepEqual(storage, [0, 0], unreachable ? 'unreachable' : 'error status');
  }
});

test('a base element of the page does not send the request or its token elsewhere', async () => {
  const page = '<!doctype html><base href="https://cdn.example/x/"><title>portal</title><p>signed in</p>';
  const { seen, storage } = await signOut({ token: 'tok-2', logout: { status: 204, body: '' }, page });
  assert.equal(seen.length, 1, 'the portal origin got the request');
  assert.equal(seen[0].headers.authorization, 'Bearer tok-2');
  assert.deepEqual(storage, [0, 0]);
});
