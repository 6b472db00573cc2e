// The page-side desktop interface in real Chromium, composed by the shell's own composer: where it
// runs, what the portal can do to it, the exact arguments its methods send, the rejection filter,
// and the private send functions the shell's world script hands the frame.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { join } from 'node:path';
import {
  INTERNALS_GLOBAL, PORTAL_HOST, PUBLIC_GLOBAL, REPO_DIR, initScript, openPortal, portalUrl, startBrowser,
} from './harness.mjs';

const PAGE = '<!doctype html><meta charset="utf-8"><title>portal</title><p>portal page</p>';
const PROBE_FRAME = join(REPO_DIR, 'tests', 'page', 'fixtures', 'bridge', 'probe-frame.js');
const probeScript = () => initScript({ appchrome: PROBE_FRAME, env: { COMPUTERNAME: 'PC-01' } });

let browser;
before(async () => { browser = await startBrowser(); });
after(async () => { await browser?.close(); });

// Opens a portal page with the probe frame, runs `fn` in it and gives its result with the calls.
async function withPortal(options, fn) {
  const portal = await openPortal(browser, { routes: { '/nimbo': PAGE }, script: probeScript(), ...options });
  try {
    return await fn(portal);
  } finally {
    await portal.close();
  }
}

describe('with the real frame', () => {
  test('the composed script gives the interface, runs the frame to its end and removes the shell globals', async () => {
    const portal = await openPortal(browser, { routes: { '/nimbo': PAGE }, script: initScript() });
    try {
      const seen = await portal.page.evaluate(([internals, pub]) => ({
        keys: Object.keys(window.__RUVO_DESKTOP__),
        v: window.__RUVO_DESKTOP__.v,
        os: window.__RUVO_DESKTOP__.os,
        internals: internals in window,
        pub: pub in window,
      }), [INTERNALS_GLOBAL, PUBLIC_GLOBAL]);
      // The globals go only after the frame returned, so their absence shows it ran without a throw.
      assert.deepEqual(seen, {
        keys: ['v', 'os', 'notify', 'badge', 'print', 'openPay'],
        v: '1.0.2', os: 'windows', internals: false, pub: false,
      });
      assert.deepEqual(portal.errors, []);
    } finally {
      await portal.close();
    }
  });
});

describe('pages that get nothing', { concurrency: true }, () => {
  const other = (origin) => `${origin}/nimbo`;
  const cases = [
    ['the portal host on another port', other(`https://${PORTAL_HOST}:8443`)],
    ['the portal host over http', other(`http://${PORTAL_HOST}`)],
    ['a host that only begins with the portal host', other(`https://${PORTAL_HOST}.evil.example`)],
    ['a sub-domain of the portal host', other(`https://sub.${PORTAL_HOST}`)],
  ];
  for (const [name, url] of cases) {
    test(name, async () => {
      await withPortal({ url, routes: { [url]: PAGE } }, async (portal) => {
        const seen = await portal.page.evaluate((internals) => ({
          desktop: typeof window.__RUVO_DESKTOP__,
          frame: typeof window.__knbProbe,
          internalsKept: internals in window,
        }), INTERNALS_GLOBAL);
        assert.deepEqual(seen, { desktop: 'undefined', frame: 'undefined', internalsKept: true });
      });
    });
  }

  test('an iframe inside a portal page, although the page around it gets the interface', async () => {
    const routes = {
      '/nimbo': `${PAGE}<iframe src="/inner"></iframe>`,
      '/inner': PAGE,
    };
    await withPortal({ routes }, async (portal) => {
      const inner = portal.page.frames().find((f) => f.url().endsWith('/inner'));
      assert.ok(inner, 'iframe loaded');
      await inner.waitForLoadState('load');
      const seen = await inner.evaluate((internals) => ({
        desktop: typeof window.__RUVO_DESKTOP__,
        frame: typeof window.__knbProbe,
        internalsKept: internals in window,
      }), INTERNALS_GLOBAL);
      assert.deepEqual(seen, { desktop: 'undefined', frame: 'undefined', internalsKept: true });
      assert.equal(await portal.page.evaluate(() => typeof window.__RUVO_DESKTOP__), 'object');
    });
  });
});

describe('what the portal can do to the interface', { concurrency: true }, () => {
  test('it cannot replace, delete, redefine or change it, and does not see it listed', async () => {
    await withPortal({}, async (portal) => {
      const seen = await portal.page.evaluate(() => {
        const original = window.__RUVO_DESKTOP__;
        const attempt = (fn) => { try { fn(); return 'no throw'; } catch (e) { return e.constructor.name; } };
        const out = {
          assign: attempt(() => { window.__RUVO_DESKTOP__ = {}; }),
          remove: attempt(() => delete window.__RUVO_DESKTOP__),
          redefine: attempt(() => Object.defineProperty(window, '__RUVO_DESKTOP__', { value: {} })),
          member: attempt(() => { window.__RUVO_DESKTOP__.notify = () => 'hijacked'; }),
          addMember: attempt(() => { window.__RUVO_DESKTOP__.extra = 1; }),
        };
        const d = Object.getOwnPropertyDescriptor(window, '__RUVO_DESKTOP__');
        return {
          ...out,
          same: window.__RUVO_DESKTOP__ === original,
          frozen: Object.isFrozen(original),
          notifyKept: typeof original.notify === 'function' && original.notify.length === 1,
          extra: 'extra' in original,
          flags: [d.writable, d.configurable, d.enumerable],
          listed: Object.keys(window).includes('__RUVO_DESKTOP__'),
          inForIn: (() => { for (const k in window) if (k === '__RUVO_DESKTOP__') return true; return false; })(),
        };
      });
      assert.deepEqual(seen, {
        assign: 'no throw', remove: 'no throw', redefine: 'TypeError', member: 'no throw', addMember: 'no throw',
        same: true, frozen: true, notifyKept: true, extra: false,
        flags: [false, false, false], listed: false, inForIn: false,
      });
    });
  });

  // The frame runs apart from the interface (in the shell's world in the application), so it does
  // not depend on it; the window shell's globals go all the same.
  test('when the name is already taken and cannot be redefined, the shell globals are still removed', async () => {
    const taken = 'Object.defineProperty(window, "__RUVO_DESKTOP__", { value: "taken", configurable: false });';
    const portal = await openPortal(browser, { routes: { '/nimbo': PAGE }, script: null });
    try {
      await portal.context.addInitScript({ content: taken });
      await portal.context.addInitScript({ content: probeScript() });
      await portal.page.reload();
      const seen = await portal.page.evaluate((internals) => [
        window.__RUVO_DESKTOP__, typeof window.__knbProbe, internals in window,
      ], INTERNALS_GLOBAL);
      assert.deepEqual(seen, ['taken', 'object', false]);
    } finally {
      await portal.close();
    }
  });
});

describe('arguments the interface methods send', { concurrency: true }, () => {
  // [call as the portal writes it, command, arguments sent]
  const cases = [
    ['notify()', 'ruvo_notify', { title: 'KELU Nimbo', body: '', path: null }],
    ['notify(null)', 'ruvo_notify', { title: 'KELU Nimbo', body: '', path: null }],
    ['notify({ title: 5 })', 'ruvo_notify', { title: '5', body: '', path: null }],
    ['notify({ title: null, body: 0, path: 0 })', 'ruvo_notify', { title: 'KELU Nimbo', body: '0', path: '0' }],
    ['notify({ title: "T", body: "B", path: "/nimbo/x" })', 'ruvo_notify', { title: 'T', body: 'B', path: '/nimbo/x' }],
    ['badge(2.5)', 'ruvo_badge', { count: 3 }],
    ['badge(2.4)', 'ruvo_badge', { count: 2 }],
    ['badge(-2.5)', 'ruvo_badge', { count: 0 }],
    ['badge(-7)', 'ruvo_badge', { count: 0 }],
    ['badge(null)', 'ruvo_badge', { count: 0 }],
    ['badge()', 'ruvo_badge', { count: 0 }],
    ['badge(Infinity)', 'ruvo_badge', { count: 0 }],
    ['badge(-Infinity)', 'ruvo_badge', { count: 0 }],
    ['badge(NaN)', 'ruvo_badge', { count: 0 }],
    ['badge("abc")', 'ruvo_badge', { count: 0 }],
    ['badge("7")', 'ruvo_badge', { count: 7 }],
    ['badge({ count: "7" })', 'ruvo_badge', { count: 7 }],
    ['badge({ count: 12 })', 'ruvo_badge', { count: 12 }],
    ['badge({})', 'ruvo_badge', { count: 0 }],
    ['print()', 'ruvo_print', {}],
    ['print("ignored")', 'ruvo_print', {}],
    ['openPay()', 'ruvo_open_pay', { url: '' }],
    ['openPay(null)', 'ruvo_open_pay', { url: '' }],
    ['openPay({})', 'ruvo_open_pay', { url: '' }],
    ['openPay("https://checkout.example/pay")', 'ruvo_open_pay', { url: 'https://checkout.example/pay' }],
    ['openPay({ url: "https://checkout.example/pay" })', 'ruvo_open_pay', { url: 'https://checkout.example/pay' }],
    ['openPay({ url: 42 })', 'ruvo_open_pay', { url: '42' }],
  ];

  test('each call sends exactly one command with these arguments and returns undefined', async () => {
    await withPortal({}, async (portal) => {
      for (const [expr, cmd, args] of cases) {
        await portal.page.evaluate(() => { window.__knbTestIpcCalls.length = 0; });
        const returned = await portal.page.evaluate(`typeof __RUVO_DESKTOP__.${expr}`);
        assert.equal(returned, 'undefined', expr);
        assert.deepEqual(await portal.calls(), [{ cmd, args }], expr);
      }
    });
  });

  test('methods return undefined and throw nothing when a value cannot be converted or no invoke exists', async () => {
    for (const ipc of [{}, false]) {
      await withPortal({ ipc }, async (portal) => {
        const seen = await portal.page.evaluate(() => {
          const hostile = { toString() { throw new Error('no'); }, valueOf() { throw new Error('no'); } };
          const d = window.__RUVO_DESKTOP__;
          return [d.notify({ title: hostile }), d.badge(hostile), d.openPay(hostile), d.print(),
            d.notify(), d.badge(1), d.openPay('x')].map((v) => typeof v);
        });
        assert.deepEqual(seen, Array(7).fill('undefined'));
      });
    }
  });

  test('a refused command stays invisible to the portal', async () => {
    await withPortal({ ipc: { reject: ['ruvo_badge'] } }, async (portal) => {
      const before = portal.errors.length;
      await portal.page.evaluate(() => { __RUVO_DESKTOP__.badge(4); });
      await portal.page.evaluate(() => new Promise((r) => setTimeout(r, 50)));
      assert.equal(portal.errors.length, before);
      assert.deepEqual(await portal.calls(), [{ cmd: 'ruvo_badge', args: { count: 4 } }]);
    });
  });
});

describe('the unhandled-rejection filter', { concurrency: true }, () => {
  // [reason as written in the page, hidden]
  const cases = [
    ['"notification.is_permission_granted not allowed"', true],
    ['new Error("notification.is_permission_granted not allowed")', true],
    ['"notification.is_permission_granted"', true],
    ['"command notification.is_permission_granted not allowed"', false],
    ['new Error("network down")', false],
    ['{ message: "notification.is_permission_granted" }', true],
    ['{ message: 5 }', false],
    ['undefined', false],
  ];

  async function hiddenFlags(portal) {
    return portal.page.evaluate(async (reasons) => {
      const seen = [];
      let reported;
      // Added after the interface's own listener, so it sees that listener's decision.
      window.addEventListener('unhandledrejection', (e) => { seen.push(e.defaultPrevented); reported(); });
      for (const reason of reasons) {
        const event = new Promise((r) => { reported = r; });
        Promise.reject((0, eval)(`(${reason})`));
        await event;
      }
      return seen;
    }, cases.map(([reason]) => reason));
  }

  test('hides only a rejection whose text starts with the permission query', async () => {
    await withPortal({}, async (portal) => {
      assert.deepEqual(await hiddenFlags(portal), cases.map(([, hidden]) => hidden));
    });
  });

  test('is not installed on a page that gets nothing', async () => {
    const url = `https://${PORTAL_HOST}:8443/nimbo`;
    await withPortal({ url, routes: { [url]: PAGE } }, async (portal) => {
      assert.deepEqual(await hiddenFlags(portal), cases.map(() => false));
    });
  });
});

describe('what the frame receives', { concurrency: true }, () => {
  test('KNB is a frozen local record of version, platform, device label and scopes', async () => {
    await withPortal({}, async (portal) => {
      const seen = await portal.page.evaluate(() => {
        const knb = window.__knbProbe.KNB;
        return { knb, frozen: Object.isFrozen(knb), global: typeof window.KNB };
      });
      assert.deepEqual(seen, {
        knb: {
          v: '1.0.2', os: 'windows', device: 'Windows - PC-01',
          scopes: ['nimbo:read', 'nimbo:write', 'nimbo:chat', 'vm:read', 'vm:write', 'vm:console',
            'vm:destroy', 'account:read', 'billing:read', 'sshkey:read', 'catalog:read'],
        },
        frozen: true,
        global: 'undefined',
      });
    });
  });

  test('str gives the fallback only for null and undefined', async () => {
    await withPortal({}, async (portal) => {
      const seen = await portal.page.evaluate(() => {
        const { str } = window.__knbProbe;
        return [str(null, 'f'), str(undefined, 'f'), str(0, 'f'), str(false, 'f'), str('', 'f'), str(5, 'f')];
      });
      assert.deepEqual(seen, ['f', 'f', '0', 'false', '', '5']);
    });
  });

  test('call and callR keep the invoke function captured at start after the globals are gone', async () => {
    await withPortal({ ipc: { replies: { nmb_qr: '<svg>qr</svg>' }, reject: ['nmb_open_link'] } }, async (portal) => {
      const seen = await portal.page.evaluate(async (internals) => {
        const { call, callR } = window.__knbProbe;
        const out = { globalGone: !(internals in window) };
        out.callReturns = typeof call('nmb_action', { action: 'home' });
        out.callNoArgs = typeof call('nmb_action');
        out.callRejected = typeof call('nmb_open_link', { code: 'x' });
        out.reply = await callR('nmb_qr', { code: 'ABCD-1234' });
        out.nullReply = await callR('nmb_action', { action: 'home' });
        out.refused = await callR('nmb_open_link', { code: 'ABCD-1234' }).then(() => 'resolved', (e) => e.message);
        return out;
      }, INTERNALS_GLOBAL);
      assert.deepEqual(seen, {
        globalGone: true, callReturns: 'undefined', callNoArgs: 'undefined', callRejected: 'undefined',
        reply: '<svg>qr</svg>', nullReply: null, refused: 'refused: nmb_open_link',
      });
      assert.deepEqual((await portal.calls()).map((c) => [c.cmd, c.args]), [
        ['nmb_action', { action: 'home' }], ['nmb_action', {}], ['nmb_open_link', { code: 'x' }],
        ['nmb_qr', { code: 'ABCD-1234' }], ['nmb_action', { action: 'home' }], ['nmb_open_link', { code: 'ABCD-1234' }],
      ]);
      assert.deepEqual(portal.errors, [], 'a rejection that call ignores is not reported');
    });
  });

  test('without an invoke function callR rejects with "no ipc" and call does nothing', async () => {
    await withPortal({ ipc: false }, async (portal) => {
      const seen = await portal.page.evaluate(async () => {
        const { call, callR } = window.__knbProbe;
        const rejected = await callR('nmb_qr', { code: 'ABCD-1234' }).then(() => null, (e) => [e instanceof Error, e.message]);
        return { call: typeof call('nmb_action', { action: 'home' }), rejected };
      });
      assert.deepEqual(seen, { call: 'undefined', rejected: [true, 'no ipc'] });
    });
  });

  test('without an invoke function at start, the internals object is looked up again at each call', async () => {
    await withPortal({ ipc: false }, async (portal) => {
      const seen = await portal.page.evaluate(async (internals) => {
        const { call, callR } = window.__knbProbe;
        const calls = [];
        window[internals] = {
          invoke(cmd, args) {
            calls.push([cmd, args, this === window[internals]]);
            if (cmd === 'boom') throw new Error('thrown by invoke');
            return Promise.resolve(`reply to ${cmd}`);
          },
        };
        call('nmb_action', { action: 'home' });
        const reply = await callR('nmb_qr', { code: 'ABCD-1234' });
        const thrown = await callR('boom').then(() => null, (e) => e.message);
        const callThrows = typeof call('boom', {});
        return { calls, reply, thrown, callThrows };
      }, INTERNALS_GLOBAL);
      assert.deepEqual(seen, {
        calls: [['nmb_action', { action: 'home' }, true], ['nmb_qr', { code: 'ABCD-1234' }, true],
          ['boom', {}, true], ['boom', {}, true]],
        reply: 'reply to nmb_qr', thrown: 'thrown by invoke', callThrows: 'undefined',
      });
    });
  });
});

describe('the portal address', { concurrency: true }, () => {
  test('a deep path with a query and a fragment is a portal page', async () => {
    const url = portalUrl('/billing/invoices?page=2#top');
    await withPortal({ url, routes: { '/billing/invoices': PAGE } }, async (portal) => {
      assert.equal(await portal.page.evaluate(() => typeof window.__RUVO_DESKTOP__), 'object');
    });
  });

  test('the default port written out is the same origin', async () => {
    const url = `https://${PORTAL_HOST}:443/nimbo`;
    await withPortal({ url }, async (portal) => {
      assert.equal(await portal.page.evaluate(() => typeof window.__RUVO_DESKTOP__), 'object');
    });
  });
});
