#include "lib/shell_page.h"

#include <string>

#include "embedded/OFFLINE_PAGE.h"
#include "platform/fatal.h"

namespace knb {

void serve_shell_page(App&, const SchemeRequest&, const std::function<void(SchemeResponse)>& respond) {
  // The page is embedded at build time; an empty one is a broken build, not a state to serve.
  if (embedded::OFFLINE_PAGE.empty()) fatal("dựng phản hồi trang lỗi");
  SchemeResponse response;
  response.status = 200;
  response.content_type = std::string(SHELL_PAGE_CONTENT_TYPE);
  response.headers = {{"Content-Type", std::string(SHELL_PAGE_CONTENT_TYPE)},
                      {"Content-Security-Policy", std::string(SHELL_PAGE_CSP)}};
  response.body = std::string(embedded::OFFLINE_PAGE);
  respond(std::move(response));
}

}  // namespace knb
