// Putting a finished download in its place and the folder it is staged in, on the real file
// system: nothing under the destination's name is ever replaced or written through, on one file
// system or across two, and a staging folder is private and leaves nothing behind.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "download_staging.h"
#include "file_move.h"
#include "scratch_files.h"

namespace knb::gtk {
namespace {

namespace fs = std::filesystem;

using scratch::read_file;
using scratch::TempFolder;
using scratch::write_file;

// Gives the device number of `path`, or 0 when stat fails; if both paths fail, both give 0 and
// count as one file system, so the across case is skipped rather than run on one.
dev_t device_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// The staged file in one folder, the destination folder either the same file system or, where the
// machine has one, another (/dev/shm is a tmpfs on most Linux systems).
class FileMove : public ::testing::TestWithParam<bool> {
 protected:
  // The staging folder is always under the temp directory; only the parameter `true` puts the
  // target under /dev/shm, so the two cases differ only in whether the move crosses file systems.
  void SetUp() override {
    staging.emplace(fs::temp_directory_path());
    target.emplace(GetParam() ? fs::path("/dev/shm") : fs::temp_directory_path());
    ASSERT_FALSE(staging->path().empty());
    // An empty path means /dev/shm could not be used, so the across case skips instead of failing;
    // the same-device check keeps it from passing on a rename that never copies.
    if (GetParam() && (target->path().empty() || device_of(target->path()) == device_of(staging->path())))
      GTEST_SKIP() << "/dev/shm is missing or on the same file system as " << fs::temp_directory_path();
    // Reached only when the case was not skipped, so for the one-file-system case an empty target
    // is a failure, not a skip.
    ASSERT_FALSE(target->path().empty());
    staged = staging->path() / "download";
    write_file(staged, "the new file");
    // The victim sits in the staging folder, so in the across case the links in the taken-name
    // cases point back across file systems.
    victim = staging->path() / "victim.txt";
    write_file(victim, "untouched");
  }
  // Built in SetUp, where the target's location is chosen from the parameter.
  std::optional<TempFolder> staging, target;
  fs::path staged, victim;
};

TEST_P(FileMove, AFreeNameTakesTheFile) {
  fs::path to = target->path() / "report.pdf";
  Result<knb::FileMove> moved = move_file_no_replace(staged, to);
  ASSERT_TRUE(moved.ok()) << moved.error().message;
  EXPECT_EQ(*moved, knb::FileMove::Moved);
  EXPECT_EQ(read_file(to), "the new file");
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(to)));
  // symlink_status, so a link left at the staged path would still count as being there.
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
}

TEST_P(FileMove, ANameThatIsTakenInAnyWayLeavesEverythingAsItWas) {
  struct Taken {
    const char* what;
    void (*make)(const fs::path& at, const fs::path& victim);
  };
  // Each case makes its own name, "<what>.pdf", so earlier cases do not get in the way of later
  // ones, and every case reuses the same staged file.
  const Taken cases[] = {
      {"a file", [](const fs::path& at, const fs::path&) { write_file(at, "the user's own"); }},
      {"a link to a file", [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim, at); }},
      {"a link that points nowhere",
       [](const fs::path& at, const fs::path& victim) { fs::create_symlink(victim.parent_path() / "nowhere", at); }},
      {"a folder", [](const fs::path& at, const fs::path&) { fs::create_directory(at); }},
  };
  for (const Taken& c : cases) {
    fs::path at = target->path() / (std::string(c.what) + ".pdf");
    c.make(at, victim);
    Result<knb::FileMove> moved = move_file_no_replace(staged, at);
    ASSERT_TRUE(moved.ok()) << c.what << ": " << moved.error().message;
    EXPECT_EQ(*moved, knb::FileMove::NameTaken) << c.what;
    // A refusal must keep the staged file, since the next case moves it again.
    EXPECT_EQ(read_file(staged), "the new file") << c.what;
  }
  EXPECT_EQ(read_file(victim), "untouched");
  // The dangling link points to staging/nowhere, so a move that wrote through the link would
  // create that file.
  EXPECT_FALSE(fs::exists(fs::symlink_status(staging->path() / "nowhere"))) << "nothing made at a link's target";
  EXPECT_EQ(read_file(target->path() / "a file.pdf"), "the user's own");
}

TEST_P(FileMove, AMissingFileIsAnError) {
  // A missing source is an error, not NameTaken, and it must leave nothing at the destination.
  Result<knb::FileMove> moved = move_file_no_replace(staging->path() / "gone", target->path() / "x.pdf");
  EXPECT_FALSE(moved.ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(target->path() / "x.pdf")));
}

INSTANTIATE_TEST_SUITE_P(FileSystems, FileMove, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "AcrossFileSystems" : "OneFileSystem"; });

TEST(StagingFolder, IsPrivateFreshPerDownloadAndGoneWithItsContents) {
  TempFolder parent(fs::temp_directory_path());
  fs::path root = parent.path() / "cache" / "net.kelu.nimbo-downloads";
  fs::path first_file, second_file;
  {
    Result<StagingFolder> first = StagingFolder::create(root);
    Result<StagingFolder> second = StagingFolder::create(root);
    ASSERT_TRUE(first.ok()) << first.error().message;
    ASSERT_TRUE(second.ok());
    first_file = first->file();
    second_file = second->file();
    EXPECT_NE(first_file.parent_path(), second_file.parent_path());
    EXPECT_EQ(fs::status(root).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(first_file.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    write_file(first_file, "partial");
    // A ".wkdownload" sibling next to the staged file: the folder's removal at the end of the
    // scope must take every file in it, not just `file()`.
    write_file(first_file.string() + ".wkdownload", "partial");
  }
  EXPECT_FALSE(fs::exists(first_file.parent_path()));
  EXPECT_FALSE(fs::exists(second_file.parent_path()));
  EXPECT_TRUE(fs::is_directory(root));
}

TEST(StagingFolder, ARootOthersCanWriteToIsRefused) {
  TempFolder parent(fs::temp_directory_path());
  fs::path root = parent.path() / "shared";
  fs::create_directory(root);
  // perms::all is 0777; a root that others can write to is refused.
  fs::permissions(root, fs::perms::all);
  EXPECT_FALSE(StagingFolder::create(root).ok());
  fs::path elsewhere = parent.path() / "elsewhere";
  fs::create_directory(elsewhere);
  fs::path linked = parent.path() / "linked";
  // A link in place of the root is refused even though it leads to a private folder, and nothing
  // may be made where it leads.
  fs::create_directory_symlink(elsewhere, linked);
  EXPECT_FALSE(StagingFolder::create(linked).ok()) << "a link in place of the root";
  EXPECT_TRUE(fs::is_empty(elsewhere));
}

TEST(StagingFolder, WhatAnEarlierRunLeftIsClearedAndNothingElse) {
  TempFolder parent(fs::temp_directory_path());
  fs::path root = parent.path() / "root";
  ASSERT_TRUE(StagingFolder::create(root).ok());
  // A run that ended in the middle of a download never removed its folder.
  fs::create_directory(root / "dl-ended");
  write_file(root / "dl-ended" / "download.wkdownload", "partial");
  write_file(root / "other", "not a staging folder");
  // Run after create, it removes the leftover folder with its contents but leaves the plain file
  // at the root.
  clear_staging_root(root);
  EXPECT_FALSE(fs::exists(root / "dl-ended"));
  EXPECT_TRUE(fs::exists(root / "other"));
}

}  // namespace
}  // namespace knb::gtk
