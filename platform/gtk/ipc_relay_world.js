// Page-command relay, native half. Runs in the shell's script world, in the top frame only: page
// scripts and frames cannot see this world, its message handler or the invocation key below, which
// the window shell fills in per process and checks on every message.
//
// Two kinds of sender. Requests of the page's world come only from the page half's invoke function:
// DOM events whose names are made from a per-document secret that no page script can learn, and
// replies go back the same way; they are sent marked as the page's. The shell's own scripts in this
// world (the frame) get this world's `__knbInternals.invoke`, whose messages are marked as the
// shell's. Page scripts cannot run code in this world, so they cannot send under that mark.
(function () {
  "use strict";
  if (window.top !== window) return;
  // Once per window. document.open() makes WebKit run the document-start scripts again in the same
  // window: a second run would take a new handshake from whoever sends the first one, and the
  // page's own scripts exist by then. The first run's listeners stay and keep serving the page's
  // desktop interface.
  if (window.__knbRelay) return;
  Object.defineProperty(window, "__knbRelay", { value: true });

  const KEY = "__KNB_INVOKE_KEY__";
  const handler = window.webkit.messageHandlers["__KNB_HANDLER_NAME__"];

  // The document's own address, as this world sees it: page scripts cannot change what
  // `location` says here, so the window shell judges the page that really sent the command,
  // not whatever the web view shows by the time the message is handled.
  function post(world, request) {
    return handler.postMessage(JSON.stringify({ key: KEY, world: world, page: location.href, request: request }));
  }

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
    post("page", detail).then(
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

  // The shell's own scripts of this world send their commands through this, as the shell.
  Object.defineProperty(window, "__knbInternals", {
    value: Object.freeze({
      invoke: function (command, args) {
        return post("shell", JSON.stringify({ id: 0, cmd: String(command), args: args === undefined ? {} : args }));
      },
    }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
  // Every event a page script could name is ignored from here on; when the page half has not
  // spoken yet, it is next in line, still before the page's own scripts.

  // WebKit does not say which frame a navigation is for. The top document reports the links and
  // forms of its own that the user is about to navigate it with, so the window shell can tell
  // these from the navigations of frames. Events of frames never reach this window.
  //
  // Only what the user did is reported: a click the user made (`isTrusted`, which the engine sets
  // and no script of the page can forge or redefine in this world), and a form the user submits by
  // such a click or key press. A page's `a.click()`, a click event it dispatches and a form it
  // submits by script are navigations of the page's making, judged where they land like a
  // script's location change. One press reports at most one navigation.
  function intent(url, form) {
    handler.postMessage(JSON.stringify({ key: KEY, intent: { url: String(url), form: form } })).catch(function () {});
  }

  function targetsThisWindow(target) {
    return !target || target === "_self" || target === "_top" || target === "_parent";
  }

  // The user's last press, for as long as the task that delivers it runs: a form the user submits
  // is submitted within it (a click on its button, Enter in one of its fields). A script's
  // requestSubmit() also fires a trusted submit event, so the event alone does not say who asked.
  let press = null;
  function notePress(event) {
    const mine = press = { target: event.target };
    setTimeout(function () { if (press === mine) press = null; }, 0);
  }
  function takePress(within) {
    const mine = press;
    if (!mine || !within.some(function (node) { return node && node.contains(mine.target); })) return false;
    press = null;
    return true;
  }

  // Of the keys, only Enter submits a form (a key that presses a button makes a click): typing in
  // a form's field gives a page's script no submission to ride on.
  window.addEventListener("keydown", function (event) {
    if (event.isTrusted && event.key === "Enter") notePress(event);
  }, true);

  window.addEventListener("click", function (event) {
    if (!event.isTrusted) return;
    notePress(event);
    if (event.button !== 0) return;
    let node = event.target;
    while (node && !(node instanceof HTMLAnchorElement || node instanceof HTMLAreaElement)) node = node.parentNode;
    if (!node || !node.href) return;
    // A download link of the page's own origin (a blob: it made included) does not navigate the
    // window: the web view saves it, and the download hook judges it.
    if (node.hasAttribute("download") && new URL(node.href).origin === location.origin) return;
    const base = document.querySelector("base[target]");
    const target = node.getAttribute("target") || (base ? base.getAttribute("target") : "");
    if (targetsThisWindow(target) && takePress([node])) intent(node.href, false);
  }, true);

  window.addEventListener("submit", function (event) {
    const form = event.target;
    if (!event.isTrusted || !(form instanceof HTMLFormElement)) return;
    const submitter = event.submitter;
    const action = (submitter && submitter.hasAttribute("formaction")) ? submitter.formAction : form.action;
    const target = (submitter && submitter.getAttribute("formtarget")) || form.getAttribute("target") || "";
    if (targetsThisWindow(target) && takePress([form, submitter])) intent(action, true);
  }, true);
})();
