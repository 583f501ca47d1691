/*
 * Starts this test binary again as a child process that runs one registered mode instead of the
 * tests, and waits for it. Child builds an argv of the executable path, the marker and the
 * caller's arguments, plus an environment that carries the mode name in one variable. In the
 * child, Dispatch sees that variable before any test runs, looks the mode up in the table that
 * Register filled, reads the arguments back after the marker and exits with the mode's code. Wait
 * reaps the child through a pidfd when the kernel gives one, and by polling waitpid otherwise, and
 * it keeps the status for later calls.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

extern char** environ;

namespace testchild {
namespace {

constexpr const char* kModeVariable = "CORVANE_TEST_CHILD";
constexpr const char* kArgsMarker = "--child-args";

// A function-local static, so registrations from namespace-scope initialisers in any file find the
// map already built, whatever order those initialisers run in.
std::map<std::string, Mode>& Modes() {
  static std::map<std::string, Mode> modes;
  return modes;
}

// The arguments after the marker, read back from the kernel since gtest's
// main keeps argv to itself.
std::vector<std::string> ChildArgs() {
  // The kernel gives the command line as arguments each ended by a NUL; a file that cannot be read
  // gives an empty string and so no arguments.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  bool after = false;
  // Every argument after the first marker is kept; e.g. exe\0--child-args\0a\0b\0 gives {a, b}. A
  // last argument without a trailing NUL still ends the loop, through npos.
  for (size_t at = 0; at < all.size();) {
    const size_t end = all.find('\0', at);
    const std::string arg = all.substr(at, end - at);
    if (after) args.push_back(arg);
    after = after || arg == kArgsMarker;
    at = end == std::string::npos ? all.size() : end + 1;
  }
  return args;
}

// Runs the child mode, when this process is a child, before any test.
class Dispatch : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* name = std::getenv(kModeVariable);
    if (name == nullptr) return;
    const std::string mode = name;
    // Removing the variable keeps it out of the environment of any process the mode itself starts.
    unsetenv(kModeVariable);
    auto it = Modes().find(mode);
    int code = 127;
    // A mode name that was never registered exits with 127; otherwise the mode's own return value
    // becomes the exit code, and no test runs in the child.
    if (it != Modes().end()) code = it->second(ChildArgs());
    std::fflush(nullptr);
    std::exit(code);  // as a program ends: static state goes
  }
};

::testing::Environment* const dispatch = ::testing::AddGlobalTestEnvironment(new Dispatch);

}  // namespace

bool Register(const char* name, Mode mode) {
  Modes()[name] = mode;
  return true;
}

Child::Child(const std::string& mode, const std::vector<std::string>& args, const std::vector<int>& fds) {
  char self[PATH_MAX];
  // readlink writes no terminator, hence the spare byte and the explicit NUL; on failure pid_
  // stays 0 and Started() is false.
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return;
  self[n] = '\0';
  std::vector<std::string> argvText = {self, kArgsMarker};
  argvText.insert(argvText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvText) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string modeEntry = std::string(kModeVariable) + "=" + mode;
  std::vector<char*> envp;
  for (char** e = environ; *e != nullptr; ++e) {
    // Any inherited mode variable is dropped by prefix match, so the child sees only the entry
    // appended next; modeEntry must outlive the spawn because envp points into it.
    if (std::strncmp(*e, kModeVariable, std::strlen(kModeVariable)) != 0) envp.push_back(*e);
  }
  envp.push_back(modeEntry.data());
  envp.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // gtest's banner from the child's main says nothing useful here.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  // File actions run in order in the child, so fds[i] becomes descriptor 3+i; e.g. {7, 9} become 3
  // and 4.
  for (size_t i = 0; i < fds.size(); ++i) {
    posix_spawn_file_actions_adddup2(&actions, fds[i], static_cast<int>(3 + i));
  }
  // On failure pid_ is reset to 0 so that Started() reports it.
  if (posix_spawn(&pid_, self, &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = 0;
  posix_spawn_file_actions_destroy(&actions);
  // The syscall returns -1 when it fails, which leaves Wait on its waitpid polling path.
  if (pid_ > 0) pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
}

Child::~Child() {
  // A child that was already reaped is not signalled again; a running one is killed and then
  // reaped.
  if (pid_ > 0 && !status_) {
    kill(pid_, SIGKILL);
    Wait(-1);
  }
  if (pidfd_ >= 0) close(pidfd_);
}

std::optional<int> Child::Wait(int ms) {
  // The cached status comes back as it is, so a second Wait never calls waitpid on a reaped pid; a
  // child that never started gives nullopt.
  if (status_ || pid_ <= 0) return status_;
  int status = 0;
  if (pidfd_ >= 0) {
    // Readable once the child has ended.
    pollfd pfd{pidfd_, POLLIN, 0};
    int rc;
    // poll is retried after a signal interrupts it; ms of -1 waits without limit and 0 only
    // checks.
    do rc = poll(&pfd, 1, ms); while (rc < 0 && errno == EINTR);
    if (rc == 0) return std::nullopt;
    // The pidfd only shows that the child has ended; waitpid still reaps it and gives the status.
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  } else {
    // A kernel without pidfds: ask now and then.
    for (int waited = 0; waitpid(pid_, &status, WNOHANG) != pid_; waited += 10) {
      if (ms >= 0 && waited >= ms) return std::nullopt;
      poll(nullptr, 0, 10);
    }
  }
  // The exit code for a normal exit, and -1 for anything else.
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return status_;
}

}  // namespace testchild
