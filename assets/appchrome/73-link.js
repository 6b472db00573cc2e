// Sign-in by device code, after the OAuth 2.0 device authorization grant (RFC 8628): the frame
// asks the portal for a code, shows it with a QR code of the portal's link page, and polls until
// the user has approved the code in a browser where they are (or can get) signed in. Google and
// Apple refuse embedded web views, so a click on the portal's own buttons for them leads here too.

let banner = null;    // the sign-in banner, when one is shown
let modal = null;     // the sign-in dialog: { el, scrim, _code }
let linkRun = 0;      // grows with every run and every close; older replies and timers stop
let autoOpen = false; // whether the next code is opened in the system browser at once

const EXT_LOGIN = /google|apple/i;
// Every access token of the portal begins with this; anything else is not a sign-in.
const ACCESS_TOKEN_PREFIX = "pt_";
const DEVICE_GRANT = "urn:ietf:params:oauth:grant-type:device_code";
const MIN_INTERVAL_S = 5;
const SLOW_DOWN_S = 5;
const DEFAULT_LIFETIME_S = 600;
const DONE_DELAY_MS = 500;
// The longest delay a timer takes as it is; a longer one would fire at once.
const MAX_TIMER_MS = 2147483647;

// "/login", alone or followed by "/" and more; a path holds no "?" or "#".
function onSignInPage(path) {
  return /^\/login(?:\/|$)/.test(path);
}

function linkBanner(path) {
  const wanted = onSignInPage(path) && token() === "";
  if (wanted && !banner && root) {
    banner = document.createElement("div");
    banner.className = "lk";
    banner.innerHTML = "<p>" + esc(T.linkLead) + '</p><button type="button" class="btn pri">' + ic("link", 18) +
      "<span>" + esc(T.linkBtn) + "</span></button>";
    banner.querySelector("button").addEventListener("click", (event) => {
      if (userClick(event)) openLink(false);
    });
    root.append(banner);
  } else if (!wanted && banner) {
    banner.remove();
    banner = null;
  }
}

// Listens on the window in the capture phase, ahead of every listener of the portal. Only a
// user's own click counts: a script of the page cannot start a run or open the browser.
function onExtLoginClick(event) {
  if (!userClick(event) || !onSignInPage(location.pathname) || token() !== "") return;
  if (!(event.target instanceof Element) || (host && host.contains(event.target))) return;
  const control = event.target.closest("button, a");
  if (!control || (host && host.contains(control))) return;
  if (!EXT_LOGIN.test(control.textContent || "")) return;
  event.preventDefault();
  event.stopImmediatePropagation();
  openLink(true);
}

function openLink(openBrowser) {
  autoOpen = openBrowser === true;
  if (modal || !root) return;
  const layer = openLayer("md", "dialog", closeLink, onLinkClick);
  modal = { el: layer.el, scrim: layer.scrim, _code: "" };
  modal.el.setAttribute("aria-label", T.linkTitle);
  startLink();
}

function closeLink() {
  linkRun += 1;
  if (!modal) return;
  closeLayer(modal);
  modal = null;
}

function linkView(html) {
  if (modal) modal.el.innerHTML = "<h3>" + esc(T.linkTitle) + "</h3>" + html;
}

function spinner() {
  return '<span class="spin" aria-hidden="true"></span>';
}

// A POST to the page's own origin without cookie or token. Gives { ok, body }; a network failure
// or a body that is not JSON rejects.
function postJson(path, body) {
  return fetch(location.origin + path, {
    method: "POST",
    credentials: "omit",
    headers: { "Content-Type": "application/json", Accept: "application/json" },
    body: JSON.stringify(body),
  }).then((response) => response.json().then((data) => ({
    ok: response.ok, body: data !== null && typeof data === "object" ? data : {},
  })));
}

function startLink() {
  const run = ++linkRun;
  linkView('<p class="st">' + spinner() + "</p>");
  const request = {
    client_kind: "app", client_name: "KELU Nimbo", hostname: KNB.device, os: KNB.os, version: KNB.v, scopes: KNB.scopes,
  };
  postJson("/v1/link/device/start", request).then((reply) => {
    if (!reply.ok) throw new Error("start refused");
    return reply.body;
  }).then((start) => {
    if (run === linkRun) showCode(run, start);
  }, () => {
    if (run === linkRun) endLink(T.failed);
  });
}

// Never longer than the dialog lives: a larger interval (or an infinite one) would wait past the
// code's end.
function pollInterval(value, life) {
  const seconds = typeof value === "number" && value > 0 ? Math.max(MIN_INTERVAL_S, value) : MIN_INTERVAL_S;
  return Math.min(seconds, life);
}

// A lifetime that is not a positive number would end the run before its first poll.
function lifetime(value) {
  return typeof value === "number" && Number.isFinite(value) && value > 0 ? value : DEFAULT_LIFETIME_S;
}

function showCode(run, start) {
  const code = start.user_code === undefined || start.user_code === null ? "" : String(start.user_code);
  linkView("<p>" + esc(T.linkStep) + '</p><div class="code">' + esc(code) + '</div><div class="qr" id="knb-qr"></div>' +
    buttonRow([["open", T.openBrowser, "pri"], ["copy", T.copy, "", code]]) +
    '<p class="st" id="knb-st">' + spinner() + esc(T.waiting) + "</p>" + buttonRow([["close", T.close, ""]]));
  modal._code = code;
  if (autoOpen) {
    autoOpen = false;
    call("nmb_open_link", { code });
  }
  callR("nmb_qr", { code }).then((svg) => showQr(run, svg), () => showQr(run, ""));
  const life = lifetime(start.expires_in);
  poll(run, start.device_code, pollInterval(start.interval, life), Date.now() + life * 1000, life);
}

// The QR picture goes into the dialog rebuilt, never as markup: the reply is parsed as SVG and
// only what the encoder draws is copied over, element by element and attribute by attribute (names
// compared in any letter case, each value of the shape the encoder writes). Anything else, a
// style, an event handler, a link, another element, refuses the whole picture.
const SVG_NS = "http://www.w3.org/2000/svg";
const QR_NUMBER = /^\d+(?:\.\d+)?$/;
const QR_COLOUR = /^#[0-9a-f]{3,8}$/i;
const QR_ATTRIBUTES = Object.freeze(Object.assign(Object.create(null), {
  svg: Object.assign(Object.create(null), {
    version: QR_NUMBER, width: QR_NUMBER, height: QR_NUMBER, viewbox: /^\d+(?:\.\d+)?(?: \d+(?:\.\d+)?){3}$/,
    "shape-rendering": /^(?:auto|crispedges|optimizespeed|geometricprecision)$/i,
  }),
  rect: Object.assign(Object.create(null), {
    x: QR_NUMBER, y: QR_NUMBER, width: QR_NUMBER, height: QR_NUMBER, fill: QR_COLOUR,
  }),
  path: Object.assign(Object.create(null), { fill: QR_COLOUR, d: /^[MmHhVvZz0-9 .]*$/ }),
}));
const QR_NAMES = Object.freeze(Object.assign(Object.create(null), { viewbox: "viewBox" }));

// A copy of one element of the reply with its permitted attributes, or null.
function qrElement(source, name) {
  const allowed = QR_ATTRIBUTES[name];
  const copy = document.createElementNS(SVG_NS, name);
  for (const attr of source.attributes) {
    const key = attr.name.toLowerCase();
    if (name === "svg" && key === "xmlns" && attr.value === SVG_NS) continue;
    const shape = allowed[key];
    if (!shape || !shape.test(attr.value)) return null;
    copy.setAttribute(QR_NAMES[key] || key, attr.value);
  }
  return copy;
}

// The picture to show for a reply of nmb_qr, or null when the reply is not one the encoder drew.
function qrPicture(reply) {
  if (typeof reply !== "string" || reply === "") return null;
  const source = new DOMParser().parseFromString(reply, "image/svg+xml").documentElement;
  if (!source || source.namespaceURI !== SVG_NS || source.localName.toLowerCase() !== "svg") return null;
  const svg = qrElement(source, "svg");
  if (!svg) return null;
  for (const node of source.childNodes) {
    if (node.nodeType === Node.TEXT_NODE && node.data.trim() === "") continue;
    const svgElement = node.nodeType === Node.ELEMENT_NODE && node.namespaceURI === SVG_NS;
    const name = svgElement ? node.localName.toLowerCase() : "";
    if ((name !== "rect" && name !== "path") || node.childNodes.length > 0) return null;
    const shape = qrElement(node, name);
    if (!shape) return null;
    svg.appendChild(shape);
  }
  return svg;
}

// A reply of an older run, or one that comes after the dialog left its waiting view, is dropped.
function showQr(run, reply) {
  const box = run === linkRun && modal ? modal.el.querySelector("#knb-qr") : null;
  if (!box) return;
  let svg = null;
  try {
    svg = qrPicture(reply);
  } catch (e) {
    svg = null;
  }
  if (svg) box.appendChild(svg);
  else box.remove();
}

function tokenOf(reply) {
  if (!reply.ok) return "";
  const d = reply.body;
  if (typeof d.access_token === "string" && d.access_token !== "") return d.access_token;
  return typeof d.token === "string" ? d.token : "";
}

function errorOf(body) {
  const error = body.error;
  if (error !== null && typeof error === "object") return typeof error.code === "string" ? error.code : "";
  return typeof error === "string" ? error : "";
}

function poll(run, deviceCode, interval, deadline, life) {
  setTimeout(() => {
    if (run !== linkRun) return;
    if (Date.now() > deadline) {
      endLink(T.expired);
      return;
    }
    postJson("/v1/link/device/token", { device_code: deviceCode, grant_type: DEVICE_GRANT }).then((reply) => {
      if (run !== linkRun) return;
      const accessToken = tokenOf(reply);
      if (accessToken.startsWith(ACCESS_TOKEN_PREFIX)) {
        signedIn(accessToken);
        return;
      }
      const error = errorOf(reply.body);
      if (error === "expired_token") endLink(T.expired);
      else if (error === "access_denied") endLink(T.denied);
      else poll(run, deviceCode, error === "slow_down" ? slower(interval, life) : interval, deadline, life);
    }, () => poll(run, deviceCode, slower(interval, life), deadline, life));
  }, Math.min(interval * 1000, MAX_TIMER_MS));
}

function slower(interval, life) {
  return Math.min(interval + SLOW_DOWN_S, life);
}

// The move to /nimbo is a full load that replaces the sign-in page in the history; it is not
// tied to the run, so closing the dialog in the meantime does not stop it.
function signedIn(accessToken) {
  try {
    localStorage.setItem("kelu_pt", accessToken);
  } catch (e) {}
  const status = modal ? modal.el.querySelector("#knb-st") : null;
  if (status) status.textContent = T.done;
  setTimeout(() => location.replace(location.origin + "/nimbo"), DONE_DELAY_MS);
}

function endLink(msg) {
  linkView("<p>" + esc(msg) + "</p>" + buttonRow([["retry", T.retry, "pri"], ["close", T.close, ""]]));
}

function onLinkClick(event) {
  const target = modal ? actionOf(event, modal.el, "data-act") : null;
  if (!target) return;
  const act = target.getAttribute("data-act");
  if (act === "close") closeLink();
  else if (act === "retry") startLink();
  else if (act === "open") call("nmb_open_link", { code: modal._code || "" });
  else if (act === "copy") copyCode(target);
}

// A clipboard that is missing or refuses leaves the label as it was.
function copyCode(button) {
  const label = T.copied;
  try {
    navigator.clipboard.writeText(button.getAttribute("data-code") || "").then(() => {
      button.textContent = label;
    }, () => {});
  } catch (e) {}
}
