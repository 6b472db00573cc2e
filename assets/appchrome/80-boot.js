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
  document.addEventListener("click", () => setTimeout(paint, 80), true);
  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape") closeSheet();
  });
}

function start() {
  // One frame per document, also when the script runs twice.
  if (window.__knbChrome) return;
  window.__knbChrome = true;
  VI = detectVi();
  T = VI ? TV : TE;
  replaceOpen();
  window.__knbTick = pollInbox;
  window.__knbSettings = () => openSheet();
  window.addEventListener("click", onExtLoginClick, true);
  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", boot, { once: true });
  else boot();
}

start();
