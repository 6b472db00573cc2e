#include "deeplink/deep_link.h"

#include <nlohmann/json.hpp>

#include "config/constants.h"
#include "deeplink/deep_link_routes.h"
#include "nav/addresses.h"
#include "nav/main_window_focus.h"

namespace knb {

void handle_deep_link(App& app, const Url& link) {
  DeepLinkMapping mapping = map_deep_link(link);
  if (mapping.kind == DeepLinkMapping::Kind::NotOurs) return;
  if (mapping.kind == DeepLinkMapping::Kind::Refused) {
    app.log_line(DEEP_LINK_REFUSED_LINE);
    return;
  }
  // The address is composed from the portal host and the checked path alone: nothing of the
  // link's own host, port or user-info reaches it.
  std::optional<Url> target = url_parse(portal_origin() + mapping.path);
  if (!target) return;
  WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL);
  if (!main) return;
  bring_window_forward(app, main);
  if (Status navigated = app.navigate_webview(main, *target); !navigated)
    app.log_line(std::string(DEEP_LINK_NAVIGATION_FAILED) + navigated.error().message);
}

void handle_deep_link_args(App& app, std::vector<std::string> args) {
  for (const std::string& arg : args)
    if (std::optional<Url> link = url_parse(arg)) handle_deep_link(app, *link);
}

void handle_deep_link_urls(App& app, const std::vector<Url>& links) {
  for (const Url& link : links) handle_deep_link(app, link);
}

std::optional<std::vector<Url>> json_parse_url_list(std::string_view text) {
  nlohmann::json array = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!array.is_array()) return std::nullopt;
  std::vector<Url> links;
  for (const auto& element : array) {
    if (!element.is_string()) return std::nullopt;
    std::optional<Url> link = url_parse(element.get_ref<const std::string&>());
    if (!link) return std::nullopt;
    links.push_back(std::move(*link));
  }
  return links;
}

void on_deep_link_event(App& app, const std::string& payload) {
  if (std::optional<std::vector<Url>> links = json_parse_url_list(payload)) handle_deep_link_urls(app, *links);
}

void on_second_instance(App& app, std::vector<std::string> args, std::string /*cwd*/) {
  // A single link reaches handle_deep_link twice, through the service's event and through the
  // scan below; both handlings do the same, so the page ends where one would have left it.
  app.deep_link_take_arguments(args);
  // The program path is an absolute file path, never a "kelu" link, so scanning it changes nothing.
  handle_deep_link_args(app, std::move(args));
  if (WebViewHandle main = app.find_webview_window(MAIN_WINDOW_LABEL)) bring_window_forward(app, main);
}

}  // namespace knb
