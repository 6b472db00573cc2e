// A small HTTPS server for the updater service's tests: serves the files of one folder with the
// given certificate on 127.0.0.1 at a free port, and prints the port on its first line of output.
// "/stall/..." answers with headers and then never sends the body.
import fs from "node:fs";
import https from "node:https";
import path from "node:path";

const [root, certFile, keyFile] = process.argv.slice(2);
const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  const name = decodeURIComponent(new URL(req.url, "https://localhost").pathname);
  if (name.startsWith("/stall/")) {
    res.writeHead(200, { "content-type": "application/octet-stream", "content-length": "1000" });
    return;  // the body never comes
  }
  const file = path.join(root, path.normalize(name));
  if (!file.startsWith(root + path.sep) || !fs.existsSync(file)) {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, { "content-type": "application/octet-stream" });
  fs.createReadStream(file).pipe(res);
});
server.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${server.address().port}\n`);
});
// Ends with the test program: its standard input closes when the test program exits.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
