#pragma once
// Whether the client's own web pages are muted (the game's sound). The state
// is one small per-user file, so it outlives the process and every running
// instance shares it: the GTK backend watches the file and each instance's
// pages follow a change made by any of them. Other programs' sound is never
// touched. User-interface thread only.
#include <functional>
#include <string>

namespace platform::pagemute {

// $XDG_STATE_HOME/corvane/game-muted, else $HOME/.local/state/corvane/game-muted;
// empty when neither variable names an absolute folder.
std::string StateFile();

// What the file says: true when it holds "1". False when it is missing or
// unreadable.
bool ReadMuted();

// Writes the state (atomically: a temporary file renamed over the old one)
// and applies it to this process's pages at once; the other instances follow
// through their watch. 0 on success, else a negative errno (nothing changes).
int WriteMuted(bool muted);

// What this process's pages have now (read from the file on first use).
bool Applied();

// Reads the file again and applies it when it differs: what the watch calls
// when another instance changed the state (tests call it directly).
void Follow();

}  // namespace platform::pagemute

namespace platform::detail {

// The browser engines hear the applied state through this; called with the
// new state whenever it changes.
void AddPageMuteListener(std::function<void(bool muted)> listener);

// GTK backend (gtk_page_mute.cpp): watch `path` and call Follow on changes.
void WatchPageMuteFile(const std::string& path);

}  // namespace platform::detail
