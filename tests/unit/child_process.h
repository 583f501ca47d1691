#pragma once
// Another process for the tests that need one: this test binary started
// again with posix_spawn (so nothing of this process's threads or locks is
// inherited) to run a named child mode instead of the tests.
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testchild {

// A child mode: its exit code from its arguments. Descriptors handed over
// are 3, 4, ... in the order given.
using Mode = int (*)(const std::vector<std::string>& args);

// Registers a mode; for a namespace-scope initialiser.
bool Register(const char* name, Mode mode);

class Child {
 public:
  Child(const std::string& mode, const std::vector<std::string>& args, const std::vector<int>& fds = {});
  ~Child();  // kills a child still running
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  // Waits at most `ms` for the child to end: its exit code, -1 when a signal
  // ended it, nullopt while it still runs.
  std::optional<int> Wait(int ms);

 private:
  pid_t pid_ = 0;
  int pidfd_ = -1;
  std::optional<int> status_;
};

}  // namespace testchild
