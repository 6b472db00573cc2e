#include "detached_start.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "unique_fd.h"

extern char** environ;

namespace knb::updater {
namespace {

using posix::UniqueFd;

// Where the program's descriptor sits in the new process: the first after the standard three.
constexpr int PROGRAM_FD = 3;

// A script is run by its interpreter, which opens it again through "/dev/fd/3": that descriptor
// must stay open across the exec. A binary needs none.
bool is_script(int program) {
  char start[2] = {};
  return ::pread(program, start, sizeof start, 0) == 2 && start[0] == '#' && start[1] == '!';
}

// Everything from `first` up closes at the exec. close_range does it in one call; the loop is for
// kernels before 5.11.
void close_on_exec_from(int first, int highest) {
  if (::close_range(static_cast<unsigned>(first), ~0U, CLOSE_RANGE_CLOEXEC) == 0) return;
  for (int fd = first; fd <= highest; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

int highest_descriptor() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 65535;
  return static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 20)) - 1;
}

// After fork, in the child of a process with other threads: only async-signal-safe calls.
[[noreturn]] void exec_child(int program, bool script, int report, int highest, char* const argv[]) {
  // dup2's copy is not close-on-exec; a binary's is made so.
  bool ready = ::dup2(program, PROGRAM_FD) >= 0 && (script || ::fcntl(PROGRAM_FD, F_SETFD, FD_CLOEXEC) == 0) &&
               ::setsid() >= 0;
  if (ready) {
    close_on_exec_from(PROGRAM_FD + 1, highest);
    ::fexecve(PROGRAM_FD, argv, environ);
  }
  int error = errno;
  (void)!::write(report, &error, sizeof error);
  ::_exit(127);
}

}  // namespace

Status start_detached(int program_fd, const std::string& shown_path, const std::vector<std::string>& arguments) {
  std::vector<std::string> texts;
  texts.push_back(shown_path);
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  // Both descriptors the child works with sit above the one it fills, so neither is overwritten.
  UniqueFd program(::fcntl(program_fd, F_DUPFD_CLOEXEC, PROGRAM_FD + 1));
  int pipe_fds[2];
  if (!program || ::pipe2(pipe_fds, O_CLOEXEC) != 0)
    return Error{"cannot start the installer: " + std::string(std::strerror(errno))};
  UniqueFd read_end(pipe_fds[0]), write_end_low(pipe_fds[1]);
  UniqueFd write_end(::fcntl(write_end_low.get(), F_DUPFD_CLOEXEC, PROGRAM_FD + 1));
  write_end_low.reset();
  if (!write_end) return Error{"cannot start the installer: " + std::string(std::strerror(errno))};

  const bool script = is_script(program.get());
  const int highest = highest_descriptor();
  pid_t pid = ::fork();
  if (pid < 0) return Error{"cannot start the installer: " + std::string(std::strerror(errno))};
  if (pid == 0) exec_child(program.get(), script, write_end.get(), highest, argv.data());

  // The report's writing end closes at the child's exec: nothing to read means it ran.
  write_end.reset();
  int error = 0;
  ssize_t n;
  do n = ::read(read_end.get(), &error, sizeof error);
  while (n < 0 && errno == EINTR);
  if (n <= 0) return Status::success();
  ::waitpid(pid, nullptr, 0);
  return Error{"cannot start the installer: " + std::string(std::strerror(error))};
}

}  // namespace knb::updater
