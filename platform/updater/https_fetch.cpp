/*
 * Runs one libcurl GET. https_get makes an easy handle, set_options installs every limit and the
 * write callback through Options, and curl_easy_perform then feeds each received piece to on_data,
 * which counts the bytes and passes them to the caller's sink. A Transfer on https_get's stack is
 * shared with on_data through CURLOPT_WRITEDATA and records why the callback stopped, so that
 * reason is reported instead of libcurl's generic write error. https_get_text gathers the pieces
 * into one string.
 */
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
  // The count is kept here rather than trusting the announced length. With max_bytes 1000, pieces
  // of 900 and then 200 reach 1100, and the second piece is refused before the sink sees it.
  transfer->received += length;
  if (transfer->received > transfer->max_bytes) {
    transfer->failure = Error{"the download is larger than " + std::to_string(transfer->max_bytes) + " bytes"};
    return CURL_WRITEFUNC_ERROR;
  }
  std::optional<uint64_t> announced;
  curl_off_t length_header = -1;
  // The announced length is looked up for every piece. A value of -1 or a failed lookup means the
  // server gave none, and the sink then gets no length.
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

// Every option is required. A libcurl that does not know one (an older library at run time than
// the headers) answers with an error, and the transfer would otherwise run without that limit:
// above all without the restriction to https, where file:, ftp: and the rest would be followed.
class Options {
 public:
  explicit Options(CURL* curl) : m_curl(curl) {}

  template <class T>
  void set(CURLoption option, T value, const char* name) {
    // After the first failing option the rest are skipped, so the error names the first option
    // libcurl refused.
    if (m_failure) return;
    if (CURLcode done = curl_easy_setopt(m_curl, option, value); done != CURLE_OK)
      m_failure = Error{std::string("the HTTP library cannot set ") + name + ": " + curl_easy_strerror(done)};
  }
  const std::optional<Error>& failure() const { return m_failure; }

 private:
  CURL* m_curl;
  std::optional<Error> m_failure;
};

Status set_options(CURL* c, const FetchRequest& request, Transfer& transfer, char* message) {
  Options o(c);
  o.set(CURLOPT_URL, request.url.c_str(), "the address");
  o.set(CURLOPT_PROTOCOLS_STR, "https", "the protocols");
  o.set(CURLOPT_REDIR_PROTOCOLS_STR, "https", "the redirect protocols");
  o.set(CURLOPT_FOLLOWLOCATION, 1L, "redirects");
  o.set(CURLOPT_MAXREDIRS, 5L, "the redirect limit");
  o.set(CURLOPT_SSL_VERIFYPEER, 1L, "certificate checks");
  o.set(CURLOPT_SSL_VERIFYHOST, 2L, "host name checks");
  if (!request.ca_file.empty()) o.set(CURLOPT_CAINFO, request.ca_file.c_str(), "the trusted certificates");
  o.set(CURLOPT_FAILONERROR, 1L, "HTTP errors");
  o.set(CURLOPT_NOSIGNAL, 1L, "no signals");  // other threads run; no SIGALRM for time-outs
  o.set(CURLOPT_CONNECTTIMEOUT, static_cast<long>(request.limits.connect_timeout.count()), "the connect limit");
  o.set(CURLOPT_TIMEOUT, static_cast<long>(request.limits.total_timeout.count()), "the time limit");
  o.set(CURLOPT_LOW_SPEED_LIMIT, 1L, "the stall speed");
  o.set(CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.limits.stall_timeout.count()), "the stall limit");
  // This lets libcurl refuse a transfer whose announced length is too large; on_data's own count
  // covers servers that announce nothing or too little.
  o.set(CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.limits.max_bytes), "the size limit");
  o.set(CURLOPT_WRITEFUNCTION, on_data, "the receiver");
  o.set(CURLOPT_WRITEDATA, &transfer, "the receiver's data");
  // libcurl writes this buffer during curl_easy_perform, so it must live until that call returns;
  // https_get keeps it on its stack for the whole call.
  o.set(CURLOPT_ERRORBUFFER, message, "the error text");
  if (o.failure()) return *o.failure();
  return Status::success();
}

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
  if (Status set = set_options(c, request, transfer, message); !set) return set;
  CURLcode done = curl_easy_perform(c);
  // The callback's own reason is checked first, because a callback that refuses a piece leaves
  // libcurl with only a write error.
  if (transfer.failure) return *transfer.failure;
  // libcurl's own size refusal is given the same words as on_data's, so both limits read alike.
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
