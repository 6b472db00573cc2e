// The reachability probe's counterpart in its tests: an HTTPS server on 127.0.0.1 and a plain TCP
// "proxy" beside it. It prints both ports on its first line ("<https> <proxy>"), then one JSON line
// per request it sees: {method, path, headers, connection} (the number of the TCP connection it
// came on), or {proxy: true} for each connection to the proxy.
//   /               200
//   /status/<n>     n
//   /hops/<n>       302 to /hops/<n-1>; /hops/0 is 200
//   /silent         never answers
import fs from "node:fs";
import https from "node:https";
import net from "node:net";

const [certFile, keyFile] = process.argv.slice(2);
const say = (value) => process.stdout.write(`${JSON.stringify(value)}\n`);
let connections = 0;
const server = https.createServer({ cert: fs.readFileSync(certFile), key: fs.readFileSync(keyFile) }, (req, res) => {
  say({ method: req.method, path: req.url, headers: Object.keys(req.headers).sort(), connection: req.socket.knbId });
  const [, kind, n] = req.url.split("/");
  if (kind === "silent") return;
  if (kind === "status") return res.writeHead(Number(n)).end();
  if (kind === "hops" && Number(n) > 0) return res.writeHead(302, { location: `/hops/${Number(n) - 1}` }).end();
  res.writeHead(200, { "content-type": "text/plain" }).end("body a HEAD never gets");
});
server.on("secureConnection", (socket) => (socket.knbId = ++connections));
const proxy = net.createServer((socket) => {
  say({ proxy: true });
  socket.destroy();
});
server.listen(0, "127.0.0.1", () => proxy.listen(0, "127.0.0.1", () => {
  process.stdout.write(`${server.address().port} ${proxy.address().port}\n`);
}));
// Ends with the test program: its standard input closes when the test program exits.
process.stdin.on("end", () => process.exit(0));
process.stdin.resume();
