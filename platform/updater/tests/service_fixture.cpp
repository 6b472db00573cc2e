/*
 * Starts one HTTPS test server the first time test_server is called and keeps it for the whole
 * test program. It also gives each ServiceEndToEnd test its own server folder, marker file and
 * download root, all named after the test. publish writes a signed installer and a manifest into
 * that folder. check then builds the real UpdaterService from settings holding key's public key
 * and runs run_update on the fake app. The expect_ helpers read the app's log lines and notices
 * afterwards. A test therefore calls publish before check, and the assertions after both.
 */
#include "service_fixture.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

extern char** environ;

namespace knb::updater::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::StartsWith;

// Made on the first test_server call and never deleted. Its folder is removed by
// RemoveServerFolder at the end of the program.
Server* server = nullptr;

void start_server() {
  server = new Server;
  server->dir = fs::temp_directory_path() / ("knb-updater-" + std::to_string(::getpid()));
  server->serve = server->dir / "serve";
  server->cert = server->dir / "cert.pem";
  fs::create_directories(server->serve);
  ::chmod(server->dir.c_str(), 0700);
  // A one-day self-signed certificate for localhost. options passes it as ca_file, so the service
  // trusts only this server.
  std::string make_cert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                          "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
                          (server->dir / "key.pem").string() + "' -out '" + server->cert.string() + "' 2>/dev/null";
  // An ASSERT in a void function only returns from start_server. server stays allocated with port
  // 0, and SetUp's ASSERT_GT then fails every later test.
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

  // Both pipes are close-on-exec. The dup2 actions give the child plain copies on 0 and 1, and
  // every other pipe end closes in the child at exec.
  int in[2], out[2];
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string script = KNB_UPDATER_TEST_DIR "/serve_https.mjs", serve = server->serve.string(),
              cert = server->cert.string(), key = (server->dir / "key.pem").string();
  char* argv[] = {const_cast<char*>("node"), script.data(), serve.data(), cert.data(), key.data(), nullptr};
  pid_t pid = 0;
  ASSERT_EQ(::posix_spawnp(&pid, "node", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  // This write end is kept open and never closed here. The server reads it as its input, so it
  // lives until the program exits and the descriptor closes.
  server->stdin_fd = in[1];
  std::string line;
  // Reads byte by byte up to the first line end, which the script prints as its port. atoi gives 0
  // for anything else, and the next assert then fails.
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  server->port = std::atoi(line.c_str());
  ASSERT_GT(server->port, 0) << "the test server did not start";

  // Binding to port 0 lets the kernel choose a free port, and getsockname reads it back.
  // Connections complete into the backlog of 8 but are never accepted or answered.
  server->silent_socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(server->silent_socket, reinterpret_cast<sockaddr*>(&address), length), 0);
  ASSERT_EQ(::listen(server->silent_socket, 8), 0);
  ::getsockname(server->silent_socket, reinterpret_cast<sockaddr*>(&address), &length);
  server->silent_port = ntohs(address.sin_port);
}

// The server's folder goes with the test program; the server itself ends when its input closes.
class RemoveServerFolder : public ::testing::Environment {
 public:
  void TearDown() override {
    // server is null when no test asked for it, and there is then nothing to remove.
    if (!server) return;
    std::error_code ec;
    fs::remove_all(server->dir, ec);
  }
};
// Registered during static initialisation, so the folder is removed after all tests.
[[maybe_unused]] const auto* const REMOVE_SERVER_FOLDER = ::testing::AddGlobalTestEnvironment(new RemoveServerFolder);

}  // namespace

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

const Server& test_server() {
  if (!server) start_server();
  return *server;
}

void ServiceEndToEnd::SetUp() {
  ASSERT_GT(server().port, 0);
  // Names of parameterised tests contain '/', so "Foo/1" becomes "Foo-1". This keeps marker and
  // downloads single entries under the server folder.
  name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
  std::replace(name.begin(), name.end(), '/', '-');
  marker = server().dir / ("marker-" + name);
  downloads = server().dir / ("downloads-" + name);
}

std::string ServiceEndToEnd::origin() const { return "https://localhost:" + std::to_string(server().port); }

std::string ServiceEndToEnd::installer() const {
  // A shell script that writes each argument on its own line into the marker. The path is
  // single-quoted.
  return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.string() + "'\n";
}

// Defaults are filled in order because later ones use earlier ones. served copies content, and the
// minisig is made over content, not served. A test that sets only served therefore gets a download
// that does not match its signature.
std::string ServiceEndToEnd::publish(Release release) {
  if (release.content.empty()) release.content = installer();
  if (release.served.empty()) release.served = release.content;
  if (release.trusted_comment.empty())
    release.trusted_comment = "timestamp:1765600000\tfile:" + release.file_name + "\tversion:" + release.manifest_version;
  if (!release.signer) release.signer = &key;
  if (release.minisig.empty()) release.minisig = release.signer->sign(release.content, release.trusted_comment);
  if (release.url_path.empty()) release.url_path = "/" + name + "/" + release.file_name;
  fs::create_directories(server().serve / name);
  write_file(server().serve / name / release.file_name, release.served);
  nlohmann::json manifest = {
      {"version", release.manifest_version},
      {"notes", release.notes},
      {"pub_date", "2026-12-01T09:00:00Z"},
      {"platforms",
       {{"linux-x86_64", {{"url", origin() + release.url_path}, {"signature", TestKey::base64(release.minisig)}}}}}};
  write_file(server().serve / name / "update.json", manifest.dump());
  return origin() + "/" + name + "/update.json";
}

ServiceOptions ServiceEndToEnd::options() {
  ServiceOptions o;
  o.download_root = downloads;
  o.ca_file = server().cert.string();
  // Caps the manifest at 64 KiB and the installer at 1 MiB, with durations of a few seconds so a
  // silent server fails quickly.
  o.manifest_limits = {64 * 1024, std::chrono::seconds(2), std::chrono::seconds(3), std::chrono::seconds(2)};
  o.installer_limits = {1024 * 1024, std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(2)};
  // before_exit sets cleaned_up, which expect_install_refused compares with reaches_start.
  // exit_process throws ExitCalled so the test process survives.
  o.before_exit = [this] { cleaned_up = true; };
  o.exit_process = [](int code) { throw ExitCalled{code}; };
  return o;
}

void ServiceEndToEnd::check(const std::string& endpoint, ServiceOptions o, CheckKind kind) {
  // The public key is always this fixture's key, so a release signed by other_key must be refused.
  nlohmann::json settings = {{"endpoints", {endpoint}},
                             {"pubkey", key.public_key_setting()},
                             {"windows", {{"installMode", "passive"}}}};
  Result<std::shared_ptr<const UpdaterService>> service = UpdaterService::make(settings, std::move(o));
  ASSERT_TRUE(service.ok()) << service.error().message;
  // The service is built for current version 1.0.2, so the default manifest version 1.0.3 is
  // newer. The lambda holds its own copy of the shared pointer.
  app.updater_source = [service = *service] { return service->build(*semver_parse("1.0.2")); };
  try {
    run_update(app, kind);
  } catch (const ExitCalled& e) {
    exit_code = e.code;
  }
}

std::vector<std::string> ServiceEndToEnd::titles() const {
  std::vector<std::string> out;
  for (const auto& n : app.notifications) out.push_back(n.first);
  return out;
}

void ServiceEndToEnd::expect_install_refused(::testing::Matcher<std::string> why, bool reaches_start) {
  // Exactly one log line with the install-error prefix. The matcher is applied to the text after
  // the prefix.
  ASSERT_EQ(app.log.size(), 1u);
  ASSERT_THAT(app.log[0], StartsWith("[updater] cài đặt lỗi: "));
  EXPECT_THAT(app.log[0].substr(std::string("[updater] cài đặt lỗi: ").size()), why);
  EXPECT_THAT(titles(), ElementsAre("Đang cập nhật", "Cập nhật thất bại"));
  EXPECT_FALSE(exit_code.has_value());
  EXPECT_EQ(cleaned_up, reaches_start);
  // Gives an installer that was wrongly started time to write the marker before its absence is
  // checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(fs::exists(marker)) << "the installer ran";
  EXPECT_FALSE(fs::exists(downloads)) << "a refused download left its folder behind";
}

void ServiceEndToEnd::expect_check_failed(::testing::Matcher<std::string> why) {
  ASSERT_EQ(app.log.size(), 1u);
  ASSERT_THAT(app.log[0], StartsWith("[updater] kiểm tra lỗi: "));
  EXPECT_THAT(app.log[0].substr(std::string("[updater] kiểm tra lỗi: ").size()), why);
  EXPECT_THAT(titles(), ElementsAre("Không kiểm tra được cập nhật"));
  EXPECT_FALSE(fs::exists(downloads));
}

bool ServiceEndToEnd::installer_ran() {
  // Polls 50 times at 100 ms intervals, up to five seconds.
  for (int i = 0; i < 50 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  return fs::exists(marker);
}

}  // namespace knb::updater::testing
