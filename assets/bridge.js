// The page-side desktop interface: the main window's initialisation script in the page's own world.
//
// Runs at the start of every top-level document of the main window, before the page's own
// scripts. On portal pages only, it gives the portal the frozen `__RUVO_DESKTOP__` (four one-way
// commands) and the frame's page globals, and then removes the window shell's page globals so
// that the portal cannot reach the invoke function directly.
//
// Nothing here holds any privilege beyond those four commands: the frame itself, with its sign-out,
// update check, support mail and device-code sign-in, runs in the shell's own script world
// (shell.js), which no script of the page can see, wrap or call into. What the page may ask of
// the frame (paint, open the sheet, poll the inbox) it asks with a DOM event that any page script
// could send as well.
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
    try {
      // document.open() makes WebKit run the document-start scripts again in the same window: the
      // interface of the first run is still in place (it cannot be removed), so a second run only
      // removes the window shell's globals again, below.
      if (Object.getOwnPropertyDescriptor(window, "__RUVO_DESKTOP__")) return;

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
      var apply = Reflect.apply;

      // The invoke function captured at start survives the deletion of the globals below; when
      // there was none, the internals object is looked up again at the time of the call.
      function call(cmd, args) {
        try {
          var self = internals;
          var fn = rawInvoke;
          if (typeof fn !== "function") {
            self = window.__knbInternals;
            fn = self ? self.invoke : undefined;
          }
          if (typeof fn !== "function") return undefined;
          var sent = apply(fn, self, [cmd, args || {}]);
          if (sent && typeof sent.then === "function") sent.then(undefined, function () {});
        } catch (e) {}
        return undefined;
      }

      function str(value, fallback) {
        return value === null || value === undefined ? fallback : String(value);
      }

      // Neither writable, configurable nor enumerable: the portal cannot replace, redefine or
      // delete it. Each method returns undefined at once, whatever happens.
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

      framePageGlobals();
    } finally {
      // Last, also when a step above failed: the portal's scripts must not find the window
      // shell's invoke function.
      try { delete window.__knbShell; } catch (e) {}
      try { delete window.__knbInternals; } catch (e) {}
    }
  } catch (e) {}

  // The frame's page globals. The frame listens for "__knb-frame" in its own world and takes
  // nothing else from the page: a request names what to do, never how.
  function framePageGlobals() {
    function askFrame(what) {
      window.dispatchEvent(new CustomEvent("__knb-frame", { detail: what }));
    }
    window.__knbChrome = true;
    window.__knbSettings = function () { askFrame("settings"); };
    window.__knbTick = function () { askFrame("tick"); };
    replaceOpen(askFrame);
  }

  // The application has no tabs: what the portal opens on its own origin (terminals, consoles,
  // sub-pages) runs in place. Console addresses that some replies still carry on the former portal
  // host are the portal's own /vms/ and /nimbo/ pages. Everything else goes to the built-in, which
  // in the main window reaches the shell's new-window hook and never opens a web-view popup.
  function replaceOpen(askFrame) {
    var OLD_PORTAL_HOSTS = Object.freeze(@OLD_PORTAL_HOSTS@);
    var nativeOpen = window.open;
    // The portal's router listens for popstate, so a pushed entry and a synthetic popstate show
    // the new page without a reload; the frame closes its sheet and paints.
    function go(path) {
      if (path !== location.pathname + location.search) {
        try {
          var state = history.state;
          history.pushState(state, "", path);
          window.dispatchEvent(new PopStateEvent("popstate", { state: state }));
        } catch (e) {
          location.assign(path);
        }
      }
      askFrame("moved");
    }
    window.open = function openInPlace(url, target, features) {
      var dest = null;
      try {
        dest = new URL(url === undefined || url === null ? "" : String(url), location.href);
      } catch (e) {
        dest = null;
      }
      if (dest && dest.origin === location.origin) {
        go(dest.pathname + dest.search + dest.hash);
        return null;
      }
      if (dest && OLD_PORTAL_HOSTS.indexOf(dest.hostname) >= 0 && /^\/(?:vms|nimbo)\//.test(dest.pathname)) {
        go(dest.pathname + dest.search);
        return null;
      }
      return nativeOpen.apply(window, arguments);
    };
  }
})();
