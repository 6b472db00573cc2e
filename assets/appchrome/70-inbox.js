// The inbox badge: the count of inbox items that wait for the user, read with the portal's own
// sign-in token, shown on the inbox item, as the taskbar badge and, when it grows while the window
// is hidden or without focus, as a system notification.

let needs = 0;         // the count on display
let lastNotified = -1; // the count of the previous successful poll; -1 before the first one

// The token goes only to the page's own origin: the address is built from location.origin, so a
// <base> element of the page cannot send it elsewhere, and no cookie goes along.
function api(path) {
  return fetch(location.origin + "/v1" + path, {
    method: "GET",
    headers: { Authorization: "Bearer " + token(), Accept: "application/json" },
    credentials: "omit",
  }).then((response) => {
    if (!response.ok) throw new Error("HTTP " + response.status);
    return response.json();
  });
}

// `total` as a count: a missing, non-numeric or negative value counts as 0.
function inboxCount(body) {
  const total = body !== null && typeof body === "object" ? body.total : undefined;
  const n = typeof total === "number" ? total : typeof total === "string" && total.trim() !== "" ? Number(total) : NaN;
  return Number.isFinite(n) && n > 0 ? n : 0;
}

// The taskbar badge and the notification are the desktop interface's two commands, sent from this
// world with what the interface's badge and notify would send: the page's own `__RUVO_DESKTOP__`
// lives in the page's world, where a script of the page could replace what it is handed.
function applyInbox(body) {
  const n = inboxCount(body);
  if (n !== needs) {
    needs = n;
    paint();
  }
  // Math.round takes an exact half toward positive infinity, as the interface's badge does.
  call("ruvo_badge", { count: Math.max(0, Math.round(n)) });
  // The first poll of a document only sets the badges: a reload must not announce old items.
  if (lastNotified >= 0 && n > lastNotified && (document.hidden || !document.hasFocus())) {
    call("ruvo_notify", { title: "KELU Nimbo — " + T.inbox, body: T.needsNotify(n), path: "/nimbo" });
  }
  lastNotified = n;
}

// A failed request changes nothing; the next poll tries again.
function pollInbox() {
  if (!token() || NO_CHROME.test(location.pathname)) return;
  api("/nimbo/inbox").then(applyInbox).catch(() => {});
}
