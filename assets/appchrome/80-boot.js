// Start and boot: the frame starts at document start and draws itself once the document is parsed.

// Runs `fn` once the page has loaded: work the first paint does not need stays out of the way of
// the page's own load.
function afterLoad(fn) {
  if (document.readyState === "complete") fn();
  else window.addEventListener("load", () => fn(), { once: true });
}

function boot() {
  mount();
  paint();
  // The badge follows the inbox request's answer anyway; asking after the load event keeps the
  // request from competing with the portal's own resources while the page loads.
  afterLoad(pollInbox);
  setInterval(paint, 700);
  setInterval(pollInbox, 60000);
  window.addEventListener("popstate", () => setTimeout(paint, 30));
  window.addEventListener("resize", () => paint());
  window.addEventListener("orientationchange", () => setTimeout(paint, 300));
  // On the window rather than the document: document.open() takes the document's listeners away.
  window.addEventListener("click", () => setTimeout(paint, 80), true);
  window.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeSheet();
  });
}

// What the page may ask of the frame through its page globals (bridge.js). Any script of the page
// can send these as well: each names a step the frame takes on its own terms, and the sheet it
// opens acts only on the user's real clicks.
const PAGE_REQUESTS = Object.freeze(Object.assign(Object.create(null), {
  settings: () => openSheet(),
  tick: () => pollInbox(),
  moved: () => {
    closeSheet();
    setTimeout(paint, 60);
  },
}));

function onPageRequest(event) {
  const what = event.detail;
  if (typeof what === "string" && PAGE_REQUESTS[what]) PAGE_REQUESTS[what]();
}

function start() {
  VI = detectVi();
  T = VI ? TV : TE;
  // The bell's tick calls this in the shell's world, where only the shell's scripts see it.
  window.__knbTick = pollInbox;
  window.addEventListener("__knb-frame", onPageRequest);
  window.addEventListener("click", onExtLoginClick, true);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot, { once: true });
  else boot();
}

start();
