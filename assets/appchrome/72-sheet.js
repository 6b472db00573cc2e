// The settings sheet: account, support and application actions in one panel, beside the rail in a
// wide window and rising from the bottom edge in a narrow one. Three of its actions are native
// (support mail, update check, sign-out with wipe) and go to the shell as `nmb_action`.

let sheet = null; // the open sheet: { el, scrim }

// The maker's support address, from the build settings; the native mail action writes to it.
const SUPPORT_ADDRESS = "@SUPPORT_EMAIL@";

// How the sheet's header names the platform that KNB.os carries.
const OS_LABELS = Object.freeze(Object.assign(Object.create(null), { windows: "Windows" }));

function row(act, icon, label, sub) {
  return '<button type="button" class="row' + (act === "logout" ? " danger" : "") + '" data-act="' + esc(act) + '">' +
    ic(icon, 18) + '<span class="tx"><span class="lbl">' + esc(label) + "</span>" +
    (sub ? '<span class="sub">' + esc(sub) + "</span>" : "") + "</span>" +
    '<span class="chev">' + ic("chev", 15) + "</span></button>";
}

function section(title, rows) {
  return '<h4 class="sec">' + esc(title) + "</h4>" + rows.join("");
}

function portalDark() {
  return document.documentElement.getAttribute("data-theme") === "dark";
}

function sheetHtml(form) {
  const os = OS_LABELS[KNB.os] || KNB.os;
  return (form === "bottom" ? '<div class="grab"></div>' : "") +
    '<div class="hd"><img src="' + esc(LOGO) + '" alt="" width="36" height="36"><div>' +
    "<b>KELU Nimbo</b>" + '<div class="ver">' + esc("v" + KNB.v + " · " + os) + "</div></div></div>" +
    section(T.secAcc, [
      row("account", "account", T.account), row("billing", "billing", T.billing), row("devices", "link", T.devices),
    ]) +
    section(T.secSup, [
      row("supchat", "support", T.supChat, T.supChatSub), row("support", "ticket", T.support),
      row("supmail", "mail", T.supMail, SUPPORT_ADDRESS),
    ]) +
    section(T.secApp, [
      row("theme", "moon", portalDark() ? T.themeL : T.theme), row("reload", "reload", T.reload),
      row("update", "update", T.update), row("logout", "logout", T.logout),
    ]);
}

// Opening while a sheet is open gives a fresh one. The form is chosen now and kept while open.
function openSheet() {
  closeSheet();
  if (!root) return;
  const form = wide() ? "side" : "bottom";
  sheet = openLayer("sheet " + form, "dialog", closeSheet, onSheetClick);
  sheet.el.setAttribute("aria-label", T.settings);
  sheet.el.innerHTML = sheetHtml(form);
}

function closeSheet() {
  if (!sheet) return;
  closeLayer(sheet);
  sheet = null;
}

const SHEET_ACTIONS = Object.freeze(Object.assign(Object.create(null), {
  account: () => go("/account"),
  billing: () => go("/billing"),
  devices: () => go("/api-keys"),
  support: () => go("/tickets"),
  supchat: () => { closeSheet(); openSupport(); },
  supmail: () => { closeSheet(); call("nmb_action", { action: "mail_support" }); },
  theme: () => {
    closeSheet();
    try {
      localStorage.setItem("kelu_theme", portalDark() ? "light" : "dark");
    } catch (e) {}
    location.reload();
  },
  reload: () => { closeSheet(); location.reload(); },
  update: () => { closeSheet(); call("nmb_action", { action: "check_update" }); },
  logout: () => { closeSheet(); confirmLogout(); },
}));

// A click between rows does nothing.
function onSheetClick(event) {
  const target = sheet ? actionOf(event, sheet.el, "data-act") : null;
  if (target) SHEET_ACTIONS[target.getAttribute("data-act")]();
}

// The portal's support chat: its floating button, else the input of its bar, else the tickets page.
function openSupport() {
  const button = document.querySelector(".scw-btn:not(.gone)");
  if (button) {
    button.click();
    return;
  }
  const input = document.querySelector(".scw-pill:not(.gone) .pt");
  if (input) {
    input.focus();
    input.click();
    return;
  }
  go("/tickets");
}

// The confirmation lives apart from the sheet; the key Escape does not close it, so a stray key
// press neither signs out nor hides the question.
function confirmLogout() {
  if (!root) return;
  const layer = openLayer("md", "alertdialog", () => closeLayer(layer), (event) => {
    const target = actionOf(event, layer.el, "data-act");
    if (!target) return;
    closeLayer(layer);
    if (target.getAttribute("data-act") === "ok") call("nmb_action", { action: "logout_wipe" });
  });
  layer.el.setAttribute("aria-label", T.logout);
  layer.el.innerHTML = "<h3>" + esc(T.logout) + "</h3><p>" + esc(T.logoutQ) + "</p>" +
    buttonRow([["cancel", T.cancel, ""], ["ok", T.ok, "red"]]);
}
