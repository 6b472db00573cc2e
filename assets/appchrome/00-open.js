// The application frame: a navigation rail on wide windows and a tab bar on narrow ones, drawn in a
// closed shadow root over the portal, with the inbox badge and the portal's in-page navigation kept
// inside the main window.
//
// The files of this folder are joined in name order into one text that the shell's world script
// (shell.js) runs inside its own function, with `call`, `callR` and `KNB` in scope. It never runs
// in the page's own world: nothing here can be watched or steered by a script of the page. This
// file opens the frame's own function (99-close.js ends it), so no name of the frame can collide
// with the enclosing script's; every other file only declares, and 80-boot.js starts the frame.
(function appchrome() {
  "use strict";
