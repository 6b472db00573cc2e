// Portal downloads that must each land as a file of their own inside Downloads: many of one name at
// once, names at the length limit, and a Downloads folder where links wait under the names the web
// view would write to. Every notice must name a file that exists, and nothing is written anywhere
// else.
import { test } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

import { page, sendHtml } from "./fake_portal.mjs";
import { START_URL, openScenario, sleep, waitFor, waitForPortalPage } from "./lib.mjs";

const DONE = "Đã tải xong";
const SUFFIX = " — trong thư mục Tải xuống";

function useDownloadsFolder(sandbox) {
  const folder = path.join(sandbox.home, "Downloads");
  fs.mkdirSync(folder, { recursive: true });
  fs.writeFileSync(path.join(sandbox.config, "user-dirs.dirs"), `XDG_DOWNLOAD_DIR="$HOME/Downloads"\n`);
  return folder;
}

// Every Notify call on the scenario's bus, {summary, body}, in order. dunst keeps only its last
// twenty in its history; the bus sees them all.
function watchNotifications(t, bus) {
  const child = spawn("dbus-monitor", ["--session",
    "type='method_call',interface='org.freedesktop.Notifications',member='Notify'"], {
    env: { ...process.env, ...bus.env },
    stdio: ["ignore", "pipe", "ignore"],
  });
  let text = "";
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (d) => (text += d));
  t.after(() => child.kill("SIGTERM"));
  return () => text.split(/^method call /m).slice(1).filter((m) => m.includes("member=Notify")).map((m) => {
    const strings = [...m.matchAll(/^\s+string "(.*)"$/gm)].map((x) => x[1]);
    // app name, icon, summary, body
    return { summary: strings[2], body: strings[3] };
  });
}

// The portal's start page starts one download per entry of `names`, all at once: each in a frame
// of its own (`/dl/<i>?name=…`, answered as an attachment of that name), since a second click on a
// download link in one document cancels the first while it waits for a connection.
function startDownloads(portal, names) {
  portal.routes.set("portal /nimbo", (url, req, res) => sendHtml(res, page("KELU Portal", "<h1>Tải xuống</h1>", `
var NAMES = ${JSON.stringify(names)};
setTimeout(function () {
  NAMES.forEach(function (name, i) {
    var f = document.createElement("iframe");
    f.width = 4;
    f.height = 4;
    f.src = "/dl/" + i + "?name=" + encodeURIComponent(name);
    document.body.appendChild(f);
  });
  report("downloads-started", { count: NAMES.length });
}, 500);`)));
}

// /dl/<i>: headers and a few bytes at once, the rest of the body with every other body that is
// waiting, once a second. The web view gives a download its place only when it has seen enough of
// the body to know its type, so downloads that end together are placed together, as concurrent
// downloads of a busy user are. Each file's content names its request.
function serveDownloads(t, portal) {
  const waiting = [];
  const flush = setInterval(() => {
    for (const res of waiting.splice(0)) res.end();
  }, 1000);
  t.after(() => clearInterval(flush));
  const handler = (url, req, res) => {
    const i = url.pathname.slice("/dl/".length);
    const name = encodeURIComponent(url.searchParams.get("name"));
    res.writeHead(200, { "content-type": "application/octet-stream",
      "content-disposition": `attachment; filename*=UTF-8''${name}`, "cache-control": "no-store" });
    res.write(`file ${i}\n`);
    waiting.push(res);
  };
  for (let i = 0; i < 64; ++i) portal.routes.set(`portal /dl/${i}`, handler);
}

function entries(folder) {
  return fs.readdirSync(folder).sort();
}

// A scenario whose start page downloads `names` at once, into a Downloads folder that `prepare`
// may fill first; waits until every download has ended with a notice or a failure line.
async function downloadAll(t, name, names, prepare = () => {}) {
  const s = await openScenario(t, name, { scenario: "plain" });
  const folder = useDownloadsFolder(s.sandbox);
  prepare(folder, s.sandbox);
  startDownloads(s.portal, names);
  serveDownloads(t, s.portal);
  const notices = watchNotifications(t, s.bus);
  const app = s.start();
  await waitForPortalPage(s.portal, (r) => r.href === START_URL);
  await waitFor("the downloads started", () => s.portal.reportsOf("downloads-started")[0]);
  const failures = () => app.linesMatching("[nav] tải thất bại");
  await waitFor(`${names.length} notices or failure lines`, () => notices().length + failures().length >= names.length,
    60000, 250);
  await sleep(1000);
  t.diagnostic(`files: ${entries(folder).length}, notices: ${notices().length}, failures: ${failures().length}`);
  // Where the web view wrote them keeps nothing once they are in place.
  const staging = path.join(s.sandbox.cache, "net.kelu.nimbo-downloads");
  assert.deepEqual(fs.existsSync(staging) ? fs.readdirSync(staging) : [], []);
  return { folder, notices: notices(), failures: failures() };
}

// Every file's notice names it, and every notice names a file: as many notices as files.
function assertNoticesNameTheFiles(notices, files) {
  const named = notices.filter((n) => n.summary === DONE).map((n) => n.body);
  for (const body of named) assert.ok(body.endsWith(SUFFIX), body);
  assert.deepEqual(named.map((b) => b.slice(0, -SUFFIX.length)).sort(), [...files].sort());
}

for (const count of [5, 50]) {
  test(`${count} downloads of one name at once: ${count} files, ${count} notices, each naming its file`, async (t) => {
    const { folder, notices, failures } = await downloadAll(t, `same-name-${count}`, Array(count).fill("same.pdf"));
    const files = entries(folder);
    assert.deepEqual(failures, []);
    assert.deepEqual(files, ["same.pdf", ...Array.from({ length: count - 1 }, (_, k) => `same (${k + 1}).pdf`)].sort());
    // Nothing lost: each request's content is in exactly one file.
    const contents = files.map((f) => fs.readFileSync(path.join(folder, f), "utf8")).sort();
    assert.deepEqual(contents, Array.from({ length: count }, (_, i) => `file ${i}\n`).sort());
    assertNoticesNameTheFiles(notices, files);
  });
}

test("links waiting in Downloads under the web view's names are never written through", async (t) => {
  let victim, nowhere;
  const { folder, notices, failures } = await downloadAll(t, "planted-links",
    ["planted.pdf", "dangling.pdf", "linked.pdf"], (downloads, sandbox) => {
      victim = path.join(sandbox.home, "victim-wk.txt");
      nowhere = path.join(sandbox.home, "nowhere.txt");
      fs.writeFileSync(victim, "untouched\n");
      // The web view writes "<name>.wkdownload" before the file itself.
      fs.symlinkSync(victim, path.join(downloads, "planted.pdf.wkdownload"));
      fs.symlinkSync(victim, path.join(downloads, "linked.pdf"));
      fs.symlinkSync(nowhere, path.join(downloads, "dangling.pdf"));
      fs.symlinkSync(nowhere, path.join(downloads, "dangling.pdf.wkdownload"));
    });
  assert.equal(fs.readFileSync(victim, "utf8"), "untouched\n");
  assert.ok(!fs.existsSync(nowhere), "nothing made at a link's target");
  assert.deepEqual(failures, []);
  const saved = ["planted.pdf", "dangling (1).pdf", "linked (1).pdf"];
  assert.deepEqual(entries(folder), [...saved, "dangling.pdf", "dangling.pdf.wkdownload", "linked.pdf",
                                     "planted.pdf.wkdownload"].sort());
  saved.forEach((name, i) => {
    const file = path.join(folder, name);
    assert.ok(fs.lstatSync(file).isFile(), `${name} is a file of its own`);
    assert.equal(fs.readFileSync(file, "utf8"), `file ${i}\n`);
  });
  for (const link of ["planted.pdf.wkdownload", "linked.pdf", "dangling.pdf", "dangling.pdf.wkdownload"]) {
    assert.ok(fs.lstatSync(path.join(folder, link)).isSymbolicLink(), `${link} is left as it was`);
  }
  assertNoticesNameTheFiles(notices, saved);
});

test("names at the length limit are saved whole, cut between characters and never before a dot or space", async (t) => {
  const doc = "\u{1F4C4}"; // four bytes in UTF-8
  const { folder, notices, failures } = await downloadAll(t, "long-names", [
    // 80 characters of four bytes: the base is cut to the 62 characters that fit a file name.
    doc.repeat(80) + ".pdf",
    // The cut at 251 bytes of the base falls right after a dot, then right after a space.
    doc.repeat(61) + "abcdef.ghij.pdf",
    doc.repeat(61) + "uvwxyz klmn.pdf",
  ]);
  assert.deepEqual(failures, []);
  const expected = [doc.repeat(62) + ".pdf", doc.repeat(61) + "abcdef.pdf", doc.repeat(61) + "uvwxyz.pdf"];
  assert.deepEqual(entries(folder), [...expected].sort());
  for (const name of expected) assert.ok(Buffer.byteLength(name) <= 255, name);
  assertNoticesNameTheFiles(notices, expected);
});
