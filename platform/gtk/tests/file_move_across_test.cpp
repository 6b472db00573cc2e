// A download put in place on another file system than its staging folder, on real tmpfs mounts:
// the Downloads folder shows the file whole or not at all, whatever stops the mover, whatever
// fills the folder, and whatever the destination's file system lacks. A child process does the
// move, so that it can be stopped and killed in the middle of the copy, and so that a filter of
// its system calls can make a tmpfs answer like a file system without unnamed files, without a
// rename that refuses a taken name, or without hard links.
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "file_move.h"
#include "scratch_files.h"

namespace knb::gtk {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using scratch::read_file;
using scratch::TempFolder;
using scratch::Tmpfs;
using scratch::write_file;

constexpr size_t MIB = 1024 * 1024;
// Large enough that a copy under way can be caught and stopped in its middle.
constexpr size_t LARGE = 128 * MIB;
constexpr int UNRESTRICTED = 77;  // the child could not set its filter

// What the destination's file system lacks, as the child sees it.
struct Lacks {
  bool unnamed_files = false;      // O_TMPFILE: refused as unsupported
  bool rename_no_replace = false;  // renameat2 with flags: refused as invalid
  bool hard_links = false;         // link, linkat: refused as not permitted
  bool descriptor_links = false;   // linkat with AT_EMPTY_PATH: refused as without the capability
  bool any() const { return unnamed_files || rename_no_replace || hard_links || descriptor_links; }
};

// A filter of this process's system calls that answers as a file system without those features.
// x86-64 only; false where it cannot be set.
bool pretend_the_file_system_lacks(const Lacks& lacks) {
#if defined(__x86_64__)
  std::vector<sock_filter> program = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  // The call answers `error` when its argument `arg` has a bit of `mask` set, or always (no mask).
  auto refuse = [&](uint32_t call, uint32_t error, uint32_t arg = 0, uint32_t mask = 0) {
    program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, call, 0, static_cast<uint8_t>(mask ? 3 : 1)));
    if (mask) {
      program.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, static_cast<uint32_t>(offsetof(seccomp_data, args) + 8 * arg)));
      program.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, mask, 0, 1));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | error));
  };
  if (lacks.unnamed_files) refuse(SYS_openat, EOPNOTSUPP, 2, O_TMPFILE & ~O_DIRECTORY);
  if (lacks.rename_no_replace) refuse(SYS_renameat2, EINVAL, 4, ~0u);
  if (lacks.hard_links) {
    refuse(SYS_linkat, EPERM);
    refuse(SYS_link, EPERM);
  }
  if (lacks.descriptor_links) refuse(SYS_linkat, ENOENT, 4, AT_EMPTY_PATH);
  program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
#else
  (void)lacks;
  return false;
#endif
}

enum class Outcome { Moved, NameTaken, Failed, Unrestricted, Killed };

// The move in a child process, at the lowest priority so that the test keeps up with it. Its
// answer is its exit code.
pid_t start_move(const fs::path& from, const fs::path& to, const Lacks& lacks) {
  pid_t child = ::fork();
  if (child != 0) return child;
  (void)::setpriority(PRIO_PROCESS, 0, 19);
  if (lacks.any() && !pretend_the_file_system_lacks(lacks)) ::_exit(UNRESTRICTED);
  Result<knb::FileMove> moved = move_file_no_replace(from, to);
  ::_exit(!moved ? 2 : *moved == knb::FileMove::Moved ? 0 : 1);
}

Outcome finish_move(pid_t child) {
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return Outcome::Failed;
  if (WIFSIGNALED(status)) return Outcome::Killed;
  switch (WEXITSTATUS(status)) {
    case 0: return Outcome::Moved;
    case 1: return Outcome::NameTaken;
    case UNRESTRICTED: return Outcome::Unrestricted;
    default: return Outcome::Failed;
  }
}

size_t used_bytes(const fs::path& folder) {
  struct statvfs st {};
  if (::statvfs(folder.c_str(), &st) != 0) return 0;
  return (st.f_blocks - st.f_bfree) * st.f_frsize;
}

// Stops the child once its copy has put `bytes` into the tmpfs at `folder`; false when the child
// ended before that (or after a minute, so a hung child fails the test instead of holding it).
bool stop_mid_copy(pid_t child, const fs::path& folder, size_t bytes) {
  for (int spins = 0; spins < 60'000'000; ++spins) {
    if (used_bytes(folder) >= bytes) {
      ::kill(child, SIGSTOP);
      siginfo_t info{};
      // Stopped, not ended: the copy was caught before it was done.
      return ::waitid(P_PID, child, &info, WSTOPPED | WEXITED | WNOWAIT) == 0 && info.si_code == CLD_STOPPED;
    }
    siginfo_t info{};
    if (::waitid(P_PID, child, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) return false;
    if (spins % 1000 == 999) ::usleep(50);
  }
  return false;
}

// Not sparse: every block is read and copied.
void write_large_file(const fs::path& path, size_t bytes) {
  std::string block(MIB, '\0');
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>('a' + i % 23);
  std::ofstream out(path, std::ios::binary);
  for (size_t written = 0; written < bytes; written += block.size()) out.write(block.data(), block.size());
}

bool same_content(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary), second(b, std::ios::binary);
  std::string one(MIB, '\0'), other(MIB, '\0');
  while (first && second) {
    first.read(one.data(), static_cast<std::streamsize>(one.size()));
    second.read(other.data(), static_cast<std::streamsize>(other.size()));
    if (first.gcount() != second.gcount() || one.compare(0, first.gcount(), other, 0, second.gcount()) != 0) return false;
  }
  return first.eof() && second.eof();
}

std::vector<std::string> names_in(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Road {
  const char* name;
  Lacks lacks;
  friend void PrintTo(const Road& road, std::ostream* out) { *out << road.name; }
};

// The staging folder on the disk's file system (where the cache is), the destination a tmpfs.
class CopyAcross : public ::testing::TestWithParam<Road> {
 protected:
  void mount_destination(size_t bytes) {
    destination.emplace(bytes);
    if (!destination->refusal().empty()) GTEST_SKIP() << destination->refusal();
    ASSERT_FALSE(staging.path().empty());
    staged = staging.path() / "download";
    copy = staging.path() / "copy";
    to = destination->path() / "report.pdf";
  }
  // The staged file and a copy of it to compare with.
  void stage(size_t bytes) {
    write_large_file(staged, bytes);
    fs::copy_file(staged, copy);
  }
  pid_t start() { return start_move(staged, to, GetParam().lacks); }
  // The move of a large file, stopped once its copy is under way; `caught` is false when the copy
  // ended first.
  pid_t start_and_stop_mid_copy(bool& caught) {
    stage(LARGE);
    pid_t mover = start();
    caught = stop_mid_copy(mover, destination->path(), 4 * MIB);
    return mover;
  }
  void skip_if_unrestricted(Outcome outcome) {
    if (outcome == Outcome::Unrestricted) GTEST_SKIP() << "no seccomp filter here to make the tmpfs lack a feature";
  }

  TempFolder staging{fs::temp_directory_path()};
  std::optional<Tmpfs> destination;
  fs::path staged, copy, to;
};

TEST_P(CopyAcross, AFreeNameGetsTheWholeFileAndNothingElseIsLeft) {
  mount_destination(64 * MIB);
  if (IsSkipped()) return;
  stage(3 * MIB + 17);
  Outcome outcome = finish_move(start());
  skip_if_unrestricted(outcome);
  ASSERT_EQ(outcome, Outcome::Moved);
  EXPECT_THAT(names_in(destination->path()), ElementsAre("report.pdf"));
  EXPECT_TRUE(same_content(to, copy));
  EXPECT_FALSE(fs::exists(fs::symlink_status(staged)));
  // Made like any new file of the user's: 0666 less the umask.
  mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::lstat(to.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
}

// The name is free when the copy starts and taken before it ends: the copy never takes the place
// of what took the name, and nothing of it stays.
TEST_P(CopyAcross, ANameTakenDuringTheCopyIsRefusedAndNothingIsLeft) {
  mount_destination(512 * MIB);
  if (IsSkipped()) return;
  bool caught = false;
  pid_t mover = start_and_stop_mid_copy(caught);
  if (caught) write_file(to, "the user's own");
  ::kill(mover, SIGCONT);
  Outcome outcome = finish_move(mover);
  skip_if_unrestricted(outcome);
  ASSERT_TRUE(caught) << "the copy ended before it could be stopped";
  EXPECT_EQ(outcome, Outcome::NameTaken);
  EXPECT_THAT(names_in(destination->path()), ElementsAre("report.pdf"));
  EXPECT_TRUE(read_file(to) == "the user's own") << "the user's file was written into";
  EXPECT_TRUE(same_content(staged, copy)) << "the staged file stays for the next name";
}

TEST_P(CopyAcross, AFullDestinationKeepsNothingThereAndKeepsTheStagedFile) {
  mount_destination(1 * MIB);
  if (IsSkipped()) return;
  stage(4 * MIB);
  Outcome outcome = finish_move(start());
  skip_if_unrestricted(outcome);
  EXPECT_EQ(outcome, Outcome::Failed);
  EXPECT_THAT(names_in(destination->path()), IsEmpty());
  EXPECT_TRUE(same_content(staged, copy));
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CopyAcross,
    ::testing::Values(Road{"UnnamedFile", {}},
                      Road{"UnnamedFileLinkedThroughProc", {.descriptor_links = true}},
                      Road{"UnnamedFileWithoutHardLinks", {.hard_links = true}},
                      Road{"HiddenTemporaryRenamed", {.unnamed_files = true}},
                      Road{"HiddenTemporaryLinked", {.unnamed_files = true, .rename_no_replace = true}},
                      Road{"HiddenTemporaryOverAReservedName",
                           {.unnamed_files = true, .rename_no_replace = true, .hard_links = true}}),
    [](const auto& info) { return std::string(info.param.name); });

// A run killed in the middle of the copy (a crash, a logout, a power button) leaves no name the
// user could take for the download: with unnamed files nothing at all, else a hidden temporary
// that the next start removes.
class KilledMidCopy : public CopyAcross {};

TEST_P(KilledMidCopy, LeavesNoVisibleNameAndTheNextStartClearsTheRest) {
  mount_destination(512 * MIB);
  if (IsSkipped()) return;
  bool caught = false;
  pid_t mover = start_and_stop_mid_copy(caught);
  ::kill(mover, SIGKILL);
  Outcome outcome = finish_move(mover);
  skip_if_unrestricted(outcome);
  ASSERT_TRUE(caught) << "the copy ended before it could be stopped";
  ASSERT_EQ(outcome, Outcome::Killed);
  std::vector<std::string> left = names_in(destination->path());
  if (!GetParam().lacks.unnamed_files) {
    EXPECT_THAT(left, IsEmpty());
  }
  for (const std::string& name : left) EXPECT_EQ(name.rfind(".knb-download-", 0), 0u) << name;
  remove_hidden_copies(destination->path());
  EXPECT_THAT(names_in(destination->path()), IsEmpty());
  EXPECT_TRUE(same_content(staged, copy));
}

INSTANTIATE_TEST_SUITE_P(Roads, KilledMidCopy,
                         ::testing::Values(Road{"UnnamedFile", {}}, Road{"HiddenTemporary", {.unnamed_files = true}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The start-up clean-up removes only what a move leaves: regular files under the hidden
// temporary's exact name; never a user's file, and never a link or a folder of that name.
TEST(HiddenCopies, OnlyTheMoversOwnHiddenFilesAreRemoved) {
  TempFolder folder(fs::temp_directory_path());
  ASSERT_FALSE(folder.path().empty());
  const fs::path dir = folder.path();
  TempFolder elsewhere(fs::temp_directory_path());
  write_file(elsewhere.path() / "kept.txt", "the user's");
  write_file(dir / ".knb-download-0123456789abcdef", "left by a killed run");
  write_file(dir / ".knb-download-fedcba9876543210", "another");
  write_file(dir / "report.pdf", "the user's");
  write_file(dir / "knb-download-0123456789abcdef", "not hidden: the user's");
  write_file(dir / ".knb-download-0123456789abcde", "one short");
  write_file(dir / ".knb-download-0123456789abcdef0", "one long");
  write_file(dir / ".knb-download-0123456789ABCDEF", "not the mover's letters");
  fs::create_symlink(elsewhere.path() / "kept.txt", dir / ".knb-download-aaaaaaaaaaaaaaaa");
  fs::create_symlink(dir / "nowhere", dir / ".knb-download-bbbbbbbbbbbbbbbb");
  fs::create_directory(dir / ".knb-download-cccccccccccccccc");
  write_file(dir / ".knb-download-cccccccccccccccc" / "inside", "kept");
  ASSERT_EQ(::mkfifo((dir / ".knb-download-dddddddddddddddd").c_str(), 0600), 0);

  remove_hidden_copies(dir);

  EXPECT_THAT(names_in(dir),
              ElementsAre(".knb-download-0123456789ABCDEF", ".knb-download-0123456789abcde",
                          ".knb-download-0123456789abcdef0", ".knb-download-aaaaaaaaaaaaaaaa",
                          ".knb-download-bbbbbbbbbbbbbbbb", ".knb-download-cccccccccccccccc",
                          ".knb-download-dddddddddddddddd", "knb-download-0123456789abcdef", "report.pdf"));
  EXPECT_EQ(read_file(elsewhere.path() / "kept.txt"), "the user's");
  EXPECT_EQ(read_file(dir / ".knb-download-cccccccccccccccc" / "inside"), "kept");
  remove_hidden_copies(dir / "missing");  // a folder that is not there is no failure
}

}  // namespace
}  // namespace knb::gtk
