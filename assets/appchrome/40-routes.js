// Signed-in state, language, routes and views.

// Storage that cannot be read (blocked, or a sandboxed document) counts as a missing value.
function readLocal(key) {
  try {
    return localStorage.getItem(key) || "";
  } catch (e) {
    return "";
  }
}

function token() {
  return readLocal("kelu_pt");
}

function loggedIn() {
  return token() !== "" && document.querySelector(".shell") !== null;
}

function wide() {
  return window.innerWidth >= 992;
}

// The portal sets its language on the root element once it knows it; before sign-in only the
// stored choice or the browser's language can tell.
function detectVi() {
  try {
    const lang = document.documentElement.getAttribute("lang");
    if (lang) return lang.toLowerCase().startsWith("vi");
  } catch (e) {}
  try {
    const stored = localStorage.getItem("kelu_lang");
    if (stored) return stored === "vi";
  } catch (e) {}
  return String(navigator.language || "").toLowerCase().startsWith("vi");
}

// Pages that get no frame: the sign-in family (plain prefixes, so /linked counts too) and the AI
// workspace, also under a language prefix such as /en/ai or /zh-hant/ai/x.
const NO_CHROME = /^\/(?:login|register|forgot|reset|verify|link|app-return|ai(?:\/|$)|[a-z]{2}(?:-[a-z]+)?\/ai(?:\/|$))/i;

// Items and the values of the query key `v` of /nimbo. Both tables have no prototype, so a query
// value such as "constructor" is simply unknown.
const VIEW_Q = Object.freeze(Object.assign(Object.create(null), {
  home: "", chat: "sessions", inbox: "inbox", vms: "vms", ai: "ai",
}));
const NAV_OF = Object.freeze(Object.assign(Object.create(null), {
  home: "home", apps: "home", sessions: "chat", session: "chat", inbox: "inbox",
  vms: "vms", vm: "vms", reinstall: "vms", ai: "ai",
}));

// Moves the portal in place: its router listens for popstate, so a pushed entry and a synthetic
// popstate show the new page without a reload.
function go(path) {
  closeSheet();
  if (path === location.pathname + location.search) return Promise.resolve();
  try {
    const state = history.state;
    history.pushState(state, "", path);
    window.dispatchEvent(new PopStateEvent("popstate", { state: state }));
  } catch (e) {
    location.assign(path);
  }
  return Promise.resolve();
}

function goView(view) {
  const q = VIEW_Q[view] || "";
  go(q ? "/nimbo?v=" + q : "/nimbo");
  setTimeout(paint, 60);
}

function onNmb() {
  return location.pathname === "/nimbo" || location.pathname === "/nimbo/";
}

function currentView() {
  const path = location.pathname;
  const query = new URLSearchParams(location.search);
  if (onNmb()) return NAV_OF[query.get("v") || ""] || "home";
  if (path.startsWith("/vms") || path.startsWith("/nimbo/")) {
    const tab = query.get("tab");
    return tab === "ai" ? "chat" : tab === "ai-accounts" ? "ai" : "vms";
  }
  if (/^\/(?:account|billing|api-keys|tickets)/.test(path)) return "settings";
  return "";
}
