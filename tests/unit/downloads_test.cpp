// The download hook: where a download may come from, the names it is saved under, that nothing is
// written outside the Downloads folder or over an earlier file, and the reports when it ends.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake/fake_shell.h"
#include "parsed_url.h"
#include "nav/addresses.h"
#include "nav/downloads.h"

namespace knb::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct NameCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;
};

class SanitizeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeFileName, GivesTheSafeNameOrNone) {
  EXPECT_EQ(sanitize_file_name(GetParam().input), GetParam().expected);
}

const std::string A100(100, 'a');
const std::string A80(80, 'a');

INSTANTIATE_TEST_SUITE_P(
    Cases, SanitizeFileName,
    ::testing::Values(
        NameCase{"ExtensionLowerCased", "Report.PDF", "Report.pdf"},
        NameCase{"LastSlashComponent", "a/b/c/report.csv", "report.csv"},
        NameCase{"LastBackslashComponent", "a\\b\\report.txt", "report.txt"},
        NameCase{"MixedSeparators", "a\\b/c\\d.rdp", "d.rdp"},
        NameCase{"QueryIgnored", "report.pdf?x=1.exe", "report.pdf"},
        NameCase{"FragmentIgnored", "report.pdf#page=2", "report.pdf"},
        NameCase{"ReservedCharactersInPlace", "a<b>c:d\"e|f*g.txt", "a_b_c_d_e_f_g.txt"},
        NameCase{"OnlyDotAndExtension", ".pdf", std::nullopt},
        NameCase{"ThreeDotsAndExtension", "...pdf", std::nullopt},
        NameCase{"LeadingSpaceDotSpace", " . x.txt", "x.txt"},
        NameCase{"TrailingDotsAndSpaces", "x.txt. . ", "x.txt"},
        NameCase{"TwoDots", "a..pdf", "a.pdf"},
        NameCase{"ThreeDots", "a...pdf", "a.pdf"},
        NameCase{"DotSpaceDotStays", "a. .pdf", "a. .pdf"},
        NameCase{"Exe", "setup.exe", std::nullopt},
        NameCase{"Docx", "letter.docx", std::nullopt},
        NameCase{"TarGz", "data.tar.gz", std::nullopt},
        NameCase{"PdfThenMore", "a.pdf more", std::nullopt},
        NameCase{"NoDot", "README", std::nullopt},
        NameCase{"Empty", "", std::nullopt},
        NameCase{"BaseCutTo80", A100 + ".csv", A80 + ".csv"},
        // A cut that ends on a dot or a space does not bring back ".." or a space before the dot.
        NameCase{"CutEndingOnADot", std::string(79, 'a') + ".bbb.pdf", std::string(79, 'a') + ".pdf"},
        NameCase{"CutEndingOnSpaces", std::string(78, 'a') + "  bb.pdf", std::string(78, 'a') + ".pdf"},
        NameCase{"BaseCutByCharactersNotBytes", std::string(90 * 1, 'x') + "ệ.txt", std::string(80, 'x') + ".txt"},
        NameCase{"VietnameseKept", "Hóa đơn tháng 5.pdf", "Hóa đơn tháng 5.pdf"},
        NameCase{"ControlsDropped", std::string("re\x01po\x7frt\n.pdf"), "report.pdf"},
        NameCase{"C1ControlDropped", "re\xc2\x85port.pdf", "report.pdf"},
        NameCase{"NulDropped", std::string("evil\0.exe.pdf", 13), "evil.exe.pdf"},
        NameCase{"ParentDirectory", "../../escape.txt", "escape.txt"},
        NameCase{"WindowsParent", "..\\..\\escape.txt", "escape.txt"},
        NameCase{"AbsolutePath", "/etc/cron.d/x.txt", "x.txt"},
        NameCase{"DotDotOnly", "..", std::nullopt},
        NameCase{"HiddenFile", ".bashrc", std::nullopt},
        NameCase{"DesktopEntry", "evil.desktop", std::nullopt},
        NameCase{"Script", "run.sh", std::nullopt},
        NameCase{"RightToLeftOverrideKeepsTheRealExtension", "invoice\xe2\x80\xae" "fdp.exe", std::nullopt},
        NameCase{"InvalidUtf8", "bad\xff.pdf", std::nullopt},
        NameCase{"NonAsciiExtension", "a.pdf\xc3\xa9", std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

struct SourceCase {
  const char* name;
  std::string source;
  bool portal;
};

class DownloadSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(DownloadSource, OnlyThePortalOrItsBlobs) {
  FakeApp app;
  DownloadReport report{DownloadStage::Requested, parsed(GetParam().source), std::filesystem::path("r.pdf"), false};
  bool allowed = on_download(app, report);
  EXPECT_EQ(allowed, GetParam().portal);
  if (!GetParam().portal) {
    EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải từ nguồn lạ: " + parsed(GetParam().source).href()));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadSource,
    ::testing::Values(SourceCase{"Portal", PORTAL + "/files/r.pdf", true},
                      SourceCase{"PortalBlob", "blob:" + PORTAL + "/9f1c-uuid", true},
                      SourceCase{"PortalHttp", "http://" + std::string(PORTAL_HOST) + "/r.pdf", false},
                      SourceCase{"PortalOtherPort", PORTAL + ":8443/r.pdf", false},
                      SourceCase{"ForeignBlob", "blob:https://evil.example/uuid", false},
                      SourceCase{"BlobOfOtherPort", "blob:" + PORTAL + ":444/uuid", false},
                      SourceCase{"NullOriginBlob", "blob:null/uuid", false},
                      SourceCase{"Data", "data:text/plain,hi", false},
                      SourceCase{"Foreign", "https://evil.example/r.pdf", false},
                      SourceCase{"Console", "https://" + std::string(CONSOLE_HOST) + "/r.pdf", false}),
    [](const auto& info) { return std::string(info.param.name); });

class Download : public ::testing::Test {
 protected:
  bool request(const std::string& source, std::optional<std::filesystem::path> proposed) {
    report = DownloadReport{DownloadStage::Requested, parsed(source), std::move(proposed), false};
    return on_download(app, report);
  }
  FakeApp app;
  DownloadReport report;
};

TEST_F(Download, SavedUnderTheSafeNameInTheDownloadsFolder) {
  ASSERT_TRUE(request(PORTAL + "/x", std::filesystem::path("/tmp/proposed/Report.PDF")));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/Report.pdf"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(Download, TheSourcePathNamesTheFileWhenTheProposedNameIsNotAcceptable) {
  ASSERT_TRUE(request(PORTAL + "/invoices/inv-7.pdf?download=1#x", std::filesystem::path("inv.exe")));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/inv-7.pdf"));
  // A blob's name comes from the last segment of its inner address.
  ASSERT_TRUE(request("blob:" + PORTAL + "/export.csv", std::nullopt));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/export.csv"));
}

TEST_F(Download, NoAcceptableNameIsRefusedWithTheProposedName) {
  EXPECT_FALSE(request(PORTAL + "/get/setup", std::filesystem::path("setup.exe")));
  EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép (setup.exe)"));
}

TEST_F(Download, AProposedNameThatIsNotUnicodeCountsAsEmpty) {
  EXPECT_FALSE(request(PORTAL + "/get/x", std::filesystem::path("r\xff.pdf")));
  EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép ()"));
}

TEST_F(Download, WithoutADownloadsFolderTheCurrentFolderIsUsed) {
  app.downloads.reset();
  ASSERT_TRUE(request(PORTAL + "/r.txt", std::nullopt));
  EXPECT_EQ(report.path, std::filesystem::path("./r.txt"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(Download, AnEarlierFileIsNeverReplaced) {
  app.files["/home/u/Downloads/report.pdf"] = "old";
  app.files["/home/u/Downloads/report (1).pdf"] = "older";
  ASSERT_TRUE(request(PORTAL + "/x", std::filesystem::path("report.pdf")));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/report (2).pdf"));
}

TEST_F(Download, ALongNameStillFitsAFileNameWithItsNumber) {
  // 80 characters of four bytes each would be longer than a file name may be.
  std::string emoji;
  for (int i = 0; i < 80; ++i) emoji += "\xf0\x9f\x93\x84";
  app.files[std::filesystem::path("/home/u/Downloads") / std::string(emoji.substr(0, 248) + ".pdf")] = "x";
  ASSERT_TRUE(request(PORTAL + "/x", std::filesystem::path(emoji + ".pdf")));
  std::string name = report.path->filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(sanitize_file_name(name)) << "still a whole, acceptable name: " << name;
  EXPECT_EQ(report.path->parent_path(), std::filesystem::path("/home/u/Downloads"));
}

TEST_F(Download, WhateverIsProposedTheFileStaysInTheFolder) {
  for (std::string proposed : std::vector<std::string>{"../../.bashrc.txt", "..\\..\\x.pdf", "/etc/x.csv", std::string("a\0/../b.txt", 11),
                               std::string("\xe2\x80\xae") + "txt.exe.pdf", std::string(300, '.') + "x.pdf"}) {
    FakeApp fresh;
    DownloadReport r{DownloadStage::Requested, parsed(PORTAL + "/x"), std::filesystem::path(proposed), false};
    if (!on_download(fresh, r)) continue;
    EXPECT_EQ(r.path->parent_path(), std::filesystem::path("/home/u/Downloads")) << proposed;
    std::string name = r.path->filename().string();
    EXPECT_NE(name.front(), '.') << proposed;
  }
}

TEST_F(Download, FinishedReportsANoticeOrOneLine) {
  DownloadReport done{DownloadStage::Finished, parsed(PORTAL + "/x"),
                      std::filesystem::path("/home/u/Downloads/report.pdf"), true};
  on_download(app, done);
  DownloadReport unnamed{DownloadStage::Finished, parsed(PORTAL + "/x"), std::filesystem::path("/d/r\xff.pdf"), true};
  on_download(app, unnamed);
  DownloadReport nowhere{DownloadStage::Finished, parsed(PORTAL + "/x"), std::nullopt, true};
  on_download(app, nowhere);
  using Notice = std::pair<std::string, std::string>;
  EXPECT_THAT(app.notifications, ElementsAre(Notice{"Đã tải xong", "report.pdf — trong thư mục Tải xuống"},
                                             Notice{"Đã tải xong", "tệp — trong thư mục Tải xuống"},
                                             Notice{"Đã tải xong", "tệp — trong thư mục Tải xuống"}));
  DownloadReport failed{DownloadStage::Finished, parsed(PORTAL + "/x.pdf"), std::nullopt, false};
  on_download(app, failed);
  EXPECT_THAT(app.log, ElementsAre("[nav] tải thất bại: " + PORTAL + "/x.pdf"));
  EXPECT_EQ(app.notifications.size(), 3u);
}

}  // namespace
}  // namespace knb::testing
