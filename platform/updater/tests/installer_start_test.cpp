// The installer's start against the real file system: the download root that others could
// reach is refused, the program that starts is the verified file whatever another local user
// does to the folders above it, it starts from its descriptor with no other descriptor of ours,
// and no download, interrupted or started, is left behind.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "service_fixture.h"

extern char** environ;

namespace knb::updater::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr uid_t NOBODY = 65534;

fs::path make_folder(const std::string& prefix, fs::perms perms) {
  std::string dir = (fs::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (!::mkdtemp(dir.data())) return {};
  fs::permissions(dir, perms);
  return dir;
}

bool wait_for(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
  for (auto end = std::chrono::steady_clock::now() + limit; !done();) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

// The first line of a small file of /proc/<pid>; empty once the process has gone.
std::string proc_entry(pid_t pid, const char* entry) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + entry);
  std::string line;
  std::getline(in, line);
  return line;
}

// The script has become `sleep` and waits in it. Right after the exec the dynamic loader still opens
// and closes libraries, and before it the script's shell holds a copy of the script: only the
// sleeping program's descriptors are the ones it inherited.
bool sleeping_in_sleep(pid_t pid) {
  if (proc_entry(pid, "comm") != "sleep") return false;
  const std::string stat = proc_entry(pid, "stat");  // "pid (comm) state ..."
  const size_t close = stat.rfind(')');
  return close != std::string::npos && stat.compare(close, 3, ") S") == 0;
}

// The targets of the process's descriptors beyond the standard three. A descriptor that closes
// between the listing and the reading of its link was not inherited, so it is not counted; one
// whose link cannot be read for another reason is, as something that must be explained.
std::vector<std::string> descriptors_beyond_standard(pid_t pid) {
  std::vector<std::string> targets;
  std::error_code listed;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", listed)) {
    if (std::stoi(entry.path().filename().string()) <= 2) continue;
    std::error_code ec;
    std::string target = fs::read_symlink(entry.path(), ec).string();
    if (ec == std::errc::no_such_file_or_directory) continue;
    targets.push_back(ec ? "unreadable " + entry.path().string() + ": " + ec.message() : target);
  }
  if (listed) targets.push_back("unlisted: " + listed.message());
  return targets;
}

class InstallerStart : public ServiceEndToEnd {
 protected:
  void TearDown() override {
    std::error_code ec;
    for (const fs::path& dir : m_folders) fs::remove_all(dir, ec);
  }
  fs::path folder(const std::string& prefix, fs::perms perms = fs::perms::owner_all) {
    m_folders.push_back(make_folder(prefix, perms));
    return m_folders.back();
  }
  std::vector<fs::path> m_folders;
};

// ---------------------------------------------------------------------------------------------
// A root that someone else could change is refused, and left as it is

struct LooseRoot {
  const char* name;
  std::function<void(const fs::path& root, const fs::path& aside)> make;
  const char* error_after_root;
};

class RefusedRoot : public InstallerStart, public ::testing::WithParamInterface<LooseRoot> {};

TEST_P(RefusedRoot, NothingIsDownloadedIntoItAndNothingInItIsRemoved) {
  if (std::string(GetParam().name) == "AnotherUsersFolder" && ::geteuid() != 0)
    GTEST_SKIP() << "giving a folder to another user needs root";
  fs::path base = folder("knb-root");
  fs::path root = base / "updates", aside = base / "aside";
  GetParam().make(root, aside);
  // What is in it is not ours to remove: neither the check nor the refused install touches it.
  fs::path planted = fs::is_symlink(root) ? aside / "planted" : root / "planted";
  if (fs::is_directory(root)) write_file(planted, "someone's");

  ServiceOptions o = options();
  o.download_root = root;
  manual_check(publish({}), std::move(o));
  expect_install_refused(StartsWith(root.string() + GetParam().error_after_root), false);
  if (fs::is_directory(root)) {
    EXPECT_EQ(read_file(planted), "someone's");
  }
}

INSTANTIATE_TEST_SUITE_P(
    Roots, RefusedRoot,
    ::testing::Values(
        // The link leads to a private folder of our own: only refusing the link itself stops it.
        LooseRoot{"ALink",
                  [](const fs::path& root, const fs::path& aside) {
                    fs::create_directory(aside);
                    fs::permissions(aside, fs::perms::owner_all);
                    fs::create_directory_symlink(aside, root);
                  },
                  " is a link"},
        LooseRoot{"WritableByTheGroup",
                  [](const fs::path& root, auto&) {
                    fs::create_directory(root);
                    fs::permissions(root, fs::perms::owner_all | fs::perms::group_all);
                  },
                  " is writable by other users"},
        LooseRoot{"WritableByOthers",
                  [](const fs::path& root, auto&) {
                    fs::create_directory(root);
                    fs::permissions(root, fs::perms::owner_all | fs::perms::others_write | fs::perms::others_exec);
                  },
                  " is writable by other users"},
        LooseRoot{"AnotherUsersFolder",
                  [](const fs::path& root, auto&) {
                    fs::create_directory(root);
                    fs::permissions(root, fs::perms::owner_all);
                    if (::geteuid() == 0) {
                      ASSERT_EQ(::chown(root.c_str(), NOBODY, NOBODY), 0);
                    }
                  },
                  " belongs to another user"},
        LooseRoot{"AFile", [](const fs::path& root, auto&) { write_file(root, "x"); }, " is not a folder"}),
    [](const ::testing::TestParamInfo<LooseRoot>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// What starts

// Libraries leave descriptors open across exec (random sources, WebKit's own files); none of
// them belongs in the installer, and the installer's program is the descriptor that was verified.
TEST_F(InstallerStart, TheInstallerStartsFromItsDescriptorWithNoOtherOfOurs) {
  fs::path sentinel = server().dir / ("sentinel-" + name);
  int inherited = ::open(sentinel.c_str(), O_WRONLY | O_CREAT, 0600);  // not close-on-exec
  ASSERT_GE(inherited, 0);
  Release release;
  release.content = "#!/bin/sh\necho \"$$ $0\" > '" + marker.string() + ".tmp'\nmv '" + marker.string() + ".tmp' '" +
                    marker.string() + "'\nexec sleep 30\n";
  manual_check(publish(release), options());
  ::close(inherited);
  ASSERT_EQ(exit_code, 0);
  ASSERT_TRUE(installer_ran());
  std::string ran = read_file(marker);
  pid_t pid = std::atoi(ran.c_str());
  ASSERT_GT(pid, 0);
  EXPECT_EQ(ran.substr(ran.find(' ') + 1), "/dev/fd/3\n") << "the script was not read from its descriptor";
  const bool settled = wait_for([&] { return sleeping_in_sleep(pid); }, std::chrono::seconds(20));
  const std::string state = proc_entry(pid, "stat");
  std::vector<std::string> others;
  for (const std::string& target : descriptors_beyond_standard(pid))
    if (target.find("/kelu-nimbo-1.0.3.run") == std::string::npos) others.push_back(target);
  ::kill(pid, SIGKILL);
  ASSERT_TRUE(settled) << "the installer never came to wait in sleep: " << state;
  EXPECT_THAT(others, ::testing::IsEmpty()) << "descriptors beyond the standard three and the program's own";
}

// Another local user who can write the folder above the download root (XDG_CACHE_HOME may point
// anywhere) keeps swapping the root for a link to a folder of their own, and takes the place of
// any folder of ours that lands there. Whatever the timing, the program that starts is the
// verified installer, or nothing starts.
TEST_F(InstallerStart, AnotherUserSwappingTheFoldersNeverGetsTheirProgramStarted) {
  if (::geteuid() != 0) GTEST_SKIP() << "the other user's process needs root to be started as another user here";
  // A cache folder that another user may write, without the sticky bit that would stop renames.
  fs::path cache = folder("knb-race", fs::perms::all);
  fs::path root = cache / "updates", evil = cache / "evil-ran";
  fs::create_directory(root);
  fs::permissions(root, fs::perms::owner_all);

  int out[2];
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::string uid = std::to_string(NOBODY), root_text = root.string(), link = (cache / "link").string(),
              own = (cache / "theirs").string(), file = "kelu-nimbo-1.0.3.run", evil_text = evil.string();
  char* argv[] = {const_cast<char*>(KNB_RACE_ATTACKER), uid.data(), root_text.data(), link.data(), own.data(),
                  file.data(), evil_text.data(), nullptr};
  pid_t attacker = 0;
  ASSERT_EQ(::posix_spawn(&attacker, KNB_RACE_ATTACKER, &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  char ready[6] = {};
  ASSERT_EQ(::read(out[0], ready, 5), 5) << "the other user's process did not start";
  ::close(out[0]);

  const std::string endpoint = publish({});
  int started = 0, refused = 0, not_ours = 0;
  for (int attempt = 0; attempt < 60 && not_ours == 0; ++attempt) {
    app.log.clear();
    app.notifications.clear();
    exit_code.reset();
    ServiceOptions o = options();
    o.download_root = root;
    manual_check(endpoint, std::move(o));
    if (!exit_code) {
      ++refused;
      continue;
    }
    ++started;
    // The verified installer writes its marker; a start that does not is someone else's program.
    if (!installer_ran() || fs::exists(evil)) ++not_ours;
    fs::remove(marker);
  }
  ::kill(attacker, SIGKILL);
  ::waitpid(attacker, nullptr, 0);
  EXPECT_EQ(not_ours, 0) << "another program was started in place of the verified installer"
                         << (fs::exists(evil) ? " (the other user's own)" : "");
  EXPECT_GT(started, 0) << "no attempt got as far as the start (" << refused << " refused)";
}

// ---------------------------------------------------------------------------------------------
// Nothing left behind

// A download ended by a kill (or a crash, or "Thoát") leaves its folder and its partial file;
// the next check removes them.
TEST_F(InstallerStart, AnInterruptedDownloadIsGoneAfterTheNextCheck) {
  Release stalled;
  stalled.url_path = "/stall/kelu-nimbo-1.0.3.run";
  const std::string endpoint = publish(stalled);
  pid_t pid = ::fork();
  if (pid == 0) {
    ServiceOptions o = options();
    o.installer_limits.stall_timeout = o.installer_limits.total_timeout = std::chrono::seconds(60);
    manual_check(endpoint, std::move(o));
    ::_exit(0);
  }
  ASSERT_GT(pid, 0);
  bool downloading = wait_for([&] {
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(downloads, ec))
      if (entry.path().filename() == "kelu-nimbo-1.0.3.run") return true;
    return false;
  });
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  ASSERT_TRUE(downloading) << "the download did not start";

  Release current;
  current.manifest_version = "1.0.2";
  manual_check(publish(current), options());
  EXPECT_THAT(titles(), ElementsAre("Đã là bản mới nhất"));
  EXPECT_FALSE(fs::exists(downloads)) << "the interrupted download was left behind";
}

}  // namespace
}  // namespace knb::updater::testing
