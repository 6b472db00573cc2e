// The settings sheet, the welcome screen and the device-code sign-in are drawn by later parts of
// the frame. Their entry points stand where the frame calls them and do nothing yet.

let banner = null; // the sign-in banner, when one is shown

function openSheet() {}

function closeSheet() {}

function welcomeView(path) {
  void path;
}

function linkBanner(path) {
  void path;
}
