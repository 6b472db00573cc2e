// Starts the test build against the fake portal on a signed-in page, waits for the first portal
// page to be painted and saves a screenshot. Used by the README's run command (scripts/run.sh).
//
// Usage: node tests/e2e/show_app.mjs SCREENSHOT [--stay]
//   without --stay (under Xvfb): exits once the screenshot is saved;
//   with --stay (on a real display, with its session bus): keeps the application and the fake
//   portal running until the application ends.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { openScenario, screenshotWhenPainted, waitForPortalPage } from "./lib.mjs";

const run = promisify(execFile);
const [target, mode] = process.argv.slice(2);
if (!target) {
  console.error("usage: show_app.mjs SCREENSHOT [--stay]");
  process.exit(2);
}
const stay = mode === "--stay";
const s = await openScenario(null, "run", { scenario: "signed-in", inboxTotal: 3 }, { useSessionBus: stay });
let status = 0;
try {
  const app = s.start();
  await waitForPortalPage(s.portal, () => true, 60000);
  // The main window sits at the display's top left corner with its first-start size.
  await run("convert", [await screenshotWhenPainted("run"), "-crop", "1320x840+0+0", "+repage", target]);
  console.log(`screenshot saved: ${target}`);
  if (stay) {
    console.log("the application runs against the fake portal; close it from its tray menu or press Ctrl+C");
    process.once("SIGINT", () => app.stop("SIGTERM"));
    const { code } = await app.exit;
    status = code ?? 0;
  }
} catch (e) {
  console.error(String(e));
  status = 1;
} finally {
  await s.finish();
}
process.exit(status);
