// Start and boot: the frame starts at document start and draws itself once the document is parsed.

function boot() {
  mount();
  paint();
  pollInbox();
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
