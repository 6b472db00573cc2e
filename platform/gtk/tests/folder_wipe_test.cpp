// The wipe's removal and the web view's folders on the real file system: links inside the tree,
// a data folder that is itself a link, a folder that resists or cannot be looked at, and the
// shell's own state, which no wipe may take whatever the folder settings say.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "folder_wipe.h"
#include "path_exists.h"
#include "web_data_folders.h"

namespace knb::gtk {
namespace {

namespace fs = std::filesystem;

constexpr uid_t NOBODY = 65534;

void write(const fs::path& path, const std::string& text = "x") {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

class FolderWipe : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string dir = (fs::temp_directory_path() / "knb-wipe-XXXXXX").string();
    ASSERT_NE(::mkdtemp(dir.data()), nullptr);
    m_dir = dir;
    // Reachable by the unprivileged user of the resisting-folder case.
    fs::permissions(m_dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  }
  void TearDown() override {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(m_dir, ec))
      if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_dir, ec);
  }
  fs::path at(const std::string& relative) const { return m_dir / relative; }
  fs::path m_dir;
};

TEST_F(FolderWipe, RemovesTheTreeAndOnlyTheLinksInsideNotWhatTheyName) {
  write(at("data/net.kelu.nimbo/cookies.sqlite"));
  write(at("data/net.kelu.nimbo/storage/deep/er/file"));
  write(at("outside/precious/file"));
  write(at("outside/note"));
  fs::create_directory_symlink(at("outside/precious"), at("data/net.kelu.nimbo/storage/to-folder"));
  fs::create_symlink(at("outside/note"), at("data/net.kelu.nimbo/to-file"));
  fs::create_symlink(at("nowhere"), at("data/net.kelu.nimbo/dangling"));

  Status wiped = wipe_folder_tree(at("data/net.kelu.nimbo"), std::nullopt);
  ASSERT_TRUE(wiped.ok()) << wiped.error().message;
  EXPECT_FALSE(fs::exists(fs::symlink_status(at("data/net.kelu.nimbo"))));
  EXPECT_TRUE(fs::exists(at("outside/precious/file")));
  EXPECT_TRUE(fs::exists(at("outside/note")));
}

TEST_F(FolderWipe, AFolderThatIsALinkIsEmptiedWhereItLeads) {
  write(at("elsewhere/store/cookies.sqlite"), "sid=old");
  write(at("elsewhere/store/storage/salt"));
  write(at("outside/precious"));
  fs::create_symlink(at("outside/precious"), at("elsewhere/store/link-out"));
  fs::create_directories(at("data"));
  fs::create_directory_symlink(at("elsewhere/store"), at("data/net.kelu.nimbo"));

  Status wiped = wipe_folder_tree(at("data/net.kelu.nimbo"), std::nullopt);
  ASSERT_TRUE(wiped.ok()) << wiped.error().message;
  // What the web view used is gone; the link and its folder stay for the web view's next start.
  EXPECT_TRUE(fs::is_symlink(at("data/net.kelu.nimbo")));
  EXPECT_TRUE(fs::is_directory(at("elsewhere/store")));
  EXPECT_TRUE(fs::is_empty(at("elsewhere/store")));
  EXPECT_TRUE(fs::exists(at("outside/precious")));
}

TEST_F(FolderWipe, ALinkToNoFolderGoesAsALink) {
  write(at("outside/file"));
  fs::create_directories(at("data"));
  fs::create_symlink(at("outside/file"), at("data/to-file"));
  fs::create_symlink(at("nowhere"), at("data/dangling"));
  write(at("data/plain-file"));
  for (const char* name : {"to-file", "dangling", "plain-file"}) {
    Status wiped = wipe_folder_tree(at("data") / name, std::nullopt);
    ASSERT_TRUE(wiped.ok()) << name << ": " << wiped.error().message;
    EXPECT_FALSE(fs::exists(fs::symlink_status(at("data") / name))) << name;
  }
  EXPECT_TRUE(fs::exists(at("outside/file")));
  EXPECT_TRUE(wipe_folder_tree(at("data/never-was"), std::nullopt).ok());
}

// The folder `keep` (the shell's own state) survives however the wiped path reaches it.
TEST_F(FolderWipe, TheKeptFolderStaysWithTheFoldersOnTheWayToIt) {
  write(at("data/net.kelu.nimbo/cookies.sqlite"));
  write(at("data/net.kelu.nimbo/config/net.kelu.nimbo/ua.txt"));
  write(at("data/net.kelu.nimbo/config/other"));
  Status wiped = wipe_folder_tree(at("data/net.kelu.nimbo"), at("data/net.kelu.nimbo/config/net.kelu.nimbo"));
  ASSERT_TRUE(wiped.ok()) << wiped.error().message;
  EXPECT_TRUE(fs::exists(at("data/net.kelu.nimbo/config/net.kelu.nimbo/ua.txt")));
  EXPECT_FALSE(fs::exists(at("data/net.kelu.nimbo/cookies.sqlite")));
  EXPECT_FALSE(fs::exists(at("data/net.kelu.nimbo/config/other")));

  // The same folder under another spelling: a link to the configuration folder's parent.
  write(at("config/net.kelu.nimbo/ua.txt"));
  fs::create_directory_symlink(at("config"), at("alias"));
  wiped = wipe_folder_tree(at("alias/net.kelu.nimbo"), at("config/net.kelu.nimbo"));
  ASSERT_TRUE(wiped.ok()) << wiped.error().message;
  EXPECT_TRUE(fs::exists(at("config/net.kelu.nimbo/ua.txt")));
}

// Runs `body` as a user without the right to remove root's files, where the test runs as root.
std::string as_unprivileged(const std::function<std::string()>& body) {
  if (::geteuid() != 0) return body();
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return "no pipe";
  pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(NOBODY, NOBODY, NOBODY) != 0 ||
        ::setresuid(NOBODY, NOBODY, NOBODY) != 0)
      ::_exit(2);
    std::string out = body();
    (void)!::write(pipe_fds[1], out.data(), out.size());
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::string out;
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the unprivileged run failed";
  return out;
}

void give_to_nobody(const fs::path& root) {
  if (::geteuid() != 0) return;
  ASSERT_EQ(::lchown(root.c_str(), NOBODY, NOBODY), 0);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    ASSERT_EQ(::lchown(entry.path().c_str(), NOBODY, NOBODY), 0);
}

TEST_F(FolderWipe, AFolderThatResistsIsTheErrorAndTheRestStillGoes) {
  write(at("data/net.kelu.nimbo/a-first"));
  write(at("data/net.kelu.nimbo/locked/cookies.sqlite"));
  write(at("data/net.kelu.nimbo/z-last/file"));
  give_to_nobody(at("data"));
  const fs::path locked = at("data/net.kelu.nimbo/locked");
  if (::geteuid() == 0)
    ASSERT_EQ(::lchown(locked.c_str(), 0, 0), 0);  // root's folder: its file is not nobody's to remove
  else
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);

  std::string error = as_unprivileged([&] {
    Status wiped = wipe_folder_tree(at("data/net.kelu.nimbo"), std::nullopt);
    return wiped.ok() ? std::string("success") : wiped.error().message;
  });
  EXPECT_EQ(error, "cannot remove " + (locked / "cookies.sqlite").string() + ": Permission denied");
  EXPECT_TRUE(fs::exists(locked / "cookies.sqlite"));
  EXPECT_FALSE(fs::exists(at("data/net.kelu.nimbo/a-first")));
  EXPECT_FALSE(fs::exists(at("data/net.kelu.nimbo/z-last")));
}

// Whether a folder of the wipe is there: only "no such file" is absence. What cannot be looked at
// is an error, never "not there", or the wipe would end with that folder never examined.
TEST_F(FolderWipe, APathIsThereAbsentOrAnErrorWhenItCannotBeLookedAt) {
  write(at("file"));
  fs::create_directories(at("folder"));
  fs::create_directory_symlink(at("folder"), at("to-folder"));
  fs::create_symlink(at("nowhere"), at("dangling"));
  fs::create_symlink(at("loop-b"), at("loop-a"));
  fs::create_symlink(at("loop-a"), at("loop-b"));
  struct Case {
    const char* path;
    std::optional<bool> there;  // none: an error
  };
  const Case cases[] = {
      {"folder", true},         {"to-folder", true}, {"file", true},
      {"missing", false},       {"missing/deeper", false},
      {"file/under", false},    // a file where a folder should be: nothing can be below it
      {"dangling", false},      // a link to nothing holds no data
      {"loop-a", std::nullopt}, {"loop-a/inside", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<bool> there = path_exists(at(c.path));
    if (c.there) {
      ASSERT_TRUE(there.ok()) << c.path << ": " << there.error().message;
      EXPECT_EQ(*there, *c.there) << c.path;
    } else {
      ASSERT_FALSE(there.ok()) << c.path;
      EXPECT_EQ(there.error().message, "cannot look at " + at(c.path).string() + ": Too many levels of symbolic links");
    }
  }
}

TEST_F(FolderWipe, APathBehindAFolderThatMayNotBeEnteredIsAnError) {
  write(at("closed/net.kelu.nimbo/cookies.sqlite"));
  // Root's folder that others may not enter, or, without root, one its owner may not enter.
  fs::permissions(at("closed"), ::geteuid() == 0 ? fs::perms::owner_all : fs::perms::none);
  std::string answer = as_unprivileged([&] {
    Result<bool> there = path_exists(at("closed/net.kelu.nimbo"));
    return there.ok() ? std::string(*there ? "there" : "absent") : there.error().message;
  });
  EXPECT_EQ(answer, "cannot look at " + at("closed/net.kelu.nimbo").string() + ": Permission denied");
}

// ---------------------------------------------------------------------------------------------
// Where the web view keeps its data

TEST_F(FolderWipe, TheWebViewsFoldersAreNeverTheShellsOwnFolder) {
  fs::create_directories(at("home/.config"));
  fs::create_directories(at("home/.local/share"));
  fs::create_directories(at("home/.cache"));
  fs::create_directory_symlink(at("home/.config"), at("config-alias"));
  const std::string id = "net.kelu.nimbo";
  struct Case {
    const char* name;
    fs::path app_data, data_home, cache_home;
    fs::path data, cache;
  };
  const Case cases[] = {
      {"apart", at("home/.config") / id, at("home/.local/share"), at("home/.cache"), at("home/.local/share") / id,
       at("home/.cache") / id},
      {"config is data", at("home/.local/share") / id, at("home/.local/share"), at("home/.cache"),
       at("home/.local/share") / (id + "-webview"), at("home/.cache") / id},
      {"config is cache", at("home/.cache") / id, at("home/.local/share"), at("home/.cache"),
       at("home/.local/share") / id, at("home/.cache") / (id + "-webview")},
      {"config is data through a link", at("home/.config") / id, at("config-alias"), at("home/.cache"),
       at("config-alias") / (id + "-webview"), at("home/.cache") / id},
      {"config inside the data folder", at("home/.local/share") / id / "config" / id, at("home/.local/share"),
       at("home/.cache"), at("home/.local/share") / (id + "-webview"), at("home/.cache") / id},
  };
  for (const Case& c : cases) {
    WebDataFolders folders = web_data_folders_apart_from(c.app_data, c.data_home, c.cache_home, id);
    EXPECT_EQ(folders.data, c.data) << c.name;
    EXPECT_EQ(folders.cache, c.cache) << c.name;
  }
}

}  // namespace
}  // namespace knb::gtk
