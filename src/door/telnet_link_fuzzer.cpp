// libFuzzer target for the telnet side of a socket link: the bytes arrive
// from the caller over a socket pair; the link must take them without fault,
// and where they hold no telnet command (no 255) the door gets them as sent,
// with CR NUL and CR LF read as CR.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "door/links.h"

namespace {

std::string Expected(std::string_view sent) {
  std::string out;
  bool afterCr = false;
  for (char c : sent) {
    if (afterCr && (c == '\0' || c == '\n')) {
      afterCr = false;
      continue;
    }
    afterCr = c == '\r';
    out += c;
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  int fds[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) std::abort();
  const std::string_view sent(reinterpret_cast<const char*>(data), size);
  if (write(fds[1], sent.data(), sent.size()) != static_cast<ssize_t>(sent.size())) std::abort();
  shutdown(fds[1], SHUT_WR);

  std::string got;
  {
    std::unique_ptr<pewq::CallerLink> link = pewq::MakeStreamLink(fds[0], fds[0], true, 1000);
    // Each pass hands over a byte, reads at least one from the socket, or
    // finds the end of the stream.
    for (std::size_t pass = 0; pass <= 2 * size + 2; ++pass) {
      if (!link->ByteAvailable()) link->ReadAvailable();
      if (link->ByteAvailable()) {
        got += static_cast<char>(link->Receive());
      } else if (!link->Carrier()) {
        break;
      }
    }
    if (link->ByteAvailable() || link->Carrier()) std::abort();
    // The door's own output goes back through the same telnet layer.
    link->Send(sent.substr(0, 64));
  }
  close(fds[0]);
  close(fds[1]);
  if (sent.find('\xff') == std::string_view::npos && got != Expected(sent)) std::abort();
  return 0;
}
