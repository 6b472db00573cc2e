// A user's hand on the display: real clicks (XTest through xdotool), so the page sees trusted
// input with a user activation, and the windows they land in.
import { execFile } from "node:child_process";
import { promisify } from "node:util";

import { waitFor, windowsNamed } from "./lib.mjs";

const run = promisify(execFile);

export const MAIN_TITLE = "KELU Nimbo";
export const CONSOLE_TITLE = "KELU Nimbo — Console";

// The visible top-level windows titled exactly `title`.
export async function windowsTitled(title) {
  return (await windowsNamed(title)).filter((w) => w.title === title);
}

export async function mainWindow() {
  const found = await waitFor("the main window", async () => {
    const ws = await windowsTitled(MAIN_TITLE);
    return ws.length === 1 ? ws : null;
  });
  return found[0];
}

// One left click at (dx, dy) inside the window; its middle when no point is given. The window is
// raised first, so a window opened since (a console window) does not take the click.
export async function clickIn(win, dx = win.width / 2, dy = win.height / 2) {
  await run("xdotool", ["windowraise", win.id]);
  await run("xdotool", ["mousemove", String(Math.round(win.x + dx)), String(Math.round(win.y + dy)), "click", "1"]);
}

// The colour of one pixel of a screenshot, as "#rrggbb".
export async function pixelOf(file, x, y) {
  const { stdout } = await run("convert", [file, "-crop", `1x1+${Math.round(x)}+${Math.round(y)}`, "+repage",
    "-format", "#%[hex:p{0,0}]", "info:"]);
  return stdout.trim().toLowerCase().slice(0, 7);
}
