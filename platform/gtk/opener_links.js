// The opener service's page script (top frame, document start, after the relay). A click that
// would open a web link, a mail or a telephone address in a new window (the link targets "_blank",
// itself or through the document's base element, or Ctrl or Shift is held) is taken from the web
// view and asked of the opener service's own command instead. No page is granted that command,
// so such a click opens nothing and never becomes a new-window request.
(function () {
  "use strict";
  if (window.top !== window) return;
  const internals = window.__knbInternals;
  const invoke = internals && internals.invoke;
  const SCHEMES = ["http:", "https:", "mailto:", "tel:"];

  function linkOf(event) {
    const path = event.composedPath ? event.composedPath() : [];
    for (const node of path) {
      if (node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement) return node;
    }
    return null;
  }

  window.addEventListener("click", function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const link = linkOf(event);
    if (!link || !link.href) return;
    let url;
    try {
      url = new URL(link.href);
    } catch (e) {
      return;
    }
    if (SCHEMES.indexOf(url.protocol) < 0) return;
    const base = document.querySelector("base[target]");
    const target = link.target || (base ? base.target : "");
    if (target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
    event.preventDefault();
    if (typeof invoke === "function") {
      invoke("plugin:opener|open_url", { url: url.href }).catch(function () {});
    }
  });
})();
