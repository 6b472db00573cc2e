// Sign-in by device code in the real application: on the portal's /login without a token, the
// sign-in banner's button starts a run against the fake portal, the dialog's QR box shows a QR
// code of the link page that a real decoder reads, and approving the code signs in: the page
// lands on /nimbo with the token stored. The sign-in page clicks its own Google button by script
// first; that click must neither start a run nor open the browser.
// The frame lives in a closed shadow root, so what it draws is found and read on the screen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { clickAt, colourBox, openScenario, screenshot, screenshotWhenPainted, sleep, waitFor, waitForPortalPage } from "./lib.mjs";
import { DEVICE_TOKEN, LINK_CODE } from "./fake_portal.mjs";

const run = promisify(execFile);

// The QR codes a real decoder finds on the screen, once there is one.
async function qrOnScreen(name) {
  return waitFor("a QR code on the screen", async () => {
    const file = await screenshot(name);
    try {
      const { stdout } = await run("zbarimg", ["--quiet", "--raw", "-Sdisable", "-Sqrcode.enable", file]);
      return stdout.split("\n").filter(Boolean);
    } catch {
      return null; // zbarimg exits 4 when it finds nothing
    }
  }, 20000, 500);
}

// The welcome screen greets first; its "Sign in" leaves the sign-in form and the banner in view.
// Its start button is the white pill (52 px) at the bottom; the line under it ends with "Sign in".
async function dismissWelcome() {
  let pill = null;
  await waitFor("the welcome screen", async () => {
    pill = await colourBox(await screenshotWhenPainted("device-link-welcome"), "#FFFFFF", "1320x420+0+480", "2%");
    return pill && pill.w > 200;
  }, 20000, 500);
  const haveLine = await colourBox(await screenshot("device-link-welcome"), "#FFFFFF",
    `1320x24+0+${pill.y + 52 + 8}`, "20%");
  assert.ok(haveLine, "the welcome screen's sign-in line");
  await clickAt(haveLine.x + haveLine.w - 20, haveLine.y + haveLine.h / 2);
  await waitFor("the welcome screen to go", async () => {
    // The sign-in page's own background shows again where the screen was the welcome's blue.
    const { stdout } = await run("convert", [await screenshot("device-link-welcome-gone"), "-crop", "1x1+100+300",
      "-format", "%[pixel:p{0,0}]", "info:"]);
    return stdout.trim() === "srgb(244,246,251)";
  }, 15000, 500);
}

// The app on the fake portal's sign-in page (no token), once the page has clicked its own Google
// button by script and the welcome screen has been dismissed.
async function openSignInPage(t, name, hostileLogin = undefined) {
  const s = await openScenario(t, name, { scenario: "device-link" });
  s.portal.state.hostileLogin = hostileLogin;
  s.start();
  await waitForPortalPage(s.portal, (r) => new URL(r.href).pathname === "/login", 30000);
  await waitFor("the page's own scripted Google click", () => s.portal.reportsOf("google-clicked")[0], 10000);
  await dismissWelcome();
  return s;
}

// The banner's button is the one navy area at the bottom of the sign-in page.
async function clickBanner(name) {
  let button = null;
  await waitFor("the sign-in banner", async () => {
    button = await colourBox(await screenshot(name), "#0B2D6B", "1320x200+0+640");
    return button && button.w > 60;
  }, 15000, 500);
  await clickAt(button.x + button.w / 2, button.y + button.h / 2);
}

test("device-code sign-in from the banner: QR of the link page, approval, /nimbo with the token", async (t) => {
  const s = await openSignInPage(t, "device-link");

  await sleep(500);
  assert.equal(s.portal.state.linkStarts, undefined, "the script's click started no run");
  await clickBanner("device-link-banner");

  const start = await waitFor("the start request", () => s.portal.state.linkStarts?.[0], 15000);
  assert.equal(start.client_kind, "app");
  assert.equal(start.client_name, "KELU Nimbo");
  assert.equal(start.os, "windows");
  assert.equal(typeof start.hostname, "string");
  assert.ok(Array.isArray(start.scopes));
  const startRequest = s.portal.requests.find((r) => r.path === "/v1/link/device/start");
  assert.equal(startRequest.headers.cookie, undefined);
  assert.equal(startRequest.headers.authorization, undefined);

  assert.deepEqual(await qrOnScreen("device-link-dialog"), [`https://localhost/link?code=${LINK_CODE}`]);
  assert.deepEqual(s.sandbox.opened(), [], "the banner does not open the browser by itself");

  // Pending polls first; then the user approves in the browser.
  await waitFor("a pending poll", () => s.portal.state.linkPolls?.length >= 1, 15000);
  assert.deepEqual(s.portal.state.linkPolls[0],
    { device_code: "dev-e2e", grant_type: "urn:ietf:params:oauth:grant-type:device_code" });
  s.portal.approveLink();

  const signedIn = await waitFor("/nimbo signed in", () => s.portal.reportsOf("signed-in")[0], 20000);
  assert.equal(signedIn.token, DEVICE_TOKEN);
  assert.equal(new URL(signedIn.href).pathname, "/nimbo");
  await sleep(500);
  await screenshot("device-link-signed-in");
});

test("a user's click on the portal's Google button opens the link page in the system browser instead", async (t) => {
  const s = await openSignInPage(t, "device-link-google");

  // The portal's Google button is painted in a colour of its own on the fake sign-in page.
  const google = await colourBox(await screenshot("device-link-google"), "#FFD400", "1320x840+0+0", "4%");
  assert.ok(google, "the portal's Google button on the screen");
  await clickAt(google.x + google.w / 2, google.y + google.h / 2);

  const link = `https://localhost/link?code=${LINK_CODE}`;
  await waitFor("the link page in the system browser", () => s.sandbox.opened().includes(link), 20000);
  assert.deepEqual(s.sandbox.opened(), [link]);
  assert.equal(s.portal.state.linkStarts.length, 1);
  // Only the page's own scripted click reached its listener; the user's click went to the frame.
  assert.deepEqual(s.portal.reportsOf("google-button").map((r) => r.trusted), [false]);
  assert.deepEqual(await qrOnScreen("device-link-google-dialog"), [link]);
});

// A script of the sign-in page (the first of the document) answers the frame's requests with a code
// and a token of its own through the page's fetch, puts a QR picture that acts into the page's
// innerHTML setter and promise callbacks, and looks for the real code everywhere it can reach.
// The frame runs in the shell's world: it uses none of that.
test("a script of the sign-in page neither reads the code nor makes the frame use a code or token of its own", async (t) => {
  const s = await openSignInPage(t, "device-link-attack", "link");
  await clickBanner("device-link-attack-banner");
  await waitFor("the start request", () => s.portal.state.linkStarts?.[0], 15000);

  assert.deepEqual(await qrOnScreen("device-link-attack-dialog"), [`https://localhost/link?code=${LINK_CODE}`]);
  await waitFor("a pending poll", () => s.portal.state.linkPolls?.length >= 1, 15000);
  assert.equal(s.portal.state.linkPolls[0].device_code, "dev-e2e", "the poll carries the portal's device code");
  s.portal.approveLink();
  const signedIn = await waitFor("/nimbo signed in", () => s.portal.reportsOf("signed-in")[0], 20000);
  assert.equal(signedIn.token, DEVICE_TOKEN, "the portal's token is stored, not the script's");

  const reports = s.portal.reportsOf("world-attack");
  assert.ok(reports.length > 0, "the script reported");
  const last = reports.at(-1);
  const secret = new RegExp([LINK_CODE, "dev-e2e", DEVICE_TOKEN, "link/device", "knb-"].join("|"));
  for (const r of reports) {
    assert.deepEqual(r.seen.filter((x) => secret.test(x)), [], "the script's patches saw nothing of the sign-in");
    assert.doesNotMatch(r.shown ?? "", secret, "nothing of the dialog was in reach");
  }
  assert.notEqual(last.token, "pt_evil_token");
  // The picture the script offered never ran and never loaded what it names.
  assert.deepEqual(s.portal.reports.filter((r) => /^svg-/.test(r.kind)), []);
  assert.deepEqual(s.portal.requests.filter((r) => r.path.includes("qr-style")), []);
  assert.deepEqual(s.sandbox.opened(), [], "nothing opened in the browser");
});
