#include "https_fetch.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace knb::updater {
namespace {

struct Transfer {
  CURL* curl;
  const FetchSink* sink;
  uint64_t max_bytes;
  uint64_t received = 0;
  std::optional<Error> failure;  // why the write callback stopped the transfer
};

size_t on_data(char* data, size_t, size_t length, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += length;
  if (transfer->received > transfer->max_bytes) {
    transfer->failure = Error{"the download is larger than " + std::to_string(transfer->max_bytes) + " bytes"};
    return CURL_WRITEFUNC_ERROR;
  }
  std::optional<uint64_t> announced;
  curl_off_t length_header = -1;
  if (curl_easy_getinfo(transfer->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length_header) == CURLE_OK &&
      length_header >= 0)
    announced = static_cast<uint64_t>(length_header);
  if (Status taken = (*transfer->sink)(std::string_view(data, length), announced); !taken) {
    transfer->failure = taken.error();
    return CURL_WRITEFUNC_ERROR;
  }
  return length;
}

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

}  // namespace

void start_libcurl() {
  // curl_global_init is not thread-safe in every build of libcurl; once per process, before use.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Status https_get(const FetchRequest& request, const FetchSink& sink) {
  start_libcurl();
  CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return Error{"cannot start an HTTP request"};
  CURL* c = curl.get();
  Transfer transfer{c, &sink, request.limits.max_bytes, 0, std::nullopt};
  char message[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(c, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  if (!request.ca_file.empty()) curl_easy_setopt(c, CURLOPT_CAINFO, request.ca_file.c_str());
  curl_easy_setopt(c, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);  // other threads run; no SIGALRM for time-outs
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.limits.connect_timeout.count()));
  curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(request.limits.total_timeout.count()));
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall_timeout.count()));
  curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.max_bytes));
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_data);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, message);
  CURLcode done = curl_easy_perform(c);
  if (transfer.failure) return *transfer.failure;
  if (done == CURLE_FILESIZE_EXCEEDED)
    return Error{"the download is larger than " + std::to_string(request.limits.max_bytes) + " bytes"};
  if (done != CURLE_OK)
    return Error{std::string(curl_easy_strerror(done)) + (message[0] ? std::string(": ") + message : "")};
  return Status::success();
}

Result<std::string> https_get_text(const FetchRequest& request) {
  std::string body;
  Status fetched = https_get(request, [&body](std::string_view chunk, std::optional<uint64_t>) {
    body.append(chunk);
    return Status::success();
  });
  if (!fetched) return fetched.error();
  return body;
}

}  // namespace knb::updater
