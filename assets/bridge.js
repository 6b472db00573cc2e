// The page-side desktop interface: the outer script of the main window's initialisation script.
//
// Runs at the start of every top-level document of the main window, before the page's own
// scripts. On portal pages only, it gives the portal the frozen `__RUVO_DESKTOP__` (four one-way
// commands), runs the application frame with the private send functions, and then removes the
// window shell's page globals so that the portal cannot reach the invoke function directly.
//
// Nothing here reports an error: any failure ends the script silently, and a command that the
// native side refuses is invisible to the portal.
(function () {
  try {
    // Frames inside a portal page (the portal's own or a third party's) get nothing.
    if (window.top !== window) return;
    // Exact origin: the host getter carries a non-default port, so the portal host on another
    // port, or http, does not pass.
    if (location.protocol !== "https:" || location.host !== "__HOST__") return;

    // The notification service's page script asks for its permission and does not catch the
    // refusal; hide exactly that rejection so the portal's real errors still surface.
    window.addEventListener("unhandledrejection", function (event) {
      try {
        var reason = event.reason;
        var text = typeof reason === "string" ? reason
          : (reason && typeof reason.message === "string" ? reason.message : "");
        if (text.indexOf("notification.is_permission_granted") === 0) event.preventDefault();
      } catch (e) {}
    });

    var internals = window.__knbInternals;
    var rawInvoke = internals ? internals.invoke : undefined;

    // The invoke function captured at start survives the deletion of the globals below; when
    // there was none, the internals object is looked up again at the time of the call.
    function currentInvoke() {
      if (typeof rawInvoke === "function") return { fn: rawInvoke, self: internals };
      var now = window.__knbInternals;
      var fn = now ? now.invoke : undefined;
      return typeof fn === "function" ? { fn: fn, self: now } : null;
    }

    // Taken now, before any page script runs: what `call` and `callR` use later must not be
    // something the portal's scripts (or a third party's among them) replaced in the meantime,
    // or they would see the frame's commands and replies, or change them.
    var apply = Reflect.apply;
    var define = Object.defineProperty;
    var PromiseCtor = Promise;
    var ErrorCtor = Error;
    var promiseThen = Promise.prototype.then;
    function ignore() {}

    // Settles through onOk/onError as `value` does when it is a promise, else takes it as the
    // value. The promise's own `constructor` is set to nothing first, so that `then` makes its
    // next promise with the original constructor instead of asking the page's Promise for one.
    function settle(value, onOk, onError) {
      try {
        define(value, "constructor", { __proto__: null, value: undefined });
        apply(promiseThen, value, [onOk, onError]);
      } catch (e) {
        onOk(value);
      }
    }

    // The promise, with its own `then`, `catch` and `finally`, so that the frame reading a reply
    // never goes through Promise.prototype; the promises they give back are the same kind.
    function sealed(promise) {
      define(promise, "constructor", { __proto__: null, value: undefined });
      define(promise, "then", { __proto__: null, value: function (onOk, onError) {
        return sealed(apply(promiseThen, promise, [onOk, onError]));
      } });
      define(promise, "catch", { __proto__: null, value: function (onError) {
        return sealed(apply(promiseThen, promise, [undefined, onError]));
      } });
      // Runs the callback either way and passes the outcome on (without waiting for a promise the
      // callback may return).
      define(promise, "finally", { __proto__: null, value: function (onEnd) {
        if (typeof onEnd !== "function") return sealed(apply(promiseThen, promise, [onEnd, onEnd]));
        return sealed(apply(promiseThen, promise, [
          function (value) { onEnd(); return value; },
          function (error) { onEnd(); throw error; }]));
      } });
      return promise;
    }

    function send(cmd, args) {
      var ipc = currentInvoke();
      return ipc ? apply(ipc.fn, ipc.self, [cmd, args || {}]) : undefined;
    }

    function call(cmd, args) {
      try {
        settle(send(cmd, args), ignore, ignore);
      } catch (e) {}
      return undefined;
    }

    function str(value, fallback) {
      return value === null || value === undefined ? fallback : String(value);
    }

    // Neither writable, configurable nor enumerable: the portal cannot replace, redefine or
    // delete it. When it already exists and cannot be redefined, the throw ends the script.
    // The methods live only in the frozen object, so that the frame script inserted below shares
    // no further names with this function; each returns undefined at once, whatever happens.
    Object.defineProperty(window, "__RUVO_DESKTOP__", {
      value: Object.freeze({
        v: "__VER__",
        os: "__OS__",
        notify: function (o) {
          try {
            o = o || {};
            call("ruvo_notify", { title: str(o.title, "KELU Nimbo"), body: str(o.body, ""), path: str(o.path, null) });
          } catch (e) {}
        },
        badge: function (o) {
          try {
            var n = Number(o !== null && typeof o === "object" ? o.count : o);
            if (!isFinite(n)) n = 0;
            // Math.round takes an exact half toward positive infinity: 2.5 gives 3, -2.5 gives -2.
            call("ruvo_badge", { count: Math.max(0, Math.round(n)) });
          } catch (e) {}
        },
        print: function () {
          try {
            call("ruvo_print", {});
          } catch (e) {}
        },
        openPay: function (o) {
          try {
            call("ruvo_open_pay", { url: str(o !== null && typeof o === "object" ? o.url : o, "") });
          } catch (e) {}
        },
      }),
      writable: false,
      configurable: false,
      enumerable: false,
    });

    function callR(cmd, args) {
      return sealed(new PromiseCtor(function (resolve, reject) {
        if (!currentInvoke()) return reject(new ErrorCtor("no ipc"));
        settle(send(cmd, args), resolve, reject);
      }));
    }

    const KNB = Object.freeze({ v: "__VER__", os: "__OS__", device: __DEVICE__, scopes: __SCOPES__ });
    __APPCHROME__

    // Last: the portal's scripts must not find the window shell's invoke function.
    try { delete window.__knbShell; } catch (e) {}
    try { delete window.__knbInternals; } catch (e) {}
  } catch (e) {}
})();
