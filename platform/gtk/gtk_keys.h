#pragma once
// Translation of X key symbols to the virtual-key codes our key messages
// carry. Internal to the GTK backend; kept free of GDK types so tests can
// check the table without a display.
#include <cstdint>

namespace platform::detail::gtkkeys {

// The virtual-key code of a key symbol (GDK keyval); 0 when we have none.
uint32_t VirtualKeyFromKeyval(uint32_t keyval);

// The lParam of a key message: repeat count 1, the scan code, the
// previous-state bit (auto-repeat) and the transition bit (release).
int64_t KeyMessageParam(uint32_t hardwareKeycode, bool repeat, bool release);

// Whether a key press is a "system" key: with Alt held, and F10 on its own.
bool IsSystemKey(uint32_t virtualKey, bool altDown);

}  // namespace platform::detail::gtkkeys
