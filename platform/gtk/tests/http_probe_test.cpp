// The reachability probe's real HTTP client against a local HTTPS server: one HEAD request with no
// body and no header of its own, a new connection for every probe, any status an answer, at most
// five redirects, no proxy whatever the environment names, https only, and its time limits.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "http_probe.h"

// Declared here so posix_spawnp can hand node the test process's own environment.
extern char** environ;

namespace knb::gtk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// probe_server.mjs, for the whole suite; it ends when our end of its input closes.
struct Server {
  // A folder named after this process id, holding the certificate and key; the global environment
  // below removes it after every test has run.
  fs::path dir;
  std::string cert;
  // Both ports come from the first line the server prints, as "port proxy_port".
  int port = 0;
  int proxy_port = 0;
  int out = -1;  // its output: one JSON line per request
  int in = -1;
};
// Shared by every test in the process and made once, by the first SetUpTestSuite.
Server* server = nullptr;

// Reads one byte at a time, so no part of the next line is taken from the pipe. The limit applies
// to each byte's wait, not to the line: a timeout or end of input returns whatever was read, and
// an empty string means nothing came. With 0 it only drains bytes already waiting.
std::string read_line(int fd, int timeout_ms) {
  std::string line;
  char c;
  pollfd p{fd, POLLIN, 0};
  while (::poll(&p, 1, timeout_ms) == 1 && ::read(fd, &c, 1) == 1) {
    if (c == '\n') return line;
    line += c;
  }
  return line;
}

// ASSERT in a void function returns from this function only; the port is then still 0 and SetUp's
// check fails each test.
void start_server() {
  server = new Server;
  server->dir = fs::temp_directory_path() / ("knb-probe-" + std::to_string(::getpid()));
  fs::create_directories(server->dir);
  server->cert = (server->dir / "cert.pem").string();
  // A self-signed P-256 certificate for localhost, valid one day; probes trust it by passing its
  // file.
  std::string make_cert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                          "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
                          (server->dir / "key.pem").string() + "' -out '" + server->cert + "' 2>/dev/null";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);
  int in[2], out[2];
  // O_CLOEXEC keeps the parent's ends out of node; only the dup2 copies on 0 and 1 reach it.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = KNB_GTK_TEST_DIR "/probe_server.mjs", cert = server->cert,
              key = (server->dir / "key.pem").string();
  char* argv[] = {const_cast<char*>("node"), script.data(), cert.data(), key.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "node", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  server->in = in[1];
  server->out = out[0];
  // Up to ten seconds for node to start listening.
  std::string ports = read_line(server->out, 10000);
  ASSERT_EQ(std::sscanf(ports.c_str(), "%d %d", &server->port, &server->proxy_port), 2) << ports;
}

class RemoveServerFolder : public ::testing::Environment {
 public:
  void TearDown() override {
    if (!server) return;
    std::error_code ec;
    // The error_code form cannot throw, so a folder that is already gone ends the run quietly.
    fs::remove_all(server->dir, ec);
  }
};
[[maybe_unused]] const auto* const REMOVE_SERVER_FOLDER = ::testing::AddGlobalTestEnvironment(new RemoveServerFolder);

class HttpProbe : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Started once per process, even when the suite runs repeatedly.
    if (!server) start_server();
  }
  void SetUp() override {
    ASSERT_NE(server, nullptr);
    ASSERT_GT(server->port, 0);
    // Lines left over from earlier tests are drained so seen() counts this test's requests only.
    while (!read_line(server->out, 0).empty()) {
    }
  }

  HeadProbeRequest request(const std::string& path, int timeout_s = 5) {
    // Fields in the order these tests use: the URL, a 3 s connect limit, the whole-request limit,
    // and 5 redirects.
    return HeadProbeRequest{"https://localhost:" + std::to_string(server->port) + path, std::chrono::seconds(3),
                            std::chrono::seconds(timeout_s), 5};
  }
  // Trusts only the test certificate; the certificate test below calls head_probe without one.
  Result<long> probe(const std::string& path) { return head_probe(request(path), server->cert); }

  // What the server saw since the last call, waiting a moment for the lines of a finished probe.
  std::vector<json> seen() {
    std::vector<json> out;
    // Each line is parsed as JSON; a line cut short by the 300 ms wait would throw here.
    for (std::string line; !(line = read_line(server->out, 300)).empty();) out.push_back(json::parse(line));
    return out;
  }
};

TEST_F(HttpProbe, OneHeadRequestWithNothingOfItsOwnOnANewConnectionEachTime) {
  ASSERT_EQ(probe("/").ok(), true);
  ASSERT_EQ(probe("/").ok(), true);
  std::vector<json> requests = seen();
  ASSERT_EQ(requests.size(), 2u);
  for (const json& r : requests) {
    EXPECT_EQ(r["method"], "HEAD");
    EXPECT_EQ(r["path"], "/");
    EXPECT_EQ(r["headers"], json::array({"accept", "host"})) << "no cookie, no user agent, no body";
  }
  EXPECT_NE(requests[0]["connection"], requests[1]["connection"]) << "nothing kept from the earlier probe";
}

TEST_F(HttpProbe, AnyStatusIsAnAnswer) {
  for (long status : {200L, 404L, 405L, 503L}) {
    Result<long> answer = probe("/status/" + std::to_string(status));
    ASSERT_TRUE(answer.ok()) << status << ": " << answer.error().message;
    EXPECT_EQ(*answer, status);
  }
}

TEST_F(HttpProbe, FollowsFiveRedirectsAndNoMore) {
  Result<long> five = probe("/hops/5");
  ASSERT_TRUE(five.ok()) << five.error().message;
  EXPECT_EQ(*five, 200);
  // Five redirects and the final answer: six requests.
  EXPECT_EQ(seen().size(), 6u);
  EXPECT_FALSE(probe("/hops/6").ok());
  // seen() starts from zero again: six new requests, the six redirects of /hops/6, and no seventh.
  EXPECT_EQ(seen().size(), 6u) << "the sixth redirect is not followed";
}

TEST_F(HttpProbe, GoesDirectlyWhateverProxyTheEnvironmentNames) {
  std::string proxy = "http://127.0.0.1:" + std::to_string(server->proxy_port);
  const char* names[] = {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};
  // no_proxy is cleared too, so localhost is not exempted from the proxy by the environment.
  for (const char* name : names) ::setenv(name, proxy.c_str(), 1);
  ::unsetenv("no_proxy");
  ::unsetenv("NO_PROXY");
  Result<long> answer = probe("/");
  // Restored before any ASSERT can return, so later tests run without the proxy variables.
  for (const char* name : names) ::unsetenv(name);
  ASSERT_TRUE(answer.ok()) << answer.error().message;
  std::vector<json> requests = seen();
  ASSERT_EQ(requests.size(), 1u);
  // The server marks requests that came through its proxy port.
  EXPECT_FALSE(requests[0].contains("proxy"));
}

TEST_F(HttpProbe, OnlyHttpsGoesOut) {
  HeadProbeRequest plain = request("/");
  plain.url = "http://localhost:" + std::to_string(server->port) + "/";
  EXPECT_FALSE(head_probe(plain, server->cert).ok());
  // A refused plain http URL makes no request at all.
  EXPECT_TRUE(seen().empty());
}

TEST_F(HttpProbe, ACertificateItDoesNotTrustIsNoAnswer) {
  EXPECT_FALSE(head_probe(request("/")).ok()) << "the system's trust store does not know the test certificate";
}

TEST_F(HttpProbe, AServerThatNeverAnswersEndsAtTheTimeLimit) {
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(head_probe(request("/silent", 1), server->cert).ok());
  auto took = Clock::now() - start;
  // The floor is a little under the 1 s limit to allow for timer granularity.
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(3)) << "the whole request is bounded, not only the connection";
}

// A listening socket whose queue is full and never accepted: a new connection is never made, so
// only the connect limit ends the probe (its whole-request limit is longer).
TEST_F(HttpProbe, AConnectionThatIsNeverMadeEndsAtTheConnectLimit) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname then reads it back.
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::vector<int> fillers;
  // Non-blocking connects fill the backlog of 0; their results are ignored because they are still
  // in progress.
  for (int i = 0; i < 4; ++i) {
    int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    (void)::connect(s, reinterpret_cast<sockaddr*>(&address), length);
    fillers.push_back(s);
  }
  // A 1 s connect limit against an 8 s whole-request limit separates the two.
  HeadProbeRequest held{"https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/", std::chrono::seconds(1),
                        std::chrono::seconds(8), 5};
  Clock::time_point start = Clock::now();
  EXPECT_FALSE(head_probe(held, server->cert).ok());
  auto took = Clock::now() - start;
  // Closed only after timing, so the queue stays full during the probe.
  for (int s : fillers) ::close(s);
  ::close(listener);
  EXPECT_GE(took, std::chrono::milliseconds(900));
  EXPECT_LT(took, std::chrono::seconds(4)) << "the connect limit, not the whole-request limit, ended it";
}

}  // namespace
}  // namespace knb::gtk
