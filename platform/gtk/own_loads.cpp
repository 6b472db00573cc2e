// The shell's own navigations of a window: its first address, navigate_webview and the way back
// from a foreign page. WebKit puts them to `decide-policy` like any other navigation and does not
// say who asked, so each is noted as it is started and recognised there once. The navigation hook
// judges what pages ask for; the shell's own loads are its decision already. In particular the
// shell's own scheme is reached only this way: a page, or a frame moving the top window, that
// asks for a shell page is put to the hook.
#include <algorithm>

#include "gtk_webview_window.h"

namespace knb::gtk {

namespace {

// WebKit asks about a load within milliseconds of its start; a note that was never asked about
// (the load was replaced before its turn) must not stay to let a page's request through later.
constexpr std::chrono::seconds OWN_LOAD_LIFETIME{10};
constexpr size_t OWN_LOAD_MAX = 8;

}  // namespace

void GtkWebViewWindow::load_own(const std::string& href) {
  WebKitWebView* view = m_web_view.get();
  if (!view || m_destroyed) return;
  // Noted as the parser writes it, which is how the policy decision's address is compared.
  if (auto url = url_parse(href)) {
    if (m_own_loads.size() >= OWN_LOAD_MAX) m_own_loads.erase(m_own_loads.begin());
    m_own_loads.push_back({url->href(), std::chrono::steady_clock::now()});
  }
  webkit_web_view_load_uri(view, href.c_str());
}

bool GtkWebViewWindow::take_own_load(const Url& url) {
  const auto now = std::chrono::steady_clock::now();
  std::erase_if(m_own_loads, [&](const OwnLoad& load) { return now - load.at > OWN_LOAD_LIFETIME; });
  const std::string href = url.href();
  auto it = std::find_if(m_own_loads.begin(), m_own_loads.end(), [&](const OwnLoad& load) { return load.href == href; });
  if (it == m_own_loads.end()) return false;
  m_own_loads.erase(it);
  return true;
}

}  // namespace knb::gtk
