#pragma once
// Cross-process messaging between instances of the same user: a per-user
// runtime directory (mode 0700) with one Unix socket per process. Internal to
// platform/.
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::detail::ipc {

// The per-user runtime directory: $XDG_RUNTIME_DIR/corvane when set and
// usable, else /tmp/corvane-<uid>, else a folder in our per-user cache
// folder. Created with mode 0700; one that exists but belongs to someone else
// or is open to others is passed over. Empty when none is usable.
std::string RuntimeDir();

// Claims a slot (1..32767) by binding the socket "<dir>/<slot>.sock" and starts
// the listener thread. Stale sockets (no process answers) are reclaimed.
// Returns the slot, or 0 when the process cannot register.
int32_t Start();
void Stop();

// Asks every other registered instance for a top-level window with this class
// and title. 0 when none answers with one. Never hangs on a dead or stuck peer
// (stale entries are skipped and removed; each peer gets a short time-out).
Hwnd FindRemoteWindow(const std::string& className, const std::string& title);

// Sends a message to a window of another instance and waits for its result.
// 0 when the owning instance is gone or refuses. copyData: (tag, bytes) for
// wm::CopyData.
// `timeoutMs` < 0: no time limit.
LResult SendRemote(Hwnd hwnd, uint32_t msg, WParam w, LParam l,
                   const std::optional<std::pair<uint64_t, std::vector<uint8_t>>>& copyData,
                   int timeoutMs = -1);
bool PostRemote(Hwnd hwnd, uint32_t msg, WParam w, LParam l);

// Termination (SIGTERM, SIGINT, SIGHUP): once it is requested, every wait on
// another instance gives up and new ones end at once. Safe to call from a
// signal handler.
void NoteTerminationRequested();
bool TerminationRequested();
// Forgets a request, for tests that make one.
void ResetTerminationForTests();

// The decision on a connecting peer: only the same user may talk to us.
bool PeerAllowed(uid_t peerUid, uid_t ownUid);

}  // namespace platform::detail::ipc
