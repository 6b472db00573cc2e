// Overlays of the frame: a scrim that darkens the page and a panel above it, both in the shadow
// root. The settings sheet, the sign-out confirmation and the sign-in dialog are built this way.

// Only real user input acts on the frame's surfaces: a script of the page that got hold of one of
// our elements cannot press a button of ours by dispatching a synthetic event.
function userClick(event) {
  return event.isTrusted === true;
}

// The nearest element at or above the event's target that carries `attr`, inside `panel`.
function actionOf(event, panel, attr) {
  const target = event.target instanceof Element ? event.target.closest("[" + attr + "]") : null;
  return target && panel.contains(target) ? target : null;
}

// Appends a scrim and a panel of class `cls` and role `role`; `onScrim` runs on a click on the
// scrim, `onClick` on every click inside the panel. Gives { el, scrim }.
function openLayer(cls, role, onScrim, onClick) {
  const scrim = document.createElement("div");
  scrim.className = "scrim";
  scrim.addEventListener("click", (event) => {
    if (userClick(event)) onScrim();
  });
  const el = document.createElement("div");
  el.className = cls;
  el.setAttribute("role", role);
  el.setAttribute("aria-modal", "true");
  el.addEventListener("click", (event) => {
    if (userClick(event)) onClick(event);
  });
  root.append(scrim, el);
  return { el, scrim };
}

function closeLayer(layer) {
  layer.el.remove();
  layer.scrim.remove();
}

// A row of centred buttons; each is [action, label, kind, code] with kind "pri", "red" or ""
// (secondary) and an optional code that the button carries.
function buttonRow(buttons) {
  return '<div class="btns">' + buttons.map(([act, label, kind, code]) =>
    '<button type="button" class="btn' + (kind ? " " + kind : "") + '" data-act="' + esc(act) + '"' +
    (code === undefined ? "" : ' data-code="' + esc(code) + '"') + ">" + esc(label) + "</button>").join("") + "</div>";
}
