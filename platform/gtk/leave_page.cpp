// Leaving a page that must not stay in a window. An ordinary load of the way back is a provisional
// load that the current document can cancel: a page that calls window.stop() every few
// milliseconds kept the main window for up to half a minute. Ending the page's web process first
// takes the page, its timers and its scripts away at once; the next load starts a fresh process,
// which the page no longer has any hold on.
#include "gtk_webview_window.h"

namespace knb::gtk {

void GtkWebViewWindow::leave_page(const std::string& href) {
  WebKitWebView* view = m_web_view.get();
  if (!view || m_destroyed) return;
  webkit_web_view_stop_loading(view);
  webkit_web_view_terminate_web_process(view);
  load_own(href);
}

}  // namespace knb::gtk
