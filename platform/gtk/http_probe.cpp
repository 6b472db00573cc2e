#include "http_probe.h"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "gtk_app.h"
#include "https_fetch.h"

namespace knb::gtk {

namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};

// Test builds only: the end-to-end tests' portal has its own certificate (KNB_TEST_CERT), which
// the probe must trust as the web view does. Release builds have no such path.
std::string test_certificate() {
#ifdef KNB_TEST_TLS
  if (const char* file = std::getenv("KNB_TEST_CERT"); file && *file) return file;
#endif
  return {};
}

}  // namespace

Result<long> head_probe(const HeadProbeRequest& request, const std::string& ca_file) {
  updater::start_libcurl();  // probes start on several threads; libcurl starts once
  if (request.url.rfind("https://", 0) != 0) return Error{"the probe goes out over https only"};
  std::unique_ptr<CURL, CurlDeleter> handle(curl_easy_init());
  if (!handle) return Error{"curl_easy_init failed"};
  CURL* h = handle.get();
  char error[CURL_ERROR_SIZE] = "";
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_NOBODY, 1L);  // HEAD
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(h, CURLOPT_MAXREDIRS, request.max_redirects);
  // The probe itself goes out over TLS only; where the portal redirects it is the portal's answer.
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https,http");
  curl_easy_setopt(h, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_timeout.count() * 1000));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count() * 1000));
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);  // time-outs without SIGALRM: this is a thread
  if (!ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, ca_file.c_str());
  CURLcode done = curl_easy_perform(h);
  if (done != CURLE_OK) return Error{*error ? std::string(error) : std::string(curl_easy_strerror(done))};
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

Result<long> GtkApp::http_head_probe(const HeadProbeRequest& request) { return head_probe(request, test_certificate()); }

}  // namespace knb::gtk
