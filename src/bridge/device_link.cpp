#include "bridge/device_link.h"

#include "bridge/dispatch.h"
#include "bridge/qr_svg.h"
#include "nav/addresses.h"
#include "nav/opener.h"

namespace knb {
namespace {

bool is_code_char(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// The code goes into an address unescaped, so nothing but the nine plain ASCII bytes may pass.
bool is_link_code(std::string_view code) {
  if (code.size() != 9 || code[4] != '-') return false;
  for (size_t i = 0; i < code.size(); ++i) {
    if (i != 4 && !is_code_char(code[i])) return false;
  }
  return true;
}

std::string link_url(std::string_view code) {
  return "https://" + std::string(PORTAL_HOST) + "/link?code=" + std::string(code);
}

std::string nmb_qr(App& app, const WebViewHandle& caller, std::optional<std::string> code) {
  if (!is_trusted_caller(app, caller)) return {};
  if (!is_link_code(code.value_or(""))) return {};
  Result<std::string> svg =
      qr_svg(link_url(*code), QrPicture{QR_TARGET_SIZE, QR_DARK_COLOR, QR_LIGHT_COLOR});
  if (!svg) return {};
  // The page shows the reply as markup only when it begins with "<svg", so the XML declaration
  // in front of the root element goes.
  const size_t root = svg->find("<svg");
  if (root == std::string::npos) return {};
  return svg->substr(root);
}

void nmb_open_link(App& app, const WebViewHandle& caller, std::optional<std::string> code) {
  if (!is_trusted_caller(app, caller)) return;
  if (!is_link_code(code.value_or(""))) {
    app.log_line("[bridge] nmb_open_link: mã không đúng dạng — bỏ qua");
    return;
  }
  open_external(app, link_url(*code));
}

}  // namespace knb
