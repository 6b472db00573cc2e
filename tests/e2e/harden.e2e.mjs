// Pages that try to keep the main window or to make the shell act without end: a local service
// that borrows the shell's host name, a foreign page that cancels every load, a start page that
// always leaves for another host, and a cross-origin frame that moves the top window again and
// again.
import { test } from "node:test";
import assert from "node:assert/strict";
import http from "node:http";

import { ALT_ORIGIN } from "./fake_portal.mjs";
import { START_URL, openScenario, sleep, waitFor, waitForPortalPage } from "./lib.mjs";

const PUSHED_OUT = "[nav] main frame rơi ra host lạ (";

// A plain http service on this machine, reached as http://knbshell.localhost:<port>/: WebKitGTK
// resolves every *.localhost name to the loopback address.
async function localService(t) {
  const hits = [];
  const server = http.createServer((req, res) => {
    hits.push(req.url);
    res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
    res.end("<!doctype html><title>local</title><h1>a local service</h1>");
  });
  await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
  t.after(() => new Promise((resolve) => server.close(resolve)));
  return { port: server.address().port, hits };
}

test("a local service on the shell's host name is pushed out like any foreign page", async (t) => {
  const service = await localService(t);
  const s = await openScenario(t, "shell-host-service", { scenario: "go-to" });
  const target = `http://knbshell.localhost:${service.port}/x?y=1`;
  s.portal.state.goTo = target;
  const app = s.start();
  await waitFor("the opener record", () => s.sandbox.opened().includes(target), 20000);
  await waitForPortalPage(s.portal, (r) => r.href === START_URL && s.portal.count("/nimbo") >= 2);
  t.diagnostic(`the local service answered ${service.hits.length} request(s)`);
  assert.equal(app.linesMatching(`${PUSHED_OUT}${target}) — đẩy ra trình duyệt và quay về ${START_URL}`).length, 1);
  assert.deepEqual(s.sandbox.opened(), [target]);
});

test("a foreign page that cancels every load is gone from the main window within two seconds", async (t) => {
  const s = await openScenario(t, "stopper", { scenario: "go-to" });
  s.portal.state.goTo = `${ALT_ORIGIN}/stopper.html`;
  const app = s.start();
  const first = await waitFor("the stopper page", () => s.portal.reportsOf("stopper-alive")[0], 20000);
  const back = await waitForPortalPage(s.portal, (r) => r.href === START_URL && r.at > first.at, 20000);
  await sleep(1000);
  // The page says it is alive every 50 ms for as long as it runs.
  const last = s.portal.reportsOf("stopper-alive").at(-1);
  t.diagnostic(`the stopper page ran for ${last.at - first.at} ms; the start page was back after ${back.at - first.at} ms`);
  assert.ok(last.at - first.at < 2000, `the stopper page ran for ${last.at - first.at} ms`);
  assert.ok(last.at <= back.at, "the stopper page was still running after the portal came back");
  assert.deepEqual(s.sandbox.opened(), [`${ALT_ORIGIN}/stopper.html`]);
  assert.ok(app.running);
  // The web process started for the way back may still be writing its shader cache into the
  // sandbox for a moment after the application ends; give it that moment before the clean-up.
  await app.stop("SIGTERM");
  await sleep(2000);
});

test("a start page that always leaves for another host is handed out once and the window stops returning", async (t) => {
  const s = await openScenario(t, "sso-loop", { scenario: "sso-loop" });
  const app = s.start();
  const sso = `${ALT_ORIGIN}/sso?from=nimbo`;
  await waitFor("the shell to stop returning", () => app.linesMatching("[nav] không về được ")[0], 30000);
  const loads = s.portal.count("/nimbo");
  await sleep(3000);
  assert.equal(s.portal.count("/nimbo"), loads, "the window no longer goes back to the start page");
  assert.deepEqual(s.sandbox.opened(), [sso]);
  assert.deepEqual(app.linesMatching("[nav] không về được "),
                   [`[nav] không về được ${START_URL} sau 4 lần liền — dừng ở knbshell://knbshell.localhost/offline.html`]);
  t.diagnostic(`start page loads: ${loads}, pushed-out lines: ${app.linesMatching(PUSHED_OUT).length}`);
  assert.ok(loads <= 6, `the start page loaded ${loads} times`);
});

test("a frame that moves the top window again and again opens the browser a bounded number of times", async (t) => {
  const s = await openScenario(t, "frame-hops", { scenario: "frame-hops" });
  const app = s.start();
  const hopsLoaded = () => s.portal.requests.filter((r) => r.port === s.portal.ports.alt && /^\/hop\d$/.test(r.path));
  await waitFor("the shell to stop returning", () => app.linesMatching("[nav] không về được ")[0], 60000);
  const hopsAtStop = hopsLoaded().length;
  await sleep(3000);
  const opened = s.sandbox.opened();
  t.diagnostic(`top-window moves that loaded: ${hopsLoaded().length}; handed to the browser: ${opened.length}`);
  assert.equal(hopsLoaded().length, hopsAtStop, "no move after the window stopped returning");
  assert.ok(hopsAtStop <= 6, `${hopsAtStop} moves landed`);
  assert.ok(opened.length >= 1 && opened.length <= 5, `${opened.length} hand-offs`);
  assert.equal(new Set(opened).size, opened.length, "no address handed out twice");
  assert.deepEqual(app.linesMatching("[nav] không về được "),
                   [`[nav] không về được ${START_URL} sau 4 lần liền — dừng ở knbshell://knbshell.localhost/offline.html`]);
});
