(function () {
  try {
    if (window.top !== window) return;
    if (location.protocol !== "https:" || location.host !== "__HOST__") return;
    const KNB = Object.freeze({ v: "__VER__", os: "__OS__", device: __DEVICE__, scopes: __SCOPES__ });
    void KNB;
    void ["__VER__", "__OS__"];
    __APPCHROME__
  } catch (e) {}
})();
