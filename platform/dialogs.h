#pragma once
// Message boxes. Callable from any thread: a worker thread blocks while the
// user-interface thread shows the box, and the program's windows stay usable.
#include <cstdint>
#include <functional>
#include <string>

#include "platform/types.h"

namespace mb {
// Buttons.
constexpr uint32_t Ok = 0x00;
constexpr uint32_t OkCancel = 0x01;
constexpr uint32_t YesNoCancel = 0x03;
constexpr uint32_t YesNo = 0x04;
// Icons.
constexpr uint32_t IconError = 0x10;
constexpr uint32_t IconQuestion = 0x20;
constexpr uint32_t IconWarning = 0x30;
constexpr uint32_t IconInformation = 0x40;
constexpr uint32_t ButtonMask = 0x0F;
constexpr uint32_t IconMask = 0xF0;
}  // namespace mb

// Results.
namespace idresult {
constexpr int Ok = 1;
constexpr int Cancel = 2;
constexpr int Yes = 6;
constexpr int No = 7;
}  // namespace idresult

namespace platform {

// Shows a modal message box and returns the button chosen (idresult).
int MessageBox(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags);

// Shows the same box without waiting for it: `answered` gets the button
// chosen later, from the message loop, as one more message (never from inside
// this call). The caller's world may have changed by then, so it looks again
// at what the question was about. User-interface thread only.
void MessageBoxAsync(Hwnd owner, const std::string& text, const std::string& caption, uint32_t flags,
                     std::function<void(int)> answered);

}  // namespace platform
