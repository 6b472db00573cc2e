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

// One name case: a test-name suffix, the raw name, and the cleaned name or nullopt where the name
// is refused.
struct NameCase {
  const char* name;
  std::string input;
  std::optional<std::string> expected;
};

class SanitizeFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(SanitizeFileName, GivesTheSafeNameOrNone) {
  // sanitize_file_name gives either an acceptable name or nothing at all.
  EXPECT_EQ(sanitize_file_name(GetParam().input), GetParam().expected);
}

// A 100-character base is cut to the 80-character limit that A80 holds.
const std::string A100(100, 'a');
const std::string A80(80, 'a');

// The rows show the rules: only the last component after either kind of slash is kept; "?" and "#"
// end the name; reserved characters turn into "_"; the extension is lower-cased and must be on a
// short list (pdf, csv, txt and rdp pass; exe, docx, gz, desktop and sh do not); leading and
// trailing dots and spaces go; a run of dots before the extension becomes one, but "a. .pdf"
// stays; a base left empty, bytes that are not UTF-8, or an extension that is not ASCII refuse the
// name. For a cut, "79 a + .bbb" is 83 characters; cutting to 80 leaves a trailing dot, which goes
// too.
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

// One source case; portal says whether the download must be allowed.
struct SourceCase {
  const char* name;
  std::string source;
  bool portal;
};

class DownloadSource : public ::testing::TestWithParam<SourceCase> {};

TEST_P(DownloadSource, OnlyThePortalOrItsBlobs) {
  FakeApp app;
  // A Requested report with an acceptable proposed name, so only the source decides the outcome.
  DownloadReport report{DownloadStage::Requested, parsed(GetParam().source), std::filesystem::path("r.pdf"), false, std::nullopt};
  bool allowed = on_download(app, report);
  EXPECT_EQ(allowed, GetParam().portal);
  if (!GetParam().portal) {
    // A refusal logs the source's href after the prefix.
    EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải từ nguồn lạ: " + parsed(GetParam().source).href()));
  }
}

// The rows show that only the portal origin over https on its own port, or a blob whose inner
// origin is exactly that, may download; http, another port, a foreign or null-origin blob, data
// and the console host are refused.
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

// Fixture that keeps the report as a member, so tests can read the path on_download writes into
// it.
class Download : public ::testing::Test {
 protected:
  bool request(const std::string& source, std::optional<std::filesystem::path> proposed) {
    // Both the outcome and the rewritten report come from on_download; report.path holds the
    // destination afterwards.
    report = DownloadReport{DownloadStage::Requested, parsed(source), std::move(proposed), false, std::nullopt};
    return on_download(app, report);
  }
  FakeApp app;
  DownloadReport report;
};

TEST_F(Download, SavedUnderTheSafeNameInTheDownloadsFolder) {
  // The proposed folder is dropped, the name is cleaned to Report.pdf, and it is placed in the
  // fake's Downloads folder.
  ASSERT_TRUE(request(PORTAL + "/x", std::filesystem::path("/tmp/proposed/Report.PDF")));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/Report.pdf"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(Download, TheSourcePathNamesTheFileWhenTheProposedNameIsNotAcceptable) {
  // inv.exe is not acceptable, so the last segment of the source path names the file, without its
  // query or fragment.
  ASSERT_TRUE(request(PORTAL + "/invoices/inv-7.pdf?download=1#x", std::filesystem::path("inv.exe")));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/inv-7.pdf"));
  // A blob's name comes from the last segment of its inner address.
  ASSERT_TRUE(request("blob:" + PORTAL + "/export.csv", std::nullopt));
  EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/export.csv"));
}

TEST_F(Download, NoAcceptableNameIsRefusedWithTheProposedName) {
  // Neither setup.exe nor the source segment "setup" is acceptable, so the download is refused and
  // the proposed name is logged.
  EXPECT_FALSE(request(PORTAL + "/get/setup", std::filesystem::path("setup.exe")));
  EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép (setup.exe)"));
}

TEST_F(Download, AProposedNameThatIsNotUnicodeCountsAsEmpty) {
  // A proposed name that is not valid UTF-8 appears in the log as empty, and the source segment
  // "x" has no allowed extension either.
  EXPECT_FALSE(request(PORTAL + "/get/x", std::filesystem::path("r\xff.pdf")));
  EXPECT_THAT(app.log, ElementsAre("[nav] từ chối tải: đuôi tệp không nằm trong danh sách cho phép ()"));
}

TEST_F(Download, WithoutADownloadsFolderTheCurrentFolderIsUsed) {
  // Resetting the fake's Downloads folder makes the file go to the current folder under the
  // source's name.
  app.downloads.reset();
  ASSERT_TRUE(request(PORTAL + "/r.txt", std::nullopt));
  EXPECT_EQ(report.path, std::filesystem::path("./r.txt"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(Download, WhateverIsProposedTheFileStaysInTheFolder) {
  // Hostile proposed names, including an embedded NUL, a right-to-left override and 300 leading
  // dots.
  for (std::string proposed : std::vector<std::string>{"../../.bashrc.txt", "..\\..\\x.pdf", "/etc/x.csv", std::string("a\0/../b.txt", 11),
                               std::string("\xe2\x80\xae") + "txt.exe.pdf", std::string(300, '.') + "x.pdf"}) {
    // A fresh app per name, so earlier names leave no trace.
    FakeApp fresh;
    DownloadReport r{DownloadStage::Requested, parsed(PORTAL + "/x"), std::filesystem::path(proposed), false, std::nullopt};
    // A refused name passes; only the allowed ones must land directly in Downloads and not start
    // with a dot.
    if (!on_download(fresh, r)) continue;
    EXPECT_EQ(r.path->parent_path(), std::filesystem::path("/home/u/Downloads")) << proposed;
    std::string name = r.path->filename().string();
    EXPECT_NE(name.front(), '.') << proposed;
  }
}

// Requests of one name all get that same path, and no file-system call is made; the free name is
// only found when a download finishes.
TEST_F(Download, DownloadsOfOneNameAllGoToThatNameUntilTheyAreComplete) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(request(PORTAL + "/x", std::filesystem::path("report.pdf")));
    EXPECT_EQ(report.path, std::filesystem::path("/home/u/Downloads/report.pdf"));
  }
  EXPECT_THAT(app.calls, IsEmpty()) << "nothing is looked up or made while the downloads run";
}

// A download the web view has finished in its staging folder, with the destination set when it was
// requested.
class Finished : public ::testing::Test {
 protected:
  // Stages content "content i" at a per-download cache path and reports it as finished toward the
  // destination chosen at request time.
  void finish(int i, std::string destination = "/home/u/Downloads/report.pdf", bool success = true) {
    std::filesystem::path staged = "/cache/dl-" + std::to_string(i) + "/download";
    app.files[staged] = "content " + std::to_string(i);
    DownloadReport done{DownloadStage::Finished, parsed(PORTAL + "/files/" + std::to_string(i)), staged, success,
                        std::filesystem::path(destination)};
    on_download(app, done);
  }
  // Checks each notification's title and strips DOWNLOAD_DONE_SUFFIX from its body to leave the
  // announced file name.
  std::vector<std::string> noticed() const {
    std::vector<std::string> names;
    for (const auto& [title, body] : app.notifications) {
      EXPECT_EQ(title, "Đã tải xong");
      names.push_back(body.substr(0, body.size() - std::string(DOWNLOAD_DONE_SUFFIX).size()));
    }
    return names;
  }
  FakeApp app;
};

TEST_F(Finished, ManyOfOneNameEachLandInAFileOfTheirOwnAnnouncedUnderItsName) {
  // Five finishes toward one destination: the first takes the name and the others are numbered (1)
  // to (4), each with its own content and notice in order.
  for (int i = 0; i < 5; ++i) finish(i);
  const std::filesystem::path folder = "/home/u/Downloads";
  for (auto [name, i] : std::vector<std::pair<std::string, int>>{
           {"report.pdf", 0}, {"report (1).pdf", 1}, {"report (2).pdf", 2}, {"report (3).pdf", 3}, {"report (4).pdf", 4}})
    EXPECT_EQ(app.files[folder / name], "content " + std::to_string(i)) << name;
  EXPECT_THAT(noticed(), ElementsAre("report.pdf", "report (1).pdf", "report (2).pdf", "report (3).pdf", "report (4).pdf"));
  EXPECT_THAT(app.log, IsEmpty());
}

TEST_F(Finished, AnythingUnderANameKeepsItAFileALinkThatPointsNowhereAFolder) {
  // An existing file, a dangling link and a folder each hold a name, so the first free name is
  // "report (3).pdf" and the user's file is untouched.
  app.files["/home/u/Downloads/report.pdf"] = "the user's own";
  app.links.insert("/home/u/Downloads/report (1).pdf");
  app.folders.insert("/home/u/Downloads/report (2).pdf");
  finish(7);
  EXPECT_EQ(app.files["/home/u/Downloads/report.pdf"], "the user's own");
  EXPECT_EQ(app.files["/home/u/Downloads/report (3).pdf"], "content 7");
  EXPECT_THAT(noticed(), ElementsAre("report (3).pdf"));
}

TEST_F(Finished, AFileThatCannotBePutInPlaceIsAFailureWithoutANotice) {
  // The first download fails at the move and writes the failure line with its source.
  app.fail_move = Error{"Permission denied"};
  finish(1);
  // Every name taken.
  app.fail_move.reset();
  app.links.insert("/d/x.txt");
  // With the base name, names (1) up to UNIQUE_NAME_TRIES - 1 leave every try taken, so the second
  // download fails as well.
  for (int n = 1; n < UNIQUE_NAME_TRIES; ++n) app.links.insert("/d/x (" + std::to_string(n) + ").txt");
  finish(2, "/d/x.txt");
  EXPECT_THAT(app.log, ElementsAre("[nav] tải thất bại: " + PORTAL + "/files/1", "[nav] tải thất bại: " + PORTAL + "/files/2"));
  EXPECT_THAT(app.notifications, IsEmpty());
  // Neither failure announces anything, and the staged file of the second one is not removed here.
  EXPECT_EQ(app.files.count("/cache/dl-2/download"), 1u) << "left for the window shell to remove";
}

TEST_F(Finished, WithoutAStagedFileOrADestinationNothingIsAnnounced) {
  // One report lacks the staged file and the other the destination; each writes a failure line and
  // neither is announced.
  for (DownloadReport report : {DownloadReport{DownloadStage::Finished, parsed(PORTAL + "/a"), std::nullopt, true,
                                               std::filesystem::path("/home/u/Downloads/a.pdf")},
                                DownloadReport{DownloadStage::Finished, parsed(PORTAL + "/b"),
                                               std::filesystem::path("/cache/dl-0/download"), true, std::nullopt}})
    on_download(app, report);
  EXPECT_THAT(app.log, ElementsAre("[nav] tải thất bại: " + PORTAL + "/a", "[nav] tải thất bại: " + PORTAL + "/b"));
  EXPECT_THAT(app.notifications, IsEmpty());
}

TEST_F(Finished, AFailedDownloadIsOneLineAndStaysWhereTheWebViewLeftIt) {
  // success is false, so nothing is moved to the destination and only the failure line is written.
  finish(3, "/home/u/Downloads/report.pdf", false);
  EXPECT_THAT(app.log, ElementsAre("[nav] tải thất bại: " + PORTAL + "/files/3"));
  EXPECT_THAT(app.notifications, IsEmpty());
  EXPECT_EQ(app.files.count("/home/u/Downloads/report.pdf"), 0u);
}

TEST_F(Finished, ANameThatIsNotUnicodeIsAnnouncedAsAFile) {
  // A destination name that is not valid UTF-8 is still used for the file, but the notice names it
  // by a fixed word.
  finish(4, "/d/r\xff.pdf");
  EXPECT_THAT(noticed(), ElementsAre("tệp"));
  EXPECT_EQ(app.files["/d/r\xff.pdf"], "content 4");
}

// The name of a download's nth try. File names hold 255 bytes; the base (at most 80 characters,
// of up to four bytes) is cut between characters to leave room for " (n)" and the extension, and
// a cut base loses the dots and spaces it ends in.
struct RenameCase {
  // One rename case: a test-name suffix, the accepted name, the try number and the expected
  // result.
  const char* name;
  std::string input;
  int n;
  std::string expected;
};

// Lets gtest print a case by its name and try rather than by the raw bytes of its strings.
void PrintTo(const RenameCase& c, std::ostream* os) { *os << c.name << " (try " << c.n << ")"; }

class DownloadFileName : public ::testing::TestWithParam<RenameCase> {};

// Every result must equal the expected name, fit FILE_NAME_BYTES_MAX, and come back unchanged from
// sanitize_file_name.
TEST_P(DownloadFileName, FitsAFileNameAndStaysASafeName) {
  const RenameCase& c = GetParam();
  std::string got = download_file_name(c.input, c.n);
  EXPECT_EQ(got, c.expected);
  EXPECT_LE(got.size(), FILE_NAME_BYTES_MAX);
  EXPECT_EQ(sanitize_file_name(got), got) << "a whole, acceptable name";
}

// A string of count characters of four bytes each, for checking cuts that must fall between
// characters.
std::string doc(int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += "\xf0\x9f\x93\x84";  // four bytes
  return out;
}

// Worked numbers: ".pdf" leaves 251 of 255 bytes; 62 characters take 248 bytes and a 63rd would
// make 252. " (1)" takes 4 more bytes, leaving 247, so 61 characters (244 bytes) fit; " (100)"
// leaves 245, still 61. doc(61) + "abcdef.ghij" is 255 bytes; the 7 bytes of room end in
// "abcdef.", whose dot is dropped. doc(61) + "ab.cdefgh" is 253 bytes; try 0 keeps "ab.cdef",
// while try 1 has 3 bytes of room, "ab.", which becomes "ab".
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFileName,
    ::testing::Values(
        RenameCase{"FirstTryIsTheNameItself", "report.pdf", 0, "report.pdf"},
        RenameCase{"Numbered", "report.pdf", 1, "report (1).pdf"},
        RenameCase{"LastTry", "report.pdf", 999, "report (999).pdf"},
        RenameCase{"AnUncutBaseKeepsItsSpace", "a. .pdf", 1, "a.  (1).pdf"},
        // 80 characters of four bytes: 251 bytes of room, the 63rd character does not fit.
        RenameCase{"CutBetweenCharacters", doc(80) + ".pdf", 0, doc(62) + ".pdf"},
        RenameCase{"CutForTheNumber", doc(80) + ".pdf", 1, doc(61) + " (1).pdf"},
        RenameCase{"CutForALongerNumber", doc(80) + ".pdf", 100, doc(61) + " (100).pdf"},
        // The base fills its room exactly: no cut at first, a cut as soon as a number comes.
        RenameCase{"ExactFit", doc(62) + "abc.pdf", 0, doc(62) + "abc.pdf"},
        RenameCase{"ExactFitNumbered", doc(62) + "abc.pdf", 1, doc(61) + " (1).pdf"},
        RenameCase{"OneByteOver", doc(62) + "abcd.pdf", 0, doc(62) + "abc.pdf"},
        // The cut ends right after a dot, a space, or a run of both.
        RenameCase{"CutOnADot", doc(61) + "abcdef.ghij.pdf", 0, doc(61) + "abcdef.pdf"},
        RenameCase{"CutOnASpace", doc(61) + "uvwxyz klmn.pdf", 0, doc(61) + "uvwxyz.pdf"},
        RenameCase{"CutOnDotsAndSpaces", doc(61) + "abcd. .ghij.pdf", 0, doc(61) + "abcd.pdf"},
        RenameCase{"CutOnADotForTheNumber", doc(61) + "ab.cdefgh.pdf", 1, doc(61) + "ab (1).pdf"},
        RenameCase{"SameNameUncutAtFirst", doc(61) + "ab.cdefgh.pdf", 0, doc(61) + "ab.cdef.pdf"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace knb::testing
