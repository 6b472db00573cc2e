// Page-command relay, native half. Runs in the window shell's isolated script world, in the top
// frame only: page scripts and frames cannot see this world, its message handler or the
// invocation key below, which the window shell fills in per process and checks on every message.
(function () {
  "use strict";
  if (window.top !== window) return;

  const KEY = "__KNB_INVOKE_KEY__";
  const handler = window.webkit.messageHandlers["__KNB_HANDLER_NAME__"];

  function reply(message) {
    window.dispatchEvent(new CustomEvent("__knb-ipc-reply", { detail: JSON.stringify(message) }));
  }

  window.addEventListener("__knb-ipc-request", function (event) {
    const detail = event.detail;
    if (typeof detail !== "string") return;
    let id;
    try {
      id = JSON.parse(detail).id;
    } catch (e) {
      return;
    }
    event.preventDefault();
    handler.postMessage(JSON.stringify({ key: KEY, request: detail })).then(
      function (value) { reply({ id: id, ok: true, value: value === undefined ? null : value }); },
      function (error) { reply({ id: id, ok: false, error: String((error && error.message) || error) }); });
  });

  window.dispatchEvent(new CustomEvent("__knb-ipc-ready"));
})();
