// The deep-link service: the schemes the configuration names, and a second start's single link
// recorded and emitted as the application event "deep-link://new-url".
#include "gtk_app.h"
#include "platform/deep_link_service.h"

namespace knb::gtk {

std::vector<std::string> GtkApp::deep_link_schemes() const {
  std::vector<std::string> schemes;
  auto it = m_context->config.plugins.find("deep-link");
  if (it == m_context->config.plugins.end()) return schemes;
  const auto& desktop = it->second.find("desktop");
  if (desktop == it->second.end() || !desktop->is_object()) return schemes;
  if (auto s = desktop->find("schemes"); s != desktop->end() && s->is_array())
    for (const auto& scheme : *s)
      if (scheme.is_string()) schemes.push_back(scheme.get<std::string>());
  return schemes;
}

void GtkApp::deep_link_take_arguments(const std::vector<std::string>& args) {
  std::optional<Url> link = deep_link_single_link(args, deep_link_schemes());
  if (!link) return;
  {
    std::lock_guard lock(m_deep_link_mutex);
    m_current_deep_link = *link;
  }
  emit_app_event("deep-link://new-url", deep_link_event_payload(std::span<const Url>(&*link, 1)));
}

}  // namespace knb::gtk
