// The application frame on a signed-in portal page: the rail of wide windows and the inbox count.
// The frame lives in a closed shadow root, so what it draws is read back from the screen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { openScenario, screenshotWhenPainted, waitFor } from "./lib.mjs";

const run = promisify(execFile);

// Pixels of the inbox badge's colour in the rail below its logo (the logo carries a dot of the
// same colour): the badge is the only thing of that colour there.
async function badgePixelsOnRail(file) {
  const { stdout } = await run("convert", [
    file, "-crop", "76x700+0+64", "+repage", "-fuzz", "10%",
    "-fill", "black", "+opaque", "#F0502C", "-fill", "white", "-opaque", "#F0502C",
    "-format", "%[fx:round(mean*w*h)]", "info:",
  ]);
  return Number(stdout);
}

for (const total of [0, 5]) {
  test(`signed in at 1320 px the rail shows, with the inbox count ${total}`, async (t) => {
    const s = await openScenario(t, `rail-inbox-${total}`, { scenario: "signed-in", inboxTotal: total });
    const badge = s.watchLauncherEntry();
    s.start();

    const classes = await waitFor("the page's view of the frame", () => s.portal.reportsOf("classes")[0], 20000);
    assert.match(classes.classes, /\bknb-wide\b/);
    assert.doesNotMatch(classes.classes, /\bknb-narrow\b/);

    const inbox = await waitFor("the inbox request", () =>
      s.portal.requests.find((r) => r.path === "/v1/nimbo/inbox"));
    assert.equal(inbox.headers.authorization, "Bearer pt_e2e_token");

    let pixels = 0;
    const file = await screenshotWhenPainted(`rail-inbox-${total}`);
    if (total > 0) {
      await waitFor("the badge on the rail", async () => {
        pixels = await badgePixelsOnRail(await screenshotWhenPainted(`rail-inbox-${total}`));
        return pixels > 40;
      }, 10000, 500);
    } else {
      pixels = await badgePixelsOnRail(file);
      assert.equal(pixels, 0, "no badge without items");
    }

    const signal = await waitFor("the launcher-entry signal", () => badge.signals().at(-1), 15000);
    assert.equal(signal.count, total);
  });
}
