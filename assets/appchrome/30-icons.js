// Icons: our own line drawings on a 24-unit square, stroked in the current text colour, so that one
// drawing serves every state of an item (muted, hovered, current) and both themes.
const ICONS = Object.freeze(Object.assign(Object.create(null), {
  home: '<path d="M3.5 10.6 12 3.8l8.5 6.8"/><path d="M5.8 9v10.2c0 .7.5 1.2 1.2 1.2h10c.7 0 1.2-.5 1.2-1.2V9"/><path d="M10 20.4v-5.2h4v5.2"/>',
  chat: '<path d="M3 6.4c0-1 .8-1.9 1.9-1.9h9.2c1 0 1.9.8 1.9 1.9v5.7c0 1-.8 1.9-1.9 1.9H8.6L5.3 16.7V14h-.4C3.8 14 3 13.2 3 12.1z"/><path d="M18.9 8.4h.2c1 0 1.9.8 1.9 1.9v5.7c0 1-.8 1.9-1.9 1.9h-.4v2.7L15.4 18h-4.5c-1 0-1.9-.8-1.9-1.9"/>',
  inbox: '<path d="m3.8 6.4 1.4 1.4 2.6-2.6"/><path d="m3.8 12.4 1.4 1.4 2.6-2.6"/><path d="m3.8 18.4 1.4 1.4 2.6-2.6"/><path d="M11 6.6h9.2M11 12.6h9.2M11 18.6h9.2"/>',
  vms: '<rect x="3.5" y="4" width="17" height="7" rx="1.6"/><rect x="3.5" y="13" width="17" height="7" rx="1.6"/><path d="M7 7.5h.01M7 16.5h.01M11 7.5h6M11 16.5h6"/>',
  ai: '<circle cx="8" cy="15.5" r="4.3"/><path d="m11.1 12.4 8.4-8.4M16.2 7.3l2.6 2.6M13.7 9.8l2 2"/>',
  settings: '<path d="M18.97 10.2L21.02 10.17L21.02 13.83L18.97 13.8A7.2 7.2 0 0 1 18.2 15.66L19.67 17.08L17.08 19.67L15.66 18.2A7.2 7.2 0 0 1 13.8 18.97L13.83 21.02L10.17 21.02L10.2 18.97A7.2 7.2 0 0 1 8.34 18.2L6.92 19.67L4.33 17.08L5.8 15.66A7.2 7.2 0 0 1 5.03 13.8L2.98 13.83L2.98 10.17L5.03 10.2A7.2 7.2 0 0 1 5.8 8.34L4.33 6.92L6.92 4.33L8.34 5.8A7.2 7.2 0 0 1 10.2 5.03L10.17 2.98L13.83 2.98L13.8 5.03A7.2 7.2 0 0 1 15.66 5.8L17.08 4.33L19.67 6.92L18.2 8.34A7.2 7.2 0 0 1 18.97 10.2Z"/><circle cx="12" cy="12" r="3"/>',
  link: '<path d="M10 14a4 4 0 0 0 5.7 0l3-3A4 4 0 0 0 13 5.3l-1 1"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1-1"/>',
  reload: '<path d="M19.8 12a7.8 7.8 0 1 1-2.3-5.5"/><path d="M19.8 4.2v4.6h-4.6"/>',
  logout: '<path d="M13 4H6.6C5.7 4 5 4.7 5 5.6v12.8c0 .9.7 1.6 1.6 1.6H13"/><path d="M10 12h10.5M17 8.5l3.5 3.5-3.5 3.5"/>',
  account: '<circle cx="12" cy="8" r="4"/><path d="M4.5 20.5a7.5 7.5 0 0 1 15 0"/>',
  billing: '<path d="M17.5 7V5.6c0-.9-.7-1.6-1.6-1.6H5.6c-1.2 0-2.1.9-2.1 2.1v11.8c0 1.2.9 2.1 2.1 2.1h12.8c.9 0 1.6-.7 1.6-1.6V8.6c0-.9-.7-1.6-1.6-1.6H5.6c-1.2 0-2.1-.9-2.1-2"/><path d="M16.3 13.6h.01"/>',
  update: '<path d="M12 3.5v10.8M7.8 10.1l4.2 4.2 4.2-4.2"/><path d="M3.5 14.5v4c0 .8.7 1.5 1.5 1.5h14c.8 0 1.5-.7 1.5-1.5v-4"/>',
  support: '<path d="M4.2 13.5V12a7.8 7.8 0 0 1 15.6 0v1.5"/><rect x="3.5" y="13" width="4" height="6" rx="1.5"/><rect x="16.5" y="13" width="4" height="6" rx="1.5"/><path d="M18.5 19v.4c0 1.1-.9 2.1-2.1 2.1H13"/>',
  ticket: '<path d="M14 3.5H7.1c-.9 0-1.6.7-1.6 1.6v13.8c0 .9.7 1.6 1.6 1.6h9.8c.9 0 1.6-.7 1.6-1.6V8z"/><path d="M14 3.5V8h4.5M9 12.5h6M9 16h6"/>',
  mail: '<rect x="3" y="5.5" width="18" height="13" rx="1.6"/><path d="m3.6 7 8.4 6 8.4-6"/>',
  moon: '<path d="M20 14.6A8.2 8.2 0 1 1 9.4 4a6.6 6.6 0 0 0 10.6 10.6z"/>',
  chev: '<path d="m9.5 6 6 6-6 6"/>',
}));

// The markup of an icon, 21 px unless a size is given; a name without a drawing gives an empty one.
function ic(name, size) {
  const px = size || 21;
  const body = ICONS[name] || "";
  return '<svg class="ic" viewBox="0 0 24 24" width="' + px + '" height="' + px + '" aria-hidden="true"' +
    ' fill="none" stroke="currentColor" stroke-width="1.65" stroke-linecap="round" stroke-linejoin="round">' +
    body + "</svg>";
}

// The maker's square logo tile: a navy tile with a white K and the orange dot of the brand.
const LOGO = "data:image/svg+xml," + encodeURIComponent(
  '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">' +
  '<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1">' +
  '<stop offset="0" stop-color="#1E4FAF"/><stop offset="1" stop-color="#0B2D6B"/></linearGradient></defs>' +
  '<rect width="64" height="64" rx="15" fill="url(#g)"/>' +
  '<path d="M22 17v30M22 34.5 38.5 17M29.5 28.2 41 47" fill="none" stroke="#fff" stroke-width="6.2"' +
  ' stroke-linecap="round" stroke-linejoin="round"/>' +
  '<circle cx="46.5" cy="19.5" r="5" fill="#F0502C"/></svg>');
