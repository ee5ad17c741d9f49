// Killing a commit at one of its steps, for the store's crash tests: the
// process dies by SIGKILL, as a hung-up door killed by its BBS does, with
// nothing of its own cleanup run.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <string_view>
#include <vector>

#include "state/store.h"

namespace pewq::testing {

// Kills its own process at step number kill_at (from 0), or, with -1,
// only records the steps.
class KillAtStep : public CommitObserver {
 public:
  explicit KillAtStep(int kill_at) : kill_at_(kill_at) {}
  void Step(std::string_view step) override {
    steps.emplace_back(step);
    if (count_++ == kill_at_) ::kill(::getpid(), SIGKILL);
  }
  std::vector<std::string> steps;

 private:
  int kill_at_;
  int count_ = 0;
};

// Runs body in a child process; true when the child was killed by SIGKILL.
template <typename Body>
bool KilledInChild(Body body) {
  const pid_t child = ::fork();
  if (child == 0) {
    body();
    ::_exit(0);
  }
  int wstatus = 0;
  ::waitpid(child, &wstatus, 0);
  return WIFSIGNALED(wstatus) && WTERMSIG(wstatus) == SIGKILL;
}

}  // namespace pewq::testing
