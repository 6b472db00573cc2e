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
// half of the relay (ipc_relay_world.js) takes requests from DOM events on the top window. Those
// events carry names made from a secret that this script draws per document and hands to the
// isolated half in a handshake that ends before any page script runs; the isolated half accepts
// one handshake per document and listens on nothing else. A page script therefore cannot send a
// request, see a reply or answer one: it cannot name the events. Everything used once the page's
// scripts run is taken here first, so built-ins they replace later are never called.
(function () {
  "use strict";
  if (window.top !== window) return;

  const HELLO = "__knb-ipc-hello";
  const READY = "__knb-ipc-ready";
  const win = window;
  const apply = Reflect.apply;
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const CustomEventCtor = CustomEvent;
  const PromiseCtor = Promise;
  const ErrorCtor = Error;
  const StringCtor = String;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const listen = EventTarget.prototype.addEventListener;
  const unlisten = EventTarget.prototype.removeEventListener;
  const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, "detail").get;
  const keysOf = Object.keys;
  const isArray = Array.isArray;
  const setPrototype = Object.setPrototypeOf;
  const isView = ArrayBuffer.isView;
  const getterOf = (owner, name) => Object.getOwnPropertyDescriptor(owner, name).get;
  const TypedArrayProto = Object.getPrototypeOf(Uint8Array.prototype);
  const bufferLength = getterOf(ArrayBuffer.prototype, "byteLength");
  const viewBuffer = getterOf(TypedArrayProto, "buffer");
  const viewOffset = getterOf(TypedArrayProto, "byteOffset");
  const viewLength = getterOf(TypedArrayProto, "byteLength");
  const Uint8 = Uint8Array;

  // 128 random bits, in hexadecimal.
  const bytes = crypto.getRandomValues(new Uint8(16));
  let secret = "";
  for (let i = 0; i < 16; ++i) secret += (bytes[i] < 16 ? "0" : "") + bytes[i].toString(16);
  const REQUEST = "__knb-ipc-q-" + secret;
  const REPLY = "__knb-ipc-r-" + secret;

  // Calls waiting for their reply, by id. Without a prototype, so that nothing a page script sets
  // on Object.prototype sees or answers them.
  const pending = { __proto__: null };
  let nextId = 1;

  function fire(name, detail) {
    const event = new CustomEventCtor(name, { __proto__: null, detail: detail, cancelable: true });
    return !apply(dispatch, win, [event]);  // true when a listener took it
  }

  // The handshake. Both halves run at document start, in an order WebKit does not promise: when
  // the isolated half is already listening it takes the first hello; when it comes later it asks
  // once with its ready signal, which is answered at once. Either way it is over before the
  // document's own first script.
  function onReady() {
    apply(unlisten, win, [READY, onReady]);
    fire(HELLO, secret);
  }
  apply(listen, win, [READY, onReady]);
  if (fire(HELLO, secret)) apply(unlisten, win, [READY, onReady]);

  apply(listen, win, [REPLY, function (event) {
    let message;
    try {
      message = parse(apply(detailOf, event, []), plainValue);
    } catch (e) {
      return;
    }
    if (message === null || typeof message !== "object") return;
    const id = message.id;
    if (typeof id !== "number") return;
    const entry = pending[id];
    if (!entry) return;
    delete pending[id];
    if (message.ok === true) entry.resolve(message.value);
    else entry.reject(new ErrorCtor(StringCtor(message.error)));
  }]);

  // Objects of a reply are built without prototypes: resolving a promise with an object looks up
  // its `then`, which must not reach a getter a page script put on Object.prototype.
  function plainValue(key, value) {
    if (value !== null && typeof value === "object") setPrototype(value, null);
    return value;
  }

  // A copy of the arguments made of plain data without prototypes, so that serialising it finds no
  // `toJSON` a page script put on Object.prototype or Array.prototype.
  function plain(value, depth) {
    if (value === null || typeof value !== "object") return value;
    if (depth > 64) throw new ErrorCtor("arguments nested too deeply");
    const copy = isArray(value) ? setPrototype([], null) : { __proto__: null };
    const keys = keysOf(value);
    for (let i = 0; i < keys.length; ++i) {
      const item = value[keys[i]];
      const kept = typeof item !== "function" && typeof item !== "symbol" && item !== undefined;
      if (kept) copy[keys[i]] = plain(item, depth + 1);
      else if (isArray(value)) copy[keys[i]] = null;  // as JSON writes them
    }
    return copy;
  }

  function rawBytes(args) {
    let view;
    if (isView(args)) {
      view = new Uint8(apply(viewBuffer, args, []), apply(viewOffset, args, []), apply(viewLength, args, []));
    } else {
      try {
        apply(bufferLength, args, []);  // throws unless args is an ArrayBuffer
      } catch (e) {
        return null;
      }
      view = new Uint8(args);
    }
    const out = setPrototype([], null);
    const length = apply(viewLength, view, []);
    for (let i = 0; i < length; ++i) out[i] = view[i];
    return out;
  }

  function body(id, command, args) {
    const raw = args !== null && typeof args === "object" ? rawBytes(args) : null;
    if (raw) return stringify({ __proto__: null, id: id, cmd: StringCtor(command), raw: raw });
    const data = args === undefined ? { __proto__: null } : plain(args, 0);
    return stringify({ __proto__: null, id: id, cmd: StringCtor(command), args: data });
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
      pending[id] = { __proto__: null, resolve: resolve, reject: reject };
      if (!fire(REQUEST, detail)) {
        delete pending[id];
        reject(new ErrorCtor("the window shell's relay is not there"));
      }
    });
  }

  Object.defineProperty(window, "__knbInternals", {
    value: Object.freeze({ invoke: invoke }),
    configurable: true,
    enumerable: false,
    writable: false,
  });
})();
