#include "doorlayer/dropfiles.h"

namespace pewq {

DropFileOutcome ReadBbsDropFile(DoorState& /*state*/,
                                const std::function<void(std::string_view)>& /*localNotice*/) {
  return {};
}

}  // namespace pewq
