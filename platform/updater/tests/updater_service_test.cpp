// The updater service end to end against a local HTTPS server, with keys made here: a good update
// installs, an update whose signature does not vouch for it is never offered, and every altered,
// oversized or unanswered download is refused with the shell's line and notice and nothing
// executed. Checks run through the shell's update task (`run_update`) on the recording fake, with
// the real service behind `updater_build`.
#include "service_fixture.h"

#include <chrono>

namespace knb::updater::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

TEST_F(ServiceEndToEnd, AGoodUpdateInstallsStartsTheInstallerPassivelyAndEnds) {
  manual_check(publish({}), options());
  EXPECT_EQ(exit_code, 0);
  EXPECT_TRUE(cleaned_up);
  EXPECT_THAT(app.log, ::testing::IsEmpty());
  EXPECT_THAT(titles(), ElementsAre("Đang cập nhật"));
  EXPECT_EQ(app.notifications[0].second, "Đang tải KELU Nimbo 1.0.3, app sẽ tự khởi động lại.");
  ASSERT_TRUE(installer_ran());
  EXPECT_EQ(read_file(marker), "--passive\n");
  // The installer runs from its descriptor: its file and folder need not wait for it.
  EXPECT_FALSE(fs::exists(downloads)) << "the started installer's download was left behind";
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

// What the signature vouches for is in the manifest (the global signature over the trusted
// comment), so it is settled before anything is announced or downloaded: an update the key does
// not vouch for is a failed check, and an automatic check says nothing about it at all.
class NotOffered : public ServiceEndToEnd, public ::testing::WithParamInterface<Refusal> {
 protected:
  std::string publish_forged() {
    Release release;
    release.content = installer();
    GetParam().forge(release, key, other_key, release.content);
    return publish(release);
  }
};

TEST_P(NotOffered, AManualCheckFailsAndDownloadsNothing) {
  manual_check(publish_forged(), options());
  expect_check_failed(StartsWith(GetParam().error));
  EXPECT_FALSE(exit_code.has_value());
}

TEST_P(NotOffered, AnAutomaticCheckAnnouncesNothing) {
  check(publish_forged(), options(), CheckKind::Automatic);
  ASSERT_EQ(app.log.size(), 1u);
  EXPECT_THAT(app.log[0], StartsWith(std::string("[updater] kiểm tra lỗi: ") + GetParam().error));
  EXPECT_THAT(app.notifications, IsEmpty());
  EXPECT_FALSE(fs::exists(downloads));
}

INSTANTIATE_TEST_SUITE_P(
    Updates, NotOffered,
    ::testing::Values(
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
        Refusal{"SignatureNotMinisign",
                [](Release& r, auto&, auto&, auto&) { r.minisig = "untrusted comment: x\nnot a signature\n"; },
                nullptr, "the signature does not have four lines"}),
    [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

TEST_F(ServiceEndToEnd, AManifestOverTheSizeBoundIsACheckFailure) {
  Release release;
  release.notes = std::string(70 * 1024, 'x');
  manual_check(publish(release), options());
  expect_check_failed(StartsWith("the download is larger than 65536 bytes"));
}

TEST_F(ServiceEndToEnd, AServerThatNeverAnswersIsACheckFailure) {
  auto started = std::chrono::steady_clock::now();
  manual_check("https://localhost:" + std::to_string(server().silent_port) + "/update.json", options());
  expect_check_failed(StartsWith("Timeout was reached"));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

TEST_F(ServiceEndToEnd, AServerWithAnUntrustedCertificateIsACheckFailure) {
  ServiceOptions o = options();
  o.ca_file.clear();  // the system's trust store does not know the test certificate
  manual_check(publish({}), std::move(o));
  expect_check_failed(StartsWith("SSL peer certificate or SSH remote key was not OK"));
}

TEST_F(ServiceEndToEnd, AMissingManifestIsACheckFailure) {
  manual_check(origin() + "/nothing-here.json", options());
  expect_check_failed(StartsWith("HTTP response code said error"));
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
      // Its installer runs on its own: it is waited for, so it never writes after the test.
      EXPECT_TRUE(installer_ran());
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
  EXPECT_TRUE(installer_ran());
}

}  // namespace
}  // namespace knb::updater::testing
