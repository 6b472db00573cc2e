// A first start whose command line holds one of GApplication's own options beside a link: no
// argument is taken for an option of the window shell's toolkit, so the application starts, shows
// the link's page and keeps taking later starts' links.
import { test } from "node:test";
import assert from "node:assert/strict";

import { PORTAL, openScenario, sleep, waitForPortalPage } from "./lib.mjs";

// A start that must hand its link over and exit 0 at once.
async function laterStart(s, args) {
  const later = s.start({ args });
  const exit = await Promise.race([later.exit, sleep(10000).then(() => "hung")]);
  assert.deepEqual(exit, { code: 0, signal: null }, `start ${JSON.stringify(args)}`);
}

for (const option of ["--gapplication-service", "--gapplication-app-id=x.y", "--help"]) {
  test(`a first start with ${option} after a link opens the link and takes later starts`, async (t) => {
    const s = await openScenario(t, `first-start${option.replace(/[^a-z]+/g, "-")}`, { scenario: "plain" });
    const app = s.start({ args: ["kelu://vm/a1", option] });
    await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/a1`);
    await laterStart(s, ["kelu://billing"]);
    await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/billing`);
    // A later start with the same option hands its link over as well.
    await laterStart(s, ["kelu://vm/b2", option]);
    await waitForPortalPage(s.portal, (r) => r.href === `${PORTAL}/nimbo/b2`);
    assert.ok(app.running);
    assert.deepEqual(app.linesMatching(/GApplication|Unknown option|Usage/), []);
  });
}
