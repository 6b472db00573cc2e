// Page-command relay, page half. Runs in the page's own script world, in the top frame only, at
// document start and before the main window's initialisation script, so that script finds:
//
//   window.__knbInternals.invoke(command, args) -> Promise of the command's reply
//
// (a frozen object on a non-enumerable, deletable global). `args` is sent as JSON; an ArrayBuffer
// or a typed array is sent as raw bytes. The promise is rejected with an Error when the window
// shell refuses the command or its handler answers with an error. This backend defines no public
// page global besides it; the reserved name `__knbShell` stays unused.
//
// The page cannot reach the native message handler: it lives in an isolated script world whose
// half of the relay (ipc_relay_world.js) takes requests from DOM events on the top window.
(function () {
  "use strict";
  if (window.top !== window) return;

  const REQUEST = "__knb-ipc-request";
  const REPLY = "__knb-ipc-reply";
  const READY = "__knb-ipc-ready";
  // Taken now, before any page script runs, so later changes to the globals do not redirect us.
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const CustomEventCtor = CustomEvent;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const isView = ArrayBuffer.isView;
  const ArrayBufferCtor = ArrayBuffer;
  const Uint8 = Uint8Array;
  const toArray = Array.from;
  const pending = new Map();
  const queued = [];
  let nextId = 1;

  // The world half cancels each request it takes; an uncancelled one arrived before it was
  // listening and waits for its ready signal.
  function send(detail) {
    const event = new CustomEventCtor(REQUEST, { detail: detail, cancelable: true });
    if (dispatch.call(window, event)) queued.push(detail);
  }

  listen.call(window, READY, function () {
    const waiting = queued.splice(0, queued.length);
    for (const detail of waiting) send(detail);
  });

  listen.call(window, REPLY, function (event) {
    let message;
    try {
      message = parse(event.detail);
    } catch (e) {
      return;
    }
    const entry = pending.get(message && message.id);
    if (!entry) return;
    pending.delete(message.id);
    if (message.ok) entry.resolve(message.value);
    else entry.reject(new ErrorCtor(String(message.error)));
  });

  function body(id, command, args) {
    if (args instanceof ArrayBufferCtor || isView(args)) {
      const bytes = args instanceof ArrayBufferCtor ? new Uint8(args)
        : new Uint8(args.buffer, args.byteOffset, args.byteLength);
      return stringify({ id: id, cmd: String(command), raw: toArray(bytes) });
    }
    return stringify({ id: id, cmd: String(command), args: args === undefined ? {} : args });
  }

  function invoke(command, args) {
    return new PromiseCtor(function (resolve, reject) {
      const id = nextId++;
      let detail;
      try {
        detail = body(id, command, args);
      } catch (e) {
        reject(e);
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      send(detail);
    });
  }

  Object.defineProperty(window, "__knbInternals", {
    value: Object.freeze({ invoke: invoke }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
})();
