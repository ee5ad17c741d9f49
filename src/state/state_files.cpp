/*
 * Builds the failed outcomes that loads and saves return and words them for people; lockBusy and
 * refused keep their false defaults here, so a caller that needs one sets it on the result.
 */
#include "state/state_files.h"

#include <cstring>
#include <utility>

namespace pewq {

StateStatus StateStatus::Failure(std::string file, std::string message, int errorNumber) {
  StateStatus status;
  status.ok = false;
  status.file = std::move(file);
  status.message = std::move(message);
  status.errorNumber = errorNumber;
  return status;
}

StateStatus StateStatus::OsFailure(std::string file, const std::string& what, int errorNumber) {
  return Failure(std::move(file), what + ": " + std::strerror(errorNumber), errorNumber);
}

std::string StateStatus::Describe() const {
  if (ok) return "ok";
  return file + " " + message;
}

}  // namespace pewq
