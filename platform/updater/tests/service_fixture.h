// The updater service's tests against a local HTTPS server (serve_https.mjs), with keys made
// here: the server, a release published on it, and checks run through the shell's update task
// (`run_update`) on the recording fake, with the real service behind `updater_build`.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "test_signer.h"
#include "updater/check_update.h"
#include "updater_service.h"

namespace knb::updater::testing {

namespace fs = std::filesystem;

// What the test's exit_process throws in place of ending the process.
struct ExitCalled {
  int code;
};

std::string read_file(const fs::path& path);
void write_file(const fs::path& path, const std::string& text);

// The test server runs for the whole test program; it ends when our end of its input closes.
struct Server {
  fs::path dir, serve, cert;
  int port = 0;
  int silent_port = 0;  // accepts connections and never answers
  int silent_socket = -1;
  int stdin_fd = -1;
};
const Server& test_server();  // started at the first call

// One release on the server: the installer, its signature and the manifest that offers it.
struct Release {
  std::string manifest_version = "1.0.3";
  std::string file_name = "kelu-nimbo-1.0.3.run";
  std::string content;           // the installer as signed
  std::string served;            // the installer as served (default: as signed)
  std::string trusted_comment;   // default: names manifest_version and file_name
  const TestKey* signer = nullptr;
  std::string minisig;           // default: made by signer
  std::string url_path;          // default: "/<test name>/" + file_name
  std::string notes = "Sửa lỗi nhỏ";
};

class ServiceEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override;

  const Server& server() const { return test_server(); }
  std::string origin() const;
  // An installer that writes its arguments to this test's marker file.
  std::string installer() const;
  // Puts the release on the server and gives the manifest's address.
  std::string publish(Release release);
  ServiceOptions options();

  // A check through the shell's update task, with the real service behind the fake.
  void check(const std::string& endpoint, ServiceOptions o, CheckKind kind);
  void manual_check(const std::string& endpoint, ServiceOptions o) { check(endpoint, std::move(o), CheckKind::Manual); }

  std::vector<std::string> titles() const;
  // Refused: one line, the two notices, nothing executed and nothing left behind.
  void expect_install_refused(::testing::Matcher<std::string> why, bool reaches_start);
  // The check failed: one line, the notice of a manual check, nothing downloaded.
  void expect_check_failed(::testing::Matcher<std::string> why);
  // Waits up to five seconds for the installer's marker.
  bool installer_ran();

  std::string name;
  fs::path marker, downloads;
  TestKey key, other_key;
  knb::testing::FakeApp app;
  std::optional<int> exit_code;
  bool cleaned_up = false;
};

}  // namespace knb::updater::testing
