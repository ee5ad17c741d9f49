/*
 * Builds a Door on a clock, a local screen and an optional line, and wraps the line of a UTF-8
 * caller when it is set.
 */
#include "door/door.h"

#include "door/links.h"

namespace pewq {

// A code page 437 single-line box around one line of 31 columns.
std::string LocalBox(std::string_view inner) {
  const std::string bar(31, '\xC4');
  return "\xDA" + bar + "\xBF\r\n\xB3" + std::string(inner) + "\xB3\r\n\xC0" + bar + "\xD9\r\n";
}

Door::Door(Clock& clock, LocalScreen& local, std::unique_ptr<CallerLink> link)
    : clock_(clock),
      local_(local),
      link_(std::move(link)),
      output_(*this),
      input_(*this),
      files_(*this),
      supervisor_(*this) {
  console_.startTime = clock_.Now();
  console_.startTime.hundredths = 0;
}

Door::~Door() = default;

void Door::SetLink(std::unique_ptr<CallerLink> link) {
  // The flag is read at this moment: a line stored before utf8Caller turns true stays unwrapped.
  if (link && caller_.utf8Caller) link = std::make_unique<CharsetLink>(std::move(link), true);
  link_ = std::move(link);
}

}  // namespace pewq
