#include "door/charset.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "door/process_state.h"

namespace pewq {

CharsetLink::CharsetLink(std::unique_ptr<CallerLink> inner, bool utf8)
    : inner_(std::move(inner)), utf8_(utf8) {}

void CharsetLink::Send(std::string_view bytes) {
  if (utf8_) {
    inner_->Send(Cp437ToUtf8(bytes));
  } else {
    inner_->Send(bytes);
  }
}

void CharsetLink::Take(uint8_t byte) {
  if (!utf8_) {
    input_.push_back(byte);
    return;
  }
  decoder_.Feed(byte, decoded_);
  const Cp437& table = Cp437::Get();
  for (char32_t cp : decoded_) {
    if (cp < 0x80) {
      input_.push_back(static_cast<uint8_t>(cp));
    } else {
      input_.push_back(table.FromUnicode(cp).value_or('.'));
    }
  }
  decoded_.clear();
}

bool CharsetLink::ByteAvailable() {
  while (input_.empty() && inner_->ByteAvailable()) Take(inner_->Receive());
  return !input_.empty();
}

uint8_t CharsetLink::Receive() {
  if (!ByteAvailable()) return 0;
  const uint8_t byte = input_.front();
  input_.pop_front();
  return byte;
}

bool CharsetLink::ProbeUtf8(Clock& clock, int timeoutMs) {
  // U+2550 is three bytes in UTF-8: a terminal that shows them one by one
  // ends three columns further on.
  inner_->Send("\r\xE2\x95\x90\x1b[6n");
  const int64_t deadline = clock.SteadyMs() + timeoutMs;
  std::string typed;   // the caller's keys, decoded once the answer is known
  std::string answer;  // a cursor position report as far as it has come
  int column = 0;
  while (column == 0) {
    if (!inner_->ByteAvailable()) inner_->ReadAvailable();
    if (!inner_->ByteAvailable()) {
      const int64_t left = deadline - clock.SteadyMs();
      if (left <= 0 || !inner_->Carrier()) break;
      // The line, and the hang-up signal, wake the wait early.
      pollfd fds[2] = {{ProcessState::Get().WakeHandle(), POLLIN, 0},
                       {inner_->WaitHandle(), POLLIN, 0}};
      int slice = static_cast<int>(left);
      if (inner_->CarrierPollMs() >= 0) slice = std::min(slice, inner_->CarrierPollMs());
      clock.Wait(std::span<pollfd>(fds, fds[1].fd >= 0 ? 2 : 1), slice);
      if (ProcessState::Get().HungUp()) break;
      continue;
    }
    const char c = static_cast<char>(inner_->Receive());
    if (answer.empty() && c != '\x1b') {
      typed += c;
      continue;
    }
    answer += c;
    // ESC [ row ; column R
    const bool fits = answer.size() == 1 || (answer.size() == 2 && c == '[') ||
                      (answer.size() > 2 && ((c >= '0' && c <= '9') || c == ';' || c == 'R'));
    if (!fits || answer.size() > 16) {
      typed += answer;
      answer.clear();
    } else if (c == 'R') {
      const std::size_t semi = answer.find(';');
      column = semi == std::string::npos ? -1 : std::atoi(answer.c_str() + semi + 1);
      if (column == 0) column = -1;
      answer.clear();
    }
  }
  typed += answer;
  utf8_ = column == 2;
  for (char c : typed) Take(static_cast<uint8_t>(c));
  inner_->Send("\r\x1b[K");
  return utf8_;
}

}  // namespace pewq
