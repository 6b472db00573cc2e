// A libcurl older at run time than its headers refuses the options it does not know. This test
// program stands in for such a library: it defines curl_easy_setopt itself (the program's own
// definition wins over the shared library's) and refuses the options a test names, passing the
// rest to the real one. A fetch that cannot apply an option must not run at all.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "https_fetch.h"

namespace {

std::set<CURLoption>& refused() {
  static std::set<CURLoption> options;
  return options;
}

}  // namespace

extern "C" CURLcode curl_easy_setopt(CURL* curl, CURLoption option, ...) {
  using Real = CURLcode (*)(CURL*, CURLoption, ...);
  static const auto real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "curl_easy_setopt"));
  if (refused().count(option)) return CURLE_UNKNOWN_OPTION;
  va_list args;
  va_start(args, option);
  CURLcode done;
  // The argument's type follows from the option's number range (curl.h's CURLOPTTYPE_*).
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    done = real(curl, option, va_arg(args, long));
  } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
    done = real(curl, option, va_arg(args, curl_off_t));
  } else {
    done = real(curl, option, va_arg(args, void*));
  }
  va_end(args);
  return done;
}

namespace knb::updater {
namespace {

TEST(FetchOptions, AFetchThatCannotBeHeldToHttpsDoesNotRun) {
  // Something a fetch restricted to https can never read.
  const std::string secret = ::testing::TempDir() + "knb-fetch-secret";
  std::ofstream(secret) << "not for the network";
  const FetchRequest request{"file://" + secret, {1024, std::chrono::seconds(2), std::chrono::seconds(2),
                                                  std::chrono::seconds(2)}, ""};
  struct Case {
    const char* name;
    std::set<CURLoption> refuse;
    const char* error;
  };
  const Case cases[] = {
      {"every option applies", {}, "Unsupported protocol"},
      {"no protocol restriction", {CURLOPT_PROTOCOLS_STR}, "the HTTP library cannot set the protocols"},
      {"no redirect restriction", {CURLOPT_REDIR_PROTOCOLS_STR}, "the HTTP library cannot set the redirect protocols"},
      {"no size limit", {CURLOPT_MAXFILESIZE_LARGE}, "the HTTP library cannot set the size limit"},
  };
  for (const Case& c : cases) {
    refused() = c.refuse;
    std::string received;
    Status fetched = https_get(request, [&](std::string_view chunk, std::optional<uint64_t>) {
      received.append(chunk);
      return Status::success();
    });
    ASSERT_FALSE(fetched.ok()) << c.name << ": the file was read: " << received;
    EXPECT_EQ(fetched.error().message.rfind(c.error, 0), 0u) << c.name << ": " << fetched.error().message;
    EXPECT_EQ(received, "") << c.name;
  }
  refused().clear();
  std::remove(secret.c_str());
}

}  // namespace
}  // namespace knb::updater
