#pragma once
// Memory the process has freed but still holds.

namespace platform {

// Hands the heap's free pages back to the system. The C library keeps what
// the program frees for its next allocations, so after a big change (a game
// opened, the launcher's windows and page put away) the freed megabytes stay
// counted against the process until this is called. Costs a walk over the
// heap: for a quiet moment, not for a loop.
void ReturnFreedMemory();

}  // namespace platform
