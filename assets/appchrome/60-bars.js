// The rail (wide windows) and the tab bar (narrow windows).

function item(id, view, label) {
  const on = id === view;
  const badge = id === "inbox" && needs > 0 ? '<span class="bd">' + (needs > 99 ? "99+" : esc(needs)) + "</span>" : "";
  return '<button type="button" class="it' + (on ? " on" : "") + '" data-go="' + esc(id) + '" title="' + esc(label) +
    '" aria-label="' + esc(label) + '"' + (on ? ' aria-current="page"' : "") + ">" + ic(id, 21) +
    '<span class="lb">' + esc(label) + "</span>" + badge + "</button>";
}

function five(view) {
  return item("home", view, T.home) + item("chat", view, T.chat) + item("inbox", view, T.inbox) +
    item("vms", view, T.vms) + item("ai", view, T.ai);
}

function railHtml(view) {
  return '<img class="logo" src="' + esc(LOGO) + '" alt="KELU" width="36" height="36">' + five(view) +
    '<div class="sp"></div>' + item("settings", view, T.settings);
}

function tabHtml(view) {
  return five(view);
}

// The current item is a target too: choosing it again brings its view back to its start.
function onBarClick(event) {
  const target = event.target instanceof Element ? event.target.closest("[data-go]") : null;
  if (!target) return;
  const id = target.getAttribute("data-go");
  if (id === "settings") openSheet();
  else goView(id);
}
