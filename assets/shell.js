// The application frame's outer script, in the shell's own script world.
//
// Runs at the start of every top-level document of the main window, in a script world of the
// window shell that shares the page's DOM and storage but has its own globals and built-ins: no
// script of the page (the portal's own, or a third party's it loads) can see this code, replace a
// built-in it uses, call one of its listeners or read what it sends and receives. So everything
// that can make something native happen lives here: the frame with its sheet, sign-out, update
// check, support mail and device-code sign-in, and the private `call` and `callR`.
//
// The window shell's internals object of this world is the one that may send the frame's
// commands; the page's world has its own, which reaches the desktop interface's four only.
(function () {
  try {
    if (window.top !== window) return;
    if (location.protocol !== "https:" || location.host !== "__HOST__") return;
    // document.open() makes WebKit run the document-start scripts again in the same window, in
    // this world too: the frame of the first run carries on (it mounts itself again into the
    // rewritten document), so a second run starts nothing, no second timer and no second listener.
    if (window.__knbFrame) return;
    Object.defineProperty(window, "__knbFrame", { value: true });

    var internals = window.__knbInternals;
    var rawInvoke = internals ? internals.invoke : undefined;

    // The invoke function captured at start; when there was none, the internals object is looked
    // up again at the time of the call.
    function currentInvoke() {
      if (typeof rawInvoke === "function") return { fn: rawInvoke, self: internals };
      var now = window.__knbInternals;
      var fn = now ? now.invoke : undefined;
      return typeof fn === "function" ? { fn: fn, self: now } : null;
    }

    function send(cmd, args) {
      var ipc = currentInvoke();
      return ipc ? ipc.fn.call(ipc.self, cmd, args || {}) : undefined;
    }

    // Sends and forgets: exceptions and rejections are swallowed.
    function call(cmd, args) {
      try {
        Promise.resolve(send(cmd, args)).catch(function () {});
      } catch (e) {}
      return undefined;
    }

    // A promise of the command's reply; rejected when there is no invoke function ("no ipc"),
    // when the call throws, or as the window shell rejects it.
    function callR(cmd, args) {
      return new Promise(function (resolve, reject) {
        if (!currentInvoke()) return reject(new Error("no ipc"));
        resolve(send(cmd, args));
      });
    }

    function str(value, fallback) {
      return value === null || value === undefined ? fallback : String(value);
    }

    const KNB = Object.freeze({ v: "__VER__", os: "__OS__", device: __DEVICE__, scopes: __SCOPES__ });
    __APPCHROME__
  } catch (e) {}
})();
