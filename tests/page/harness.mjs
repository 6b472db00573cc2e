// Page-script test harness: real headless Chromium (Debian's, driven by playwright-core), fake
// portal pages served by request routing (no server, no certificate), the main window's real
// scripts as the shell's composer prints them, and a fake window-shell invoke function that
// records every call.
//
// The application runs the frame in a script world of its own; here it runs in the page's world,
// before INIT_SCRIPT, as a stand-in: these tests show how the scripts behave, not what a script of
// the page can or cannot reach (the end-to-end tests show that, in the real engine).
//
// Usage (node's test runner):
//   import { startBrowser, openPortal, initScript, portalUrl, PORTAL_HOST } from './harness.mjs';
//   const browser = await startBrowser();                  // once per file; browser.close() at the end
//   const portal = await openPortal(browser, {
//     url: portalUrl('/nimbo'),                             // first page (default: the start page)
//     routes: { '/nimbo': '<!doctype html><p>hi</p>' },     // see `routes` below
//     script: initScript(),                                 // default; initScript({ appchrome: FILE }),
//                                                           // initScript({ world: 'page' }): INIT_SCRIPT alone
//     ipc: { replies: { nmb_qr: '<svg/>' } },               // see `ipc` below; false: no invoke at all
//   });
//   await portal.page.evaluate(() => __RUVO_DESKTOP__.badge(3));
//   assert.deepEqual(await portal.calls(), [{ cmd: 'ruvo_badge', args: { count: 3 } }]);
//   await portal.close();
//
// routes: keys are a path on the portal origin ("/nimbo", "/v1/nimbo/inbox") or a whole address
//   ("https://my.kelu.net:8443/nimbo", "https://cdn.example/x.js"); a query is matched when the key
//   has one, else ignored. Values: an HTML text; { json } for a JSON reply; { status, contentType,
//   body, headers } as given; { abort: true } for a network failure; or a function (request) => one
//   of those (may be async). Every request is recorded in `portal.requests` ({ method, url, postData }); an unrouted portal
//   request gets 404, an unrouted request to any other host is aborted (the network is closed).
// ipc: the fake of the window shell's internals object `INTERNALS_GLOBAL` with `invoke(cmd, args)`
//   and its public page global `PUBLIC_GLOBAL`, installed in every frame before INIT_SCRIPT runs.
//   invoke records { cmd, args } (args as JSON) and returns a promise: rejected for a command in
//   `reject`, else resolved with `replies[cmd]` (default null). `portal.calls(frame?)` reads the
//   record of the main frame (or of the given frame).
// Environment: KNB_BUILD_DIR names the build folder holding tests/page/print-init-script (default
//   <repo>/build); a missing tool fails the test loudly.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const HERE = dirname(fileURLToPath(import.meta.url));
export const REPO_DIR = resolve(HERE, '..', '..');
export const BUILD_DIR = resolve(process.env.KNB_BUILD_DIR || join(REPO_DIR, 'build'));
const TOOL = join(BUILD_DIR, 'tests', 'page', 'print-init-script');

// The window shell's page-side names (the GTK backend's relay defines the same).
export const INTERNALS_GLOBAL = '__knbInternals';
export const PUBLIC_GLOBAL = '__knbShell';

// Launch flags for Chromium on this closed, GPU-less machine; Playwright adds --headless and a
// fresh, empty profile folder of its own for every launch.
const CHROMIUM_ARGS = [
  '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
];

function runTool(args, env = process.env) {
  if (!existsSync(TOOL)) {
    throw new Error(`${TOOL} is missing: build the tests first (KNB_BUILD_DIR=${BUILD_DIR})`);
  }
  return execFileSync(TOOL, args, { encoding: 'utf8', env });
}

export const PORTAL_HOST = runTool(['--portal-host']).trim();
export const PORTAL_ORIGIN = `https://${PORTAL_HOST}`;
export const portalUrl = (path = '/nimbo') => PORTAL_ORIGIN + path;

const scriptCache = new Map();
// The shell's world script and INIT_SCRIPT from the shell's composer, in that order. appchrome: a
// file to compose in place of the embedded frame; world 'page': INIT_SCRIPT alone; env:
// { COMPUTERNAME, HOSTNAME } for the device label, replacing this process's values (a name left
// out is unset).
export function initScript({ appchrome, env, world } = {}) {
  const key = JSON.stringify([appchrome ?? null, env ?? null, world ?? null]);
  if (!scriptCache.has(key)) {
    let toolEnv = process.env;
    if (env) {
      toolEnv = { ...process.env, ...env };
      for (const name of ['COMPUTERNAME', 'HOSTNAME']) if (!(name in env)) delete toolEnv[name];
    }
    const args = appchrome ? ['--appchrome', appchrome] : world === 'page' ? ['--page'] : [];
    scriptCache.set(key, runTool(args, toolEnv));
  }
  return scriptCache.get(key);
}

export async function startBrowser() {
  return chromium.launch({ executablePath: '/usr/bin/chromium', headless: true, args: CHROMIUM_ARGS });
}

// The fake window-shell invoke function, run in every frame at document start.
function installFakeIpc({ internals, publicName, replies, reject }) {
  const record = [];
  Object.defineProperty(window, '__knbTestIpcCalls', { value: record, enumerable: false });
  const invoke = function (cmd, args) {
    record.push({ cmd, args: JSON.parse(JSON.stringify(args === undefined ? null : args)) });
    if (reject.includes(cmd)) return Promise.reject(new Error(`refused: ${cmd}`));
    return Promise.resolve(Object.prototype.hasOwnProperty.call(replies, cmd) ? replies[cmd] : null);
  };
  window[internals] = { invoke };
  window[publicName] = { invoke };
}

function lookupRoute(routes, href) {
  const url = new URL(href);
  const keys = [url.origin + url.pathname + url.search, url.origin + url.pathname];
  if (url.origin === PORTAL_ORIGIN) keys.push(url.pathname + url.search, url.pathname);
  for (const key of keys) if (Object.prototype.hasOwnProperty.call(routes, key)) return routes[key];
  return undefined;
}

function toResponse(value) {
  if (typeof value === 'string') return { status: 200, contentType: 'text/html; charset=utf-8', body: value };
  if (value && 'json' in value) {
    return { status: value.status ?? 200, contentType: 'application/json', body: JSON.stringify(value.json) };
  }
  return { status: 200, ...value };
}

export async function openPortal(browser, { url = portalUrl('/nimbo'), routes = {}, script = initScript(), ipc = {} } = {}) {
  const context = await browser.newContext();
  const requests = [];
  await context.route('**/*', async (route) => {
    const request = route.request();
    requests.push({ method: request.method(), url: request.url(), postData: request.postData() });
    let value = lookupRoute(routes, request.url());
    if (typeof value === 'function') value = await value(request);
    if (value && value.abort) return route.abort();
    if (value !== undefined) return route.fulfill(toResponse(value));
    if (new URL(request.url()).origin === PORTAL_ORIGIN) return route.fulfill({ status: 404, body: 'not found' });
    return route.abort();
  });
  if (ipc !== false) {
    await context.addInitScript(installFakeIpc, {
      internals: INTERNALS_GLOBAL, publicName: PUBLIC_GLOBAL,
      replies: ipc.replies ?? {}, reject: ipc.reject ?? [],
    });
  }
  if (script) await context.addInitScript({ content: script });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error));
  if (url) await page.goto(url);
  return {
    page,
    context,
    requests,
    errors,   // uncaught exceptions and unhandled rejections that reached the console
    calls: (frame = page.mainFrame()) => frame.evaluate(() => (window.__knbTestIpcCalls || []).slice()),
    close: () => context.close(),
  };
}
