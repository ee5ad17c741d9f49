#include "door/door_main.h"

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "core/pause.h"
#include "door/links.h"
#include "door/local_screen.h"
#include "door/terminal_screen.h"

namespace pewq {

TimeOfDay RealClock::Now() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Every key wait asks; the conversion to local time is done once a second.
  if (seconds != converted_) {
    std::tm local{};
    localtime_r(&seconds, &local);
    converted_ = seconds;
    local_ = TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec, 0};
  }
  auto since_second = now - std::chrono::system_clock::from_time_t(seconds);
  TimeOfDay result = local_;
  result.hundredths = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(since_second).count() / 10);
  return result;
}

int64_t RealClock::SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

int RealClock::PauseLength(int milliseconds) {
  if (milliseconds <= 0) return 0;
  const double scaled = milliseconds * scale_;
  return scaled >= INT_MAX ? INT_MAX : static_cast<int>(std::lround(scaled));
}

void RealClock::Wait(std::span<pollfd> fds, int timeout_ms) {
  // A signal ends the poll early (EINTR): the caller looks again at what
  // is due and waits anew.
  poll(fds.data(), fds.size(), timeout_ms);
}

std::string_view LocalLogonSwitch(BbsType type) {
  switch (type) {
    case BbsType::kLocal:
      return "/L or BBSTYPE LOCAL";
    case BbsType::kSysop:
      return "/S or BBSTYPE SYSOP";
    case BbsType::kMaint:
      return "/M";
    default:
      return {};
  }
}

int RunDoorProgram(int argc, char** argv, const std::function<void(Door&)>& game) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  RealClock clock;
  // Read before the local screen exists: a caller on standard input and
  // output leaves no terminal for the sysop. DoorOpen reports what is wrong.
  DoorConfigRead config = ReadDoorConfig("pewq.cfg", args);
  // A local visit has no caller, so the terminal is the sysop's whatever
  // LINK says; without one nobody could play, and the BBS that ran it must
  // learn why rather than see a run that ended at once.
  const std::string_view local_switch = LocalLogonSwitch(config.config.bbsType);
  const bool terminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  if (!local_switch.empty() && !terminal && !config.failure) {
    config.failure = DoorStartFailure{
        DoorEndReason::kFatal, kExitConfig, "No local terminal",
        "a local visit (" + std::string(local_switch) +
            ") plays at a local terminal, and standard input and output are none; a BBS "
            "starts the door with a drop file instead"};
  }
  int exit_code = 0;
  std::string failure;
  {
    std::unique_ptr<LocalScreen> local =
        OpenLocalScreen(config.config.linkKind == LinkKind::kStdio && local_switch.empty());
    Door door(clock, *local, nullptr);
    try {
      door.DoorOpen(std::move(config), args);
      LogRunEvent(door.Config(), door.Caller(), "start");
      game(door);
      door.Supervision().DoorClose();
    } catch (const DoorEnded& ended) {
      exit_code = ended.exitCode;
      std::string event = "end: " + std::string(DescribeEndReason(ended.reason));
      // A fatal start-up error must reach the sysop also when no local
      // screen shows it (every stdio and socket door).
      if (!ended.detail.empty()) {
        event += ": " + ended.detail;
        failure = ended.detail;
      }
      LogRunEvent(door.Config(), door.Caller(), event);
    } catch (const std::exception& error) {
      failure = error.what();
      exit_code = 1;
      LogRunEvent(door.Config(), door.Caller(), "end: failed: " + failure);
    }
  }  // the terminal is given back here
  if (!failure.empty()) {
    for (char& c : failure) {
      if (static_cast<unsigned char>(c) < 32) c = '?';
    }
    std::string name = argc > 0 ? argv[0] : "pewquest";
    name.erase(0, name.find_last_of('/') + 1);
    std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.c_str());
  }
  return exit_code;
}

}  // namespace pewq
