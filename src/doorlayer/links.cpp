#include "doorlayer/links.h"

namespace pewq {

LinkOpenResult OpenCallerLink(const DoorState& /*state*/) {
  return {nullptr, "not available yet"};
}

}  // namespace pewq
