// Page-command relay, native half. Runs in the window shell's isolated script world, in the top
// frame only: page scripts and frames cannot see this world, its message handler or the
// invocation key below, which the window shell fills in per process and checks on every message.
// It takes requests only from the page half's invoke function: they come as DOM events whose names
// are made from a per-document secret that no page script can learn, and replies go back the same
// way.
(function () {
  "use strict";
  if (window.top !== window) return;

  const KEY = "__KNB_INVOKE_KEY__";
  const handler = window.webkit.messageHandlers["__KNB_HANDLER_NAME__"];

  const HELLO = "__knb-ipc-hello";
  const READY = "__knb-ipc-ready";
  const SECRET = /^[0-9a-f]{32}$/;
  let replyName = null;

  function reply(message) {
    window.dispatchEvent(new CustomEvent(replyName, { detail: JSON.stringify(message) }));
  }

  function onRequest(event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    let id;
    try {
      id = JSON.parse(detail).id;
    } catch (e) {
      return;
    }
    event.preventDefault();
    // The document's own address, as this world sees it: page scripts cannot change what
    // `location` says here, so the window shell judges the page that really sent the command,
    // not whatever the web view shows by the time the message is handled.
    handler.postMessage(JSON.stringify({ key: KEY, page: location.href, request: detail })).then(
      function (value) { reply({ id: id, ok: true, value: value === undefined ? null : value, error: "" }); },
      function (error) { reply({ id: id, ok: false, value: null, error: String((error && error.message) || error) }); });
  }

  // The handshake with the page half (see ipc_relay_page.js): the first well-formed secret is taken
  // and no other after it. It must come while the document is still empty, that is at document
  // start, before any script of the page exists; a hello from later on is not the page half's.
  function onHello(event) {
    const secret = event.detail;
    if (typeof secret !== "string" || !SECRET.test(secret)) return;
    const root = document.documentElement;
    if (document.readyState !== "loading" || (root && root.firstChild)) return;
    window.removeEventListener(HELLO, onHello);
    event.preventDefault();
    replyName = "__knb-ipc-r-" + secret;
    window.addEventListener("__knb-ipc-q-" + secret, onRequest);
  }

  window.addEventListener(HELLO, onHello);
  window.dispatchEvent(new CustomEvent(READY));
  // Every event a page script could name is ignored from here on; when the page half has not
  // spoken yet, it is next in line, still before the page's own scripts.

  // WebKit does not say which frame a navigation is for. The top document reports the links and
  // forms of its own that are about to navigate it, so the window shell can tell these from the
  // navigations of frames. Events of frames never reach this window.
  function intent(url, form) {
    handler.postMessage(JSON.stringify({ key: KEY, intent: { url: String(url), form: form } })).catch(function () {});
  }

  function targetsThisWindow(target) {
    return !target || target === "_self" || target === "_top" || target === "_parent";
  }

  window.addEventListener("click", function (event) {
    if (event.button !== 0) return;
    let node = event.target;
    while (node && !(node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement)) node = node.parentNode;
    if (!node || !node.href) return;
    const base = document.querySelector("base[target]");
    const target = node.getAttribute("target") || (base ? base.getAttribute("target") : "");
    if (targetsThisWindow(target)) intent(node.href, false);
  }, true);

  window.addEventListener("submit", function (event) {
    const form = event.target;
    if (!(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const action = (submitter && submitter.hasAttribute("formaction")) ? submitter.formAction : form.action;
    const target = (submitter && submitter.getAttribute("formtarget")) || form.getAttribute("target") || "";
    if (targetsThisWindow(target)) intent(action, true);
  }, true);
})();
