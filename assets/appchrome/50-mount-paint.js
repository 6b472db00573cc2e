// The shadow host and the paint step that keeps the frame in step with the page.

let host = null; // div#knb-root, the shadow host
let root = null; // its closed shadow root: the portal's styles never reach the frame, nor ours the portal
let bar = null;  // the nav that holds the rail or the tab bar
let lastKey = "";

// Mounts the frame, or mounts it again where its host left the document (the page rewrote itself
// with document.open(), or removed the host).
function mount() {
  if (host && host.isConnected) return;
  if (!document.documentElement) return;
  if (host) forgetSurfaces();
  host = document.createElement("div");
  host.id = "knb-root";
  root = host.attachShadow({ mode: "closed" });
  const style = document.createElement("style");
  style.textContent = CSS + SHEET_CSS + LINK_CSS + WELCOME_CSS;
  bar = document.createElement("nav");
  bar.setAttribute("aria-label", "KELU Nimbo");
  bar.style.display = "none";
  bar.addEventListener("click", onBarClick);
  root.append(style, bar);
  lastKey = "";
  // On the root element rather than the body, so the portal's rendering of its body never
  // removes the frame.
  document.documentElement.appendChild(host);
  if (!document.getElementById("knb-page-css")) {
    const page = document.createElement("style");
    page.id = "knb-page-css";
    page.textContent = pageCss();
    (document.head || document.documentElement).appendChild(page);
  }
}

// The surfaces of a host that left the document went with it; the next paint draws what is due.
function forgetSurfaces() {
  sheet = null;
  banner = null;
  closeWelcome();
  closeLink();
}

// The font files come from the page's own origin whatever base address the document declares.
function pageCss() {
  return PAGE_CSS.split('url("/fonts/').join('url("' + location.origin + "/fonts/");
}

// The height of the portal's own tab bar; missing or not a number counts as none.
function portalTabbarHeight() {
  const value = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--tabbar-h"));
  return Number.isFinite(value) ? value : 0;
}

function chatOpen() {
  return document.querySelector(".scw-btn.gone") !== null && document.querySelector(".scw-pill.gone") !== null;
}

// "none": no frame; "wide": the rail; "narrow": our tab bar in place of the portal's (and on
// /nimbo, whose own layout is hidden, in place of it); "hidden": the frame yields the bottom edge
// while the portal hides its tab bar or its support chat is open.
function frameMode(showChrome, nmb) {
  if (!showChrome) return "none";
  if (wide()) return "wide";
  if ((portalTabbarHeight() > 0 || nmb) && !chatOpen()) return "narrow";
  return "hidden";
}

// Runs every 700 ms and after every click, resize and history move, so on an unchanged page it
// only reads page state: classList.toggle with a force argument leaves an unchanged attribute
// alone, and the bar is rebuilt only when its render key changes, so focus and hover on it
// survive steady paints.
function paint() {
  if (!host) return;
  mount();
  const vi = detectVi();
  if (vi !== VI) {
    VI = vi;
    T = VI ? TV : TE;
    if (banner) {
      banner.remove();
      banner = null;
    }
  }
  const path = location.pathname;
  const showChrome = loggedIn() && !NO_CHROME.test(path);
  const nmb = showChrome && onNmb();
  const mode = frameMode(showChrome, nmb);
  const html = document.documentElement;
  html.classList.toggle("knb-wide", mode === "wide");
  html.classList.toggle("knb-narrow", mode === "narrow" || mode === "hidden");
  html.classList.toggle("knb-nmb", nmb);
  const dark = html.getAttribute("data-theme") === "dark";
  host.classList.toggle("dark", dark);
  const view = currentView();
  const key = [mode, view, needs, VI, dark].join("|");
  if (key !== lastKey) {
    lastKey = key;
    renderBar(mode, view);
  }
  linkBanner(path);
  welcomeView(path);
}

function renderBar(mode, view) {
  bar.className = mode === "wide" ? "rail" : mode === "narrow" ? "tab" : "";
  bar.style.display = bar.className ? "" : "none";
  bar.innerHTML = mode === "wide" ? railHtml(view) : mode === "narrow" ? tabHtml(view) : "";
}
