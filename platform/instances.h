#pragma once
// Running instances of this program for the same user: finding their windows.
// Messages to another instance's window go through PostMessage/SendMessage.
#include <string>

#include "platform/types.h"

namespace platform {

// A top-level window with this class and title, in this process first, then in
// the user's other running instances. 0 when there is none.
Hwnd FindWindow(const std::string& className, const std::string& title);

// SendMessage that gives up on a window of another instance after
// `timeoutMs` (result 0), for callers that must not hang on a stuck instance,
// such as the start modes. A window of this process is sent to directly.
LResult SendMessageTimeout(Hwnd hwnd, uint32_t msg, WParam w, LParam l, uint32_t timeoutMs);
// SendCopyData with the same limit.
LResult SendCopyDataTimeout(Hwnd hwnd, WParam w, uint64_t tag, const void* data, uint32_t size,
                            uint32_t timeoutMs);

}  // namespace platform
