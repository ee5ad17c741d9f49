// The sysop's interactive hot keys: chat with the caller and the drop to a
// shell. Run from the key wait on the local keyboard only.
#pragma once

namespace pewq {

class Door;

void SysopChat(Door& door);
void SysopShell(Door& door);

}  // namespace pewq
