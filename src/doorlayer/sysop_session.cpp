#include "doorlayer/sysop_session.h"

namespace pewq {

void SysopChat(Door& /*door*/) {}
void SysopShell(Door& /*door*/) {}

}  // namespace pewq
