// Ends the portal session of the page it runs in, then clears the page's storage. The shell waits
// for `window.__ruvoLogoutDone` and wipes this device's web-view data whatever the answer: the
// request is a courtesy to the portal, the wipe is what signs the user out here.
//
// It runs in the shell's script world, so the fetch and the flag are that world's own: a script of
// the page can neither hold the request back nor set the flag early.
(function () {
  window.__ruvoLogoutDone = false;
  var token = null;
  try {
    token = window.localStorage.getItem("kelu_pt");
  } catch (e) {
    token = null;
  }
  function settle() {
    try {
      window.localStorage.clear();
    } catch (e) {}
    try {
      window.sessionStorage.clear();
    } catch (e) {}
    window.__ruvoLogoutDone = true;
  }
  try {
    var headers = { "Content-Type": "application/json" };
    if (typeof token === "string" && token !== "") headers["Authorization"] = "Bearer " + token;
    // On the page's own origin whatever base address the document declares: the token goes
    // nowhere else.
    fetch(location.origin + "/v1/portal/logout", { method: "POST", headers: headers, credentials: "include" })
      .then(settle, settle);
  } catch (e) {
    window.__ruvoLogoutDone = true;
  }
})();
