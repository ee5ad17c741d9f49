#include "door/links.h"

#include <fcntl.h>
#include <libtelnet.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <utility>

#include "door/process_state.h"

namespace pewq {
namespace {

// Standard input in raw mode for a stdio caller on a terminal. The mode is
// given back when the link closes, at exit, and before a fatal signal ends
// the door (process_state.h).
ProcessState::Ticket MakeStdinRaw() {
  termios mode{};
  if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &mode) != 0) return 0;
  cfmakeraw(&mode);
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return ProcessState::Get().SetTerminalMode(STDIN_FILENO, mode);
}

bool HungUp() { return ProcessState::Get().HungUp(); }

bool IsGoneError(int error) { return error != EAGAIN && error != EWOULDBLOCK && error != EINTR; }

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// One direction of the line. Sockets use per-call non-blocking flags, so the
// descriptor the BBS shares with us keeps its own; other descriptors are
// opened anew through /proc with O_NONBLOCK for the same reason.
struct Channel {
  int fd = -1;
  bool socket = false;
  bool owned = false;  // fd is ours to close

  ssize_t Read(char* buffer, std::size_t size) const {
    return socket ? recv(fd, buffer, size, MSG_DONTWAIT) : read(fd, buffer, size);
  }
  ssize_t Write(const char* data, std::size_t size) const {
    return socket ? send(fd, data, size, MSG_DONTWAIT | MSG_NOSIGNAL) : write(fd, data, size);
  }
};

Channel PrivateChannel(int fd, int mode) {
  if (IsOpenSocket(fd)) return {fd, true, false};
  const std::string path = "/proc/self/fd/" + std::to_string(fd);
  int own = open(path.c_str(), mode | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (own >= 0) return {own, false, true};
  // No /proc: poll before every read and write on the shared descriptor.
  return {fd, false, false};
}

const telnet_telopt_t kTelnetOptions[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},
    {-1, 0, 0},
};

// No subnegotiation the door could want comes near this.
constexpr std::size_t kMaxSubnegotiation = 512;

// libtelnet refuses the options its table lacks, but acts on any
// subnegotiation it is sent: IAC SB COMPRESS2 IAC SE makes it inflate every
// later byte, and one longer than its buffer spills into the data as
// keystrokes. This filter, in front of it, lets through only the
// subnegotiations of options in the door's table, and drops those that run
// past kMaxSubnegotiation.
class SubnegotiationFilter {
 public:
  // Appends to out what libtelnet may see of data.
  void Feed(const char* data, std::size_t size, std::string& out) {
    for (std::size_t i = 0; i < size; ++i) Step(static_cast<unsigned char>(data[i]), out);
  }

 private:
  enum class State { kData, kIac, kOption, kSbOption, kSb, kSbIac };

  static bool InTable(unsigned char option) {
    for (const telnet_telopt_t* t = kTelnetOptions; t->telopt != -1; ++t) {
      if (t->telopt == option) return true;
    }
    return false;
  }

  void Step(unsigned char byte, std::string& out) {
    switch (state_) {
      case State::kData:
        if (byte == TELNET_IAC) state_ = State::kIac;
        out += static_cast<char>(byte);
        return;
      case State::kIac:
        if (byte == TELNET_SB) {
          out.pop_back();  // the IAC: the subnegotiation is held until its end
          held_ = "\xff\xfa";
          keep_ = true;
          state_ = State::kSbOption;
          return;
        }
        out += static_cast<char>(byte);
        state_ =
            byte == TELNET_WILL || byte == TELNET_WONT || byte == TELNET_DO || byte == TELNET_DONT
                ? State::kOption
                : State::kData;
        return;
      case State::kOption:  // whatever its value, the option byte is no command
        out += static_cast<char>(byte);
        state_ = State::kData;
        return;
      case State::kSbOption:
        keep_ = InTable(byte);
        Hold(byte);
        state_ = State::kSb;
        return;
      case State::kSb:
        Hold(byte);
        if (byte == TELNET_IAC) state_ = State::kSbIac;
        return;
      case State::kSbIac:
        if (byte == TELNET_IAC) {  // a doubled IAC is data of the subnegotiation
          Hold(byte);
          state_ = State::kSb;
          return;
        }
        if (byte == TELNET_SE) {
          Hold(byte);
          if (keep_) out += held_;
        } else {
          // IAC and a command inside a subnegotiation ends it; the command
          // stands on its own.
          if (keep_) out += held_ + "\xff\xf0";
          out += '\xff';
          state_ = State::kIac;
          held_.clear();
          Step(byte, out);
          return;
        }
        held_.clear();
        state_ = State::kData;
        return;
    }
  }

  void Hold(unsigned char byte) {
    if (!keep_) return;
    held_ += static_cast<char>(byte);
    if (held_.size() > kMaxSubnegotiation) {
      keep_ = false;
      held_.clear();
    }
  }

  State state_ = State::kData;
  std::string held_;
  bool keep_ = false;
};

class StreamLink : public CallerLink {
 public:
  StreamLink(Channel in, Channel out, bool telnet, bool serial, ProcessState::Ticket rawMode = 0,
             int stallMs = kSendStallMs)
      : in_(in), out_(out), serial_(serial), raw_mode_(rawMode), stall_ms_(stallMs) {
    // A modem's DCD wakes no poll; a line without one (a pseudo-terminal
    // standing in for a modem) ends in EOF or EIO like any other.
    int lines = 0;
    dcd_ = serial_ && ioctl(in_.fd, TIOCMGET, &lines) == 0;
    if (telnet) {
      telnet_ = telnet_init(kTelnetOptions, &StreamLink::OnTelnetEvent, 0, this);
      // What a caller expects of a door: the door echoes, no go-aheads, and
      // eight-bit bytes both ways (CP437 art).
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
      telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
      telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
      Flush();
    }
  }
  ~StreamLink() override { Close(); }

  void Send(std::string_view bytes) override {
    if (lost_ || closed_) return;
    if (telnet_ != nullptr) {
      telnet_send(telnet_, bytes.data(), bytes.size());
    } else {
      pending_out_.append(bytes);
    }
    Flush();
  }

  bool ByteAvailable() override { return !input_.empty(); }

  void ReadAvailable() override {
    if (!lost_ && !closed_) Pump(0);
  }

  int WaitHandle() override { return lost_ || closed_ ? -1 : in_.fd; }

  int CarrierPollMs() override { return dcd_ ? kCarrierPollMs : -1; }

  uint8_t Receive() override {
    if (input_.empty()) return 0;
    const uint8_t byte = input_.front();
    input_.pop_front();
    return byte;
  }

  bool Carrier() override {
    if (HungUp()) lost_ = true;
    if (!lost_ && dcd_ && !closed_) {
      int lines = 0;
      if (ioctl(in_.fd, TIOCMGET, &lines) == 0 && (lines & TIOCM_CAR) == 0) lost_ = true;
    }
    return !lost_ && !closed_;
  }

  void Drain() override {
    // Output is written before Send returns; a tty may still hold some in
    // its queue, which a real modem sends at line speed.
    if (closed_ || lost_ || !isatty(out_.fd)) return;
    const int64_t deadline = NowMs() + 5000;
    int queued = 0;
    while (ioctl(out_.fd, TIOCOUTQ, &queued) == 0 && queued > 0 && NowMs() < deadline &&
           Carrier()) {
      poll(nullptr, 0, 20);
    }
  }

  void Discard() override {
    pending_out_.clear();
    if (!closed_ && isatty(out_.fd)) tcflush(out_.fd, TCOFLUSH);
  }

  void Close() override {
    if (closed_) return;
    closed_ = true;
    if (telnet_ != nullptr) {
      telnet_free(telnet_);
      telnet_ = nullptr;
    }
    ProcessState::Get().Undo(std::exchange(raw_mode_, 0));
    if (in_.owned) close(in_.fd);
    if (out_.owned && out_.fd != in_.fd) close(out_.fd);
  }

 private:
  static void OnTelnetEvent(telnet_t*, telnet_event_t* event, void* user) {
    auto* self = static_cast<StreamLink*>(user);
    switch (event->type) {
      case TELNET_EV_DATA:
        self->TakeTelnetData(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_SEND:
        self->pending_out_.append(event->data.buffer, event->data.size);
        break;
      case TELNET_EV_ERROR:
        // The stream cannot be followed any further.
        self->lost_ = true;
        break;
      default:
        break;
    }
  }

  // Telnet's end of line: CR NUL is a bare CR and CR LF is Enter; the door
  // wants one 13 for either.
  void TakeTelnetData(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      const auto byte = static_cast<uint8_t>(data[i]);
      if (after_cr_ && (byte == 0 || byte == '\n')) {
        after_cr_ = false;
        continue;
      }
      after_cr_ = byte == '\r';
      input_.push_back(byte);
    }
  }

  // Reads what the line holds now (waiting at most timeout_ms).
  void Pump(int timeout_ms) {
    if (!in_.owned && !in_.socket) {
      pollfd fd{in_.fd, POLLIN, 0};
      if (poll(&fd, 1, timeout_ms) <= 0) return;
    }
    char buffer[4096];
    const ssize_t n = in_.Read(buffer, sizeof buffer);
    if (n == 0) {
      lost_ = true;  // end of file: the caller is gone
    } else if (n < 0) {
      if (IsGoneError(errno)) lost_ = true;  // EIO, ECONNRESET ...
    } else if (telnet_ != nullptr) {
      filtered_.clear();
      subnegotiations_.Feed(buffer, static_cast<std::size_t>(n), filtered_);
      if (!filtered_.empty()) telnet_recv(telnet_, filtered_.data(), filtered_.size());
      Flush();  // answers to the caller's negotiation
    } else {
      input_.insert(input_.end(), buffer, buffer + n);
    }
  }

  // Writes all pending output, in as few calls as the line allows. A line
  // that takes nothing for stall_ms_ has lost its caller.
  void Flush() {
    int64_t last_progress = NowMs();
    std::size_t done = 0;
    while (done < pending_out_.size() && !lost_) {
      if (HungUp()) {
        lost_ = true;
        break;
      }
      bool try_write = out_.owned || out_.socket;
      if (!out_.owned && !out_.socket) {
        pollfd fd{out_.fd, POLLOUT, 0};
        try_write = poll(&fd, 1, 0) > 0;
      }
      if (try_write) {
        // Unowned blocking descriptors only get what fits a pipe at once.
        const std::size_t chunk = out_.owned || out_.socket
                                      ? pending_out_.size() - done
                                      : std::min<std::size_t>(512, pending_out_.size() - done);
        const ssize_t n = out_.Write(pending_out_.data() + done, chunk);
        if (n > 0) {
          done += static_cast<std::size_t>(n);
          last_progress = NowMs();
          continue;
        }
        if (n < 0 && IsGoneError(errno)) {
          lost_ = true;  // EPIPE, EIO, ECONNRESET
          break;
        }
      }
      const int64_t waited = NowMs() - last_progress;
      if (waited >= stall_ms_) {
        lost_ = true;
        break;
      }
      const int wake = ProcessState::Get().WakeHandle();
      pollfd fds[2] = {{out_.fd, POLLOUT, 0}, {wake, POLLIN, 0}};
      const int wait = static_cast<int>(std::min<int64_t>(stall_ms_ - waited, 1000));
      poll(fds, wake >= 0 ? 2 : 1, wait);
      if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0 &&
          (fds[0].revents & POLLOUT) == 0) {
        lost_ = true;
      }
    }
    pending_out_.clear();
  }

  Channel in_;
  Channel out_;
  bool serial_ = false;
  bool dcd_ = false;
  ProcessState::Ticket raw_mode_ = 0;
  int stall_ms_ = kSendStallMs;
  telnet_t* telnet_ = nullptr;
  SubnegotiationFilter subnegotiations_;
  std::string filtered_;
  std::deque<uint8_t> input_;
  std::string pending_out_;
  bool after_cr_ = false;
  bool lost_ = false;
  bool closed_ = false;
};

struct SerialSpeedChoice {
  speed_t code;
  unsigned baud;  // what code stands for
};

// The termios speed for baud: its own when Linux has one, else the largest
// below it (the smallest, 50, for less).
SerialSpeedChoice SerialSpeed(unsigned baud) {
  static const SerialSpeedChoice kSpeeds[] = {
      {B4000000, 4000000}, {B3500000, 3500000}, {B3000000, 3000000},
      {B2500000, 2500000}, {B2000000, 2000000}, {B1500000, 1500000},
      {B1152000, 1152000}, {B1000000, 1000000}, {B921600, 921600},
      {B576000, 576000},   {B500000, 500000},   {B460800, 460800},
      {B230400, 230400},   {B115200, 115200},   {B57600, 57600},
      {B38400, 38400},     {B19200, 19200},     {B9600, 9600},
      {B4800, 4800},       {B2400, 2400},       {B1800, 1800},
      {B1200, 1200},       {B600, 600},         {B300, 300},
      {B200, 200},         {B150, 150},         {B134, 134},
      {B110, 110},         {B75, 75},           {B50, 50}};
  for (const SerialSpeedChoice& choice : kSpeeds) {
    if (baud >= choice.baud) return choice;
  }
  return {B50, 50};
}

LinkOpenResult OpenSerial(const DoorConfig& config, const DoorCaller& caller, bool telnet) {
  std::string device = config.comDevice;
  if (device.empty()) {
    if (config.comPort == 0) {
      return {
          nullptr, "No serial port: the drop file names none; name the device with COMDEVICE.", {}};
    }
    device = "/dev/ttyS" + std::to_string(config.comPort - 1);
  }
  const int fd = open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return {nullptr, "Cannot open " + device + ": " + std::strerror(errno), {}};
  termios mode{};
  if (tcgetattr(fd, &mode) != 0) {
    close(fd);
    return {nullptr, device + " is not a serial line.", {}};
  }
  cfmakeraw(&mode);
  // 8N1, no flow control; CLOCAL so the door's own DCD check decides, and
  // no HUPCL: the BBS keeps the call after the door.
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS | HUPCL);
  mode.c_cflag |= CS8 | CREAD | CLOCAL;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  const unsigned baud = config.lockedBaud != 0 ? config.lockedBaud : caller.baudRate;
  std::string note;
  const SerialSpeedChoice speed = SerialSpeed(baud);
  if (baud != 0) {
    cfsetispeed(&mode, speed.code);
    cfsetospeed(&mode, speed.code);
    if (speed.baud != baud) {
      note = device + ": Linux has no speed " + std::to_string(baud) + "; set to " +
             std::to_string(speed.baud) + ".";
    }
  }
  const bool set = tcsetattr(fd, TCSANOW, &mode) == 0;
  const int set_error = errno;
  termios now{};
  if (baud != 0 && (!set || tcgetattr(fd, &now) != 0 || cfgetospeed(&now) != speed.code)) {
    // The driver refused the speed (a USB adapter's limit, say); the port
    // keeps the one it had.
    note = device + " cannot run at " + std::to_string(speed.baud);
    if (!set) note += std::string(" (") + std::strerror(set_error) + ")";
    note += "; it keeps its own speed.";
  }
  int raise = TIOCM_DTR | TIOCM_RTS;
  ioctl(fd, TIOCMBIS, &raise);
  const Channel channel{fd, false, true};
  return {std::make_unique<StreamLink>(channel, channel, telnet, true), {}, note};
}

std::string OneLine(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 32) c = '?';
  }
  return out;
}

std::string LinkName(const DoorConfig& config, const DoorCaller& caller) {
  if (caller.localMode) return "local";
  if (HandedSocket(config)) return "socket " + std::to_string(config.socketHandle);
  switch (config.linkKind) {
    case LinkKind::kStdio:
      return "stdio";
    case LinkKind::kSocket:
      return "socket " + std::to_string(config.socketHandle);
    case LinkKind::kSerial:
      break;
  }
  return "serial " +
         (config.comDevice.empty() ? "COM" + std::to_string(config.comPort) : config.comDevice);
}

}  // namespace

bool CallerLink::WaitReadable(int timeout_ms) {
  const int64_t deadline = NowMs() + (timeout_ms < 0 ? 0 : timeout_ms);
  for (;;) {
    if (ByteAvailable() || !Carrier()) return true;
    const int64_t left = std::max<int64_t>(deadline - NowMs(), 0);
    int slice = static_cast<int>(left);
    if (CarrierPollMs() >= 0) slice = std::min(slice, CarrierPollMs());
    const int wake = ProcessState::Get().WakeHandle();
    pollfd fds[2] = {{WaitHandle(), POLLIN, 0}, {wake, POLLIN, 0}};
    if (poll(fds, 2, slice) > 0 && fds[0].revents != 0) ReadAvailable();
    if (ByteAvailable() || !Carrier()) return true;
    if (NowMs() >= deadline) return false;
  }
}

bool IsOpenSocket(int fd) {
  struct stat info {};
  return fd >= 0 && fstat(fd, &info) == 0 && S_ISSOCK(info.st_mode);
}

bool HandedSocket(const DoorConfig& config) {
  // A BBS that bridges standard input and output may still write its own
  // socket into DOOR32.SYS, and the door inherits it: reading it too would
  // take keys from the bridge. LINK STDIO therefore means stdio.
  return config.linkKind != LinkKind::kStdio && IsOpenSocket(config.socketHandle);
}

namespace {

std::unique_ptr<CallerLink> StreamOver(int inFd, int outFd, bool telnet,
                                       ProcessState::Ticket rawMode, int stallMs = kSendStallMs) {
  ProcessState::Get().CatchSignals();
  const Channel in = PrivateChannel(inFd, O_RDONLY);
  const Channel out = inFd == outFd && in.socket ? in : PrivateChannel(outFd, O_WRONLY);
  return std::make_unique<StreamLink>(in, out, telnet, false, rawMode, stallMs);
}

}  // namespace

std::unique_ptr<CallerLink> MakeStreamLink(int inFd, int outFd, bool telnet, int stallMs) {
  return StreamOver(inFd, outFd, telnet, 0, stallMs);
}

LinkOpenResult OpenCallerLink(const DoorConfig& config, const DoorCaller& caller) {
  ProcessState::Get().CatchSignals();
  auto telnet_for = [&config](bool default_on) {
    return config.telnetMode < 0 ? default_on : config.telnetMode == 1;
  };
  if (HandedSocket(config)) {
    return {MakeStreamLink(config.socketHandle, config.socketHandle, telnet_for(true)), {}, {}};
  }
  switch (config.linkKind) {
    case LinkKind::kSocket:
      if (config.socketHandle < 0) {
        return {nullptr, "LINK SOCKET needs a socket handle (/H<n> or DOOR32.SYS).", {}};
      }
      return {
          nullptr, "Handle " + std::to_string(config.socketHandle) + " is not an open socket.", {}};
    case LinkKind::kStdio:
      return {StreamOver(STDIN_FILENO, STDOUT_FILENO, telnet_for(false), MakeStdinRaw()), {}, {}};
    case LinkKind::kSerial:
      break;
  }
  return OpenSerial(config, caller, telnet_for(false));
}

std::string_view DescribeEndReason(DoorEndReason reason) {
  switch (reason) {
    case DoorEndReason::kClosed:
      return "closed";
    case DoorEndReason::kCarrierLost:
      return "carrier lost";
    case DoorEndReason::kTimeLimit:
      return "time limit";
    case DoorEndReason::kInactivity:
      return "inactivity";
    case DoorEndReason::kFatal:
      return "fatal error";
    case DoorEndReason::kHelp:
      return "help shown";
    case DoorEndReason::kConfigMissing:
      return "configuration missing";
  }
  return "unknown";
}

void LogRunEvent(const DoorConfig& config, const DoorCaller& caller, std::string_view event) {
  if (config.logFile.empty()) return;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &local);
  const std::string line = std::string(stamp) + " node " + std::to_string(config.nodeNumber) +
                           " pid " + std::to_string(getpid()) + " caller \"" +
                           OneLine(caller.userFirstName + " " + caller.userLastName) + "\" link " +
                           LinkName(config, caller) + ": " + OneLine(event) + "\n";
  // One write with O_APPEND keeps lines of several nodes whole.
  const int fd = open(config.logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return;
  [[maybe_unused]] ssize_t n = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace pewq
