#pragma once
// The hand-off of a game from one instance's login window to another
// instance's game window, both sides in one place: the message and its tag,
// the payload, the time the sender waits and the answer the receiver gives.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/browser.h"
#include "platform/messages.h"
#include "platform/types.h"

constexpr uint32_t kHandOffMessage = 2050;
// How long the sender waits for the answer; a receiver that does not answer
// by then (hung, stopped) counts as one that refused, and the sender opens the
// game itself.
constexpr uint32_t kHandOffTimeoutMs = 3000;

// What a hand-off carries, by item name.
struct HandOffItems {
  std::string LockCaption;
  std::string DestUrl;
  // The sender's cookies, which the game's tab starts its own session from;
  // none from a sender that does not hand them on (the tab then plays in the
  // receiver's shared session).
  std::optional<platform::BrowserSession> Session;
};
constexpr const char* kHandOffSessionKey = "Session";

// "LockCaption=<caption>|DestUrl=<url>" as UTF-16 (native byte order) with
// its terminating zero; with a session, "|Session=<its cookies>" follows
// (BrowserSession::Encode), which a receiver that does not know the item
// passes over. A session too large for the message is left out.
std::vector<uint8_t> HandOffPayload(const HandOffItems& items);
inline std::vector<uint8_t> HandOffPayload(const std::string& caption, const std::string& url) {
  return HandOffPayload(HandOffItems{caption, url, std::nullopt});
}
// The items of a received payload: its text up to the first zero, never past
// the data's end; item names in any case.
HandOffItems ParseHandOff(const platform::CopyDataStruct& data);

// The tag a hand-off to `target` carries, and whether a received message is a
// hand-off for the window `self`.
uint64_t HandOffTag(platform::Hwnd target);
bool IsHandOffFor(platform::Hwnd self, platform::WParam w, const platform::CopyDataStruct* data);

// The receiver's answer: 1 only when the game's tab opened.
constexpr platform::LResult HandOffAnswer(bool tabOpened) { return tabOpened ? 1 : 0; }

// Sends the items to `target` and waits at most kHandOffTimeoutMs; true when
// the receiver took the game.
bool SendHandOff(platform::Hwnd target, const HandOffItems& items);
