/*
 * Calls getrandom until the buffer is full or no more bytes come.
 */
#include "core/system_random.h"

#include <sys/random.h>
#include <sys/types.h>

#include <cerrno>

namespace pewq {

std::size_t SystemRandomBytes(std::span<uint8_t> out) {
  std::size_t got = 0;
  while (got < out.size()) {
    const ssize_t n = ::getrandom(out.data() + got, out.size() - got, 0);
    // A signal interrupted the call: ask again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return got;
}

}  // namespace pewq
