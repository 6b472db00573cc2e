// The welcome screen: greets a user who opens the application on the sign-in page without a
// stored token, with the brand, the animated mascot and three ways on. Once dismissed it stays
// away for the rest of the web view's session (reloads included).

let welcome = null; // the screen, when shown
let foxTimer = 0;   // the mascot's timer, 0 when none runs

const FOX_TICK_MS = 1750;
const BLINK_MS = 160;
const FOX_POSES = ["wave", "thumbs"];

// An unreadable mark counts as not seen.
function welcomed() {
  try {
    return sessionStorage.getItem("knb_welcomed") === "1";
  } catch (e) {
    return false;
  }
}

function welcomeView(path) {
  const wanted = onSignInPage(path) && token() === "" && !welcomed();
  if (wanted && !welcome) openWelcome();
  else if (!wanted && welcome) closeWelcome();
}

// The portal's images, from its own origin whatever base address the page declares.
function portalImage(path, cls, alt) {
  return '<img class="' + cls + '" src="' + esc(location.origin + path) + '" alt="' + esc(alt) + '" draggable="false">';
}

function foxHtml() {
  return '<div class="fox" data-pose="wave">' + FOX_POSES.map((pose) =>
    portalImage("/nmb-brands/fox/" + pose + ".webp", "p " + pose, "") +
    portalImage("/nmb-brands/fox/" + pose + "_e.webp", "e " + pose, "")).join("") + "</div>";
}

function welcomeHtml() {
  return '<div class="top">' + portalImage("/brand/lockup-compact-dark.svg", "lockup", "KELU") +
    '<div class="nimbo">Nimbo</div><h1>' + esc(T.wTitle) + '</h1><p class="sub">' + esc(T.wSub) + "</p>" +
    foxHtml() + "</div>" +
    '<div class="bot"><button type="button" class="start" data-w="start">' + esc(T.wStart) + "</button>" +
    '<p class="have">' + esc(T.wHave) + ' <button type="button" class="tl" data-w="login">' + esc(T.wLogin) +
    "</button></p>" + '<button type="button" class="tl link" data-w="link">' + esc(T.wLink) + "</button></div>";
}

function openWelcome() {
  if (!root) return;
  welcome = document.createElement("div");
  welcome.className = "wel";
  welcome.setAttribute("role", "dialog");
  welcome.setAttribute("aria-label", T.wTitle);
  welcome.innerHTML = welcomeHtml();
  welcome.addEventListener("click", onWelcomeClick);
  root.append(welcome);
  if (!matchMedia("(prefers-reduced-motion: reduce)").matches) startFox(welcome.querySelector(".fox"));
}

// The fox blinks every second tick (3.5 s) and changes pose every fourth (7 s), blinking as it does.
function startFox(box) {
  let ticks = 0;
  foxTimer = setInterval(() => {
    if (!welcome || !box.isConnected) return;
    ticks += 1;
    if (ticks % 4 === 0) box.dataset.pose = box.dataset.pose === "wave" ? "thumbs" : "wave";
    if (ticks % 2 === 0) {
      box.classList.add("blink");
      setTimeout(() => box.classList.remove("blink"), BLINK_MS);
    }
  }, FOX_TICK_MS);
}

function closeWelcome() {
  if (foxTimer) clearInterval(foxTimer);
  foxTimer = 0;
  if (welcome) welcome.remove();
  welcome = null;
}

function onWelcomeClick(event) {
  if (!userClick(event) || !welcome) return;
  const target = actionOf(event, welcome, "data-w");
  if (!target) return;
  try {
    sessionStorage.setItem("knb_welcomed", "1");
  } catch (e) {}
  closeWelcome();
  const way = target.getAttribute("data-w");
  if (way === "start") go("/register?back=" + encodeURIComponent("/nimbo"));
  else if (way === "link") openLink(false);
}
