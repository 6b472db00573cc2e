// The updater service end to end against a local HTTPS server, with keys made here: a good update
// installs, and every forged, altered, substituted, oversized or unanswered one is refused with
// the shell's line and notice and nothing executed. Checks run through the shell's update task
// (`run_update`) on the recording fake, with the real service behind `updater_build`.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "fake/fake_shell.h"
#include "test_signer.h"
#include "updater/check_update.h"
#include "updater_service.h"

extern char** environ;

namespace knb::updater {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using testing::TestKey;

struct ExitCalled {
  int code;
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// The test server (serve_https.mjs) runs for the whole suite; it ends when our end of its input closes.
struct Server {
  fs::path dir, serve, cert;
  int port = 0;
  int silent_port = 0;  // accepts connections and never answers
  int silent_socket = -1;
  int stdin_fd = -1;
};
Server* server = nullptr;

void start_server() {
  server = new Server;
  server->dir = fs::temp_directory_path() / ("knb-updater-" + std::to_string(::getpid()));
  server->serve = server->dir / "serve";
  server->cert = server->dir / "cert.pem";
  fs::create_directories(server->serve);
  ::chmod(server->dir.c_str(), 0700);
  std::string make_cert = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
                          "-subj /CN=localhost -addext subjectAltName=DNS:localhost -keyout '" +
                          (server->dir / "key.pem").string() + "' -out '" + server->cert.string() + "' 2>/dev/null";
  ASSERT_EQ(std::system(make_cert.c_str()), 0);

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
  server->stdin_fd = in[1];
  std::string line;
  char c;
  while (::read(out[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(out[0]);
  server->port = std::atoi(line.c_str());
  ASSERT_GT(server->port, 0) << "the test server did not start";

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
    if (!server) return;
    std::error_code ec;
    fs::remove_all(server->dir, ec);
  }
};
[[maybe_unused]] const auto* const REMOVE_SERVER_FOLDER = ::testing::AddGlobalTestEnvironment(new RemoveServerFolder);

// One release on the server: the installer, its signature and the manifest that offers it.
struct Release {
  std::string manifest_version = "1.0.3";
  std::string file_name = "kelu-nimbo-1.0.3.run";
  std::string content;           // the installer as signed
  std::string served;            // the installer as served (default: as signed)
  std::string trusted_comment;   // default: names manifest_version and file_name
  const TestKey* signer = nullptr;
  std::string minisig;           // default: made by signer
  std::string url_path;          // default: "/" + file_name
  std::string notes = "Sửa lỗi nhỏ";
};

class ServiceEndToEnd : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!server) start_server();
  }

  void SetUp() override {
    ASSERT_NE(server, nullptr);
    ASSERT_GT(server->port, 0);
    name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(name.begin(), name.end(), '/', '-');
    marker = server->dir / ("marker-" + name);
    downloads = server->dir / ("downloads-" + name);
  }

  std::string origin() const { return "https://localhost:" + std::to_string(server->port); }

  // An installer that writes its arguments to this test's marker file.
  std::string installer() const { return "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + marker.string() + "'\n"; }

  std::string publish(Release release) {
    if (release.content.empty()) release.content = installer();
    if (release.served.empty()) release.served = release.content;
    if (release.trusted_comment.empty())
      release.trusted_comment = "timestamp:1765600000\tfile:" + release.file_name + "\tversion:" + release.manifest_version;
    if (!release.signer) release.signer = &key;
    if (release.minisig.empty()) release.minisig = release.signer->sign(release.content, release.trusted_comment);
    if (release.url_path.empty()) release.url_path = "/" + name + "/" + release.file_name;
    fs::create_directories(server->serve / name);
    write_file(server->serve / name / release.file_name, release.served);
    nlohmann::json manifest = {
        {"version", release.manifest_version},
        {"notes", release.notes},
        {"pub_date", "2026-12-01T09:00:00Z"},
        {"platforms",
         {{"linux-x86_64", {{"url", origin() + release.url_path}, {"signature", TestKey::base64(release.minisig)}}}}}};
    write_file(server->serve / name / "update.json", manifest.dump());
    return origin() + "/" + name + "/update.json";
  }

  ServiceOptions options() {
    ServiceOptions o;
    o.download_root = downloads;
    o.ca_file = server->cert.string();
    o.manifest_limits = {64 * 1024, std::chrono::seconds(2), std::chrono::seconds(3), std::chrono::seconds(2)};
    o.installer_limits = {1024 * 1024, std::chrono::seconds(2), std::chrono::seconds(5), std::chrono::seconds(2)};
    o.before_exit = [this] { cleaned_up = true; };
    o.exit_process = [](int code) { throw ExitCalled{code}; };
    return o;
  }

  // A manual check through the shell's update task, with the real service behind the fake.
  void manual_check(const std::string& endpoint, ServiceOptions o) {
    nlohmann::json settings = {{"endpoints", {endpoint}},
                               {"pubkey", key.public_key_setting()},
                               {"windows", {{"installMode", "passive"}}}};
    Result<std::shared_ptr<const knb::updater::UpdaterService>> service =
        knb::updater::UpdaterService::make(settings, std::move(o));
    ASSERT_TRUE(service.ok()) << service.error().message;
    app.updater_source = [service = *service] { return service->build(*semver_parse("1.0.2")); };
    try {
      run_update(app, CheckKind::Manual);
    } catch (const ExitCalled& e) {
      exit_code = e.code;
    }
  }

  std::vector<std::string> titles() const {
    std::vector<std::string> out;
    for (const auto& n : app.notifications) out.push_back(n.first);
    return out;
  }

  // Refused: one line, the two notices, nothing executed and nothing left behind.
  void expect_install_refused(::testing::Matcher<std::string> why, bool reaches_start) {
    ASSERT_EQ(app.log.size(), 1u);
    ASSERT_THAT(app.log[0], StartsWith("[updater] cài đặt lỗi: "));
    EXPECT_THAT(app.log[0].substr(std::string("[updater] cài đặt lỗi: ").size()), why);
    EXPECT_THAT(titles(), ElementsAre("Đang cập nhật", "Cập nhật thất bại"));
    EXPECT_FALSE(exit_code.has_value());
    EXPECT_EQ(cleaned_up, reaches_start);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(fs::exists(marker)) << "the installer ran";
    if (fs::exists(downloads)) {
      EXPECT_TRUE(fs::is_empty(downloads)) << "a refused download was left behind";
    }
  }

  void expect_check_failed(const std::string& line_start) {
    ASSERT_EQ(app.log.size(), 1u);
    EXPECT_THAT(app.log[0], StartsWith("[updater] kiểm tra lỗi: " + line_start));
    EXPECT_THAT(titles(), ElementsAre("Không kiểm tra được cập nhật"));
    EXPECT_FALSE(fs::exists(downloads));
  }

  std::string name;
  fs::path marker, downloads;
  TestKey key, other_key;
  knb::testing::FakeApp app;
  std::optional<int> exit_code;
  bool cleaned_up = false;
};

TEST_F(ServiceEndToEnd, AGoodUpdateInstallsStartsTheInstallerPassivelyAndEnds) {
  manual_check(publish({}), options());
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(cleaned_up);
  EXPECT_THAT(app.log, ::testing::IsEmpty());
  EXPECT_THAT(titles(), ElementsAre("Đang cập nhật"));
  EXPECT_EQ(app.notifications[0].second, "Đang tải KELU Nimbo 1.0.3, app sẽ tự khởi động lại.");
  for (int i = 0; i < 50 && !fs::exists(marker); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(read_file(marker), "--passive\n");
  // The installer's file and folder belong to the user alone.
  ASSERT_TRUE(fs::exists(downloads));
  for (const auto& folder : fs::directory_iterator(downloads)) {
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(folder.path() / "kelu-nimbo-1.0.3.run").permissions() & fs::perms::all, fs::perms::owner_all);
  }
}

struct Refusal {
  const char* name;
  // Changes the release as published (and the service's options) from a good one.
  std::function<void(Release&, const TestKey& key, const TestKey& other_key, const std::string& installer)> forge;
  std::function<void(ServiceOptions&)> limit;
  const char* error;  // the start of the error's text
  bool reaches_start = false;  // the clean-up before the installer's start ran
};

class Refused : public ServiceEndToEnd, public ::testing::WithParamInterface<Refusal> {};

TEST_P(Refused, WithTheShellsLineAndNoticeAndNothingExecuted) {
  Release release;
  release.content = installer();
  GetParam().forge(release, key, other_key, release.content);
  ServiceOptions o = options();
  if (GetParam().limit) GetParam().limit(o);
  manual_check(publish(release), std::move(o));
  expect_install_refused(StartsWith(GetParam().error), GetParam().reaches_start);
}

INSTANTIATE_TEST_SUITE_P(
    Updates, Refused,
    ::testing::Values(
        Refusal{"OneFlippedByte", [](Release& r, auto&, auto&, auto&) { r.served = r.content; r.served[5] ^= 1; },
                nullptr, "the update's signature does not verify"},
        Refusal{"AnotherKey", [](Release& r, auto&, const TestKey& other, auto&) { r.signer = &other; }, nullptr,
                "the update is signed by another key"},
        // The comment is edited after signing: only the global signature notices.
        Refusal{"AlteredTrustedComment",
                [](Release& r, const TestKey& key, auto&, const std::string& installer) {
                  std::string minisig = key.sign(installer, "timestamp:1\tfile:kelu-nimbo-1.0.3.run\tversion:1.0.1");
                  r.minisig = minisig.replace(minisig.find("version:1.0.1"), 13, "version:1.0.3");
                },
                nullptr, "the signature's trusted comment does not verify"},
        Refusal{"TrustedCommentNamesAnotherVersion",
                [](Release& r, auto&, auto&, auto&) {
                  r.trusted_comment = "timestamp:1\tfile:kelu-nimbo-1.0.3.run\tversion:1.0.4";
                },
                nullptr, "the signed version is not the manifest's version 1.0.3"},
        // The known failure of updaters that sign only the file: an old, genuinely signed build
        // offered under a newer version number would be installed as an "update".
        Refusal{"OlderSignedBuildBehindANewerManifestVersion",
                [](Release& r, auto&, auto&, auto&) {
                  r.file_name = "kelu-nimbo-1.0.1.run";
                  r.trusted_comment = "timestamp:1\tfile:kelu-nimbo-1.0.1.run\tversion:1.0.1";
                },
                nullptr, "the signed version is not the manifest's version 1.0.3"},
        Refusal{"SignedFileUnderAnotherName",
                [](Release& r, auto&, auto&, auto&) {
                  r.trusted_comment = "timestamp:1\tfile:kelu-nimbo-beta.run\tversion:1.0.3";
                },
                nullptr, "the signed file name is not kelu-nimbo-1.0.3.run"},
        Refusal{"InstallerOverTheSizeBound", [](Release&, auto&, auto&, auto&) {},
                [](ServiceOptions& o) { o.installer_limits.max_bytes = 16; }, "the download is larger than 16 bytes"},
        // The server sends headers and then nothing: the stall limit ends the download.
        Refusal{"StalledDownload", [](Release& r, auto&, auto&, auto&) { r.url_path = "/stall/kelu-nimbo-1.0.3.run"; },
                nullptr, "Timeout was reached"},
        // Verified but not a program: the start fails, and that is a failure, not an exit.
        Refusal{"SignedFileThatCannotRun",
                [](Release& r, auto&, auto&, auto&) { r.content = "no interpreter line, not a program"; }, nullptr,
                "cannot start the installer: Exec format error", true}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ServiceEndToEnd, AManifestOverTheSizeBoundIsACheckFailure) {
  Release release;
  release.notes = std::string(70 * 1024, 'x');
  manual_check(publish(release), options());
  expect_check_failed("the download is larger than 65536 bytes");
}

TEST_F(ServiceEndToEnd, AServerThatNeverAnswersIsACheckFailure) {
  auto started = std::chrono::steady_clock::now();
  manual_check("https://localhost:" + std::to_string(server->silent_port) + "/update.json", options());
  expect_check_failed("Timeout was reached");
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(ServiceEndToEnd, AServerWithAnUntrustedCertificateIsACheckFailure) {
  ServiceOptions o = options();
  o.ca_file.clear();  // the system's trust store does not know the test certificate
  manual_check(publish({}), std::move(o));
  expect_check_failed("SSL peer certificate or SSH remote key was not OK");
}

TEST_F(ServiceEndToEnd, AMissingManifestIsACheckFailure) {
  manual_check(origin() + "/nothing-here.json", options());
  expect_check_failed("HTTP response code said error");
}

TEST_F(ServiceEndToEnd, TheSameOrAnOlderVersionIsNoUpdate) {
  for (std::string version : {"1.0.2", "1.0.1", "1.0.2+rebuild", "1.0.3-rc.1"}) {
    SCOPED_TRACE(version);
    app.notifications.clear();
    Release release;
    release.manifest_version = version;
    manual_check(publish(release), options());
    if (version == "1.0.3-rc.1") {
      // A pre-release of a later version is later than the running one (SemVer's precedence).
      EXPECT_THAT(titles(), ::testing::Contains("Đang cập nhật"));
      continue;
    }
    EXPECT_THAT(titles(), ElementsAre("Đã là bản mới nhất"));
    EXPECT_FALSE(fs::exists(downloads));
  }
}

TEST_F(ServiceEndToEnd, RegistrationRefusesSettingsItCannotUse) {
  struct Case {
    nlohmann::json settings;
    const char* error;
  };
  std::string pubkey = key.public_key_setting();
  const Case cases[] = {
      {{{"endpoints", {"https://my.kelu.net/u.json"}}, {"pubkey", "RWQ"}},
       "the updater public key is not a minisign public key"},
      {{{"endpoints", {"http://my.kelu.net/u.json"}}, {"pubkey", pubkey}}, "an updater endpoint is not an https address"},
      {{{"endpoints", nlohmann::json::array()}, {"pubkey", pubkey}}, "the updater settings name no endpoint"},
      {{{"endpoints", {"https://my.kelu.net/u.json"}}, {"pubkey", pubkey}, {"windows", {{"installMode", "quiet"}}}},
       "install mode \"quiet\" is not supported"},
      {nlohmann::json::array(), "the updater settings are not an object"},
  };
  for (const Case& c : cases) {
    auto made = knb::updater::UpdaterService::make(c.settings, options());
    ASSERT_FALSE(made.ok()) << c.settings.dump();
    EXPECT_EQ(made.error().message, c.error);
  }
}

// Without the test's replacement the service ends the process itself, with code 0.
TEST_F(ServiceEndToEnd, TheRealExitEndsTheProcessWithCodeZero) {
  std::string endpoint = publish({});
  ServiceOptions o = options();
  o.exit_process = ServiceOptions{}.exit_process;
  EXPECT_EXIT(manual_check(endpoint, std::move(o)), ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace knb::updater
