#pragma once
// Running instances of this program for the same user: finding their windows.
// Messages to another instance's window go through PostMessage/SendMessage.
#include <string>

#include "platform/types.h"

namespace platform {

// A top-level window with this class and title, in this process first, then in
// the user's other running instances. 0 when there is none.
Hwnd FindWindow(const std::string& className, const std::string& title);

}  // namespace platform
