#pragma once
// Message numbers, key flags and virtual-key codes. The numbers are the ones the
// client's windows and other instances exchange, so they are fixed values.
#include <cstdint>

#include "platform/types.h"

namespace wm {
constexpr uint32_t Null = 0x0000;
constexpr uint32_t Create = 0x0001;
constexpr uint32_t Destroy = 0x0002;
constexpr uint32_t Move = 0x0003;            // lParam: client origin x (low 16), y (high 16)
constexpr uint32_t Size = 0x0005;            // wParam: SizeKind; lParam: width (low 16), height (high 16)
constexpr uint32_t Activate = 0x0006;        // wParam: 0 inactive, 1 active
constexpr uint32_t SetFocus = 0x0007;
constexpr uint32_t KillFocus = 0x0008;
constexpr uint32_t Paint = 0x000F;
constexpr uint32_t Close = 0x0010;
constexpr uint32_t QueryEndSession = 0x0011;
constexpr uint32_t Quit = 0x0012;
constexpr uint32_t ShowWindow = 0x0018;      // wParam: 1 shown, 0 hidden
constexpr uint32_t WindowPosChanging = 0x0046;  // lParam: WindowPos*, may be changed by the handler
constexpr uint32_t WindowPosChanged = 0x0047;   // lParam: const WindowPos*
constexpr uint32_t CopyData = 0x004A;        // lParam: const CopyDataStruct*
constexpr uint32_t NcHitTest = 0x0084;       // lParam: screen point; result a HitTest value
constexpr uint32_t KeyDown = 0x0100;         // wParam: virtual key
constexpr uint32_t KeyUp = 0x0101;
constexpr uint32_t Char = 0x0102;            // wParam: Unicode code point
constexpr uint32_t SysKeyDown = 0x0104;
constexpr uint32_t SysKeyUp = 0x0105;
constexpr uint32_t Command = 0x0111;
constexpr uint32_t SysCommand = 0x0112;      // wParam: SysCommand value
constexpr uint32_t Timer = 0x0113;           // wParam: timer id
constexpr uint32_t MouseFirst = 0x0200;
constexpr uint32_t MouseMove = 0x0200;
constexpr uint32_t LButtonDown = 0x0201;
constexpr uint32_t LButtonUp = 0x0202;
constexpr uint32_t LButtonDblClk = 0x0203;
constexpr uint32_t RButtonDown = 0x0204;
constexpr uint32_t RButtonUp = 0x0205;
constexpr uint32_t RButtonDblClk = 0x0206;
constexpr uint32_t MButtonDown = 0x0207;
constexpr uint32_t MButtonUp = 0x0208;
constexpr uint32_t MButtonDblClk = 0x0209;
constexpr uint32_t MouseLast = 0x0209;
constexpr uint32_t MouseWheel = 0x020A;      // wParam high 16: signed delta
constexpr uint32_t MouseLeave = 0x02A3;      // asked for with TrackMouseLeave (pointer.h)
constexpr uint32_t User = 0x0400;
constexpr uint32_t App = 0x8000;
}  // namespace wm

// wParam of wm::Size.
enum class SizeKind : uint32_t { Restored = 0, Minimized = 1, Maximized = 2 };

// wParam of wm::SysCommand (low 4 bits are ignored, as the caller may add them).
namespace syscmd {
constexpr uint32_t Size = 0xF000;
constexpr uint32_t Move = 0xF010;
constexpr uint32_t Minimize = 0xF020;
constexpr uint32_t Maximize = 0xF030;
constexpr uint32_t Close = 0xF060;
constexpr uint32_t Restore = 0xF120;
constexpr uint32_t DragMove = 0xF012;  // Move | HTCAPTION: move the window by dragging
}  // namespace syscmd

// Results of wm::NcHitTest.
namespace hittest {
constexpr int32_t Nowhere = 0;
constexpr int32_t Client = 1;
constexpr int32_t Caption = 2;
constexpr int32_t Left = 10;
constexpr int32_t Right = 11;
constexpr int32_t Top = 12;
constexpr int32_t TopLeft = 13;
constexpr int32_t TopRight = 14;
constexpr int32_t Bottom = 15;
constexpr int32_t BottomLeft = 16;
constexpr int32_t BottomRight = 17;
}  // namespace hittest

// Key flags carried in wParam of mouse messages.
namespace mk {
constexpr uint32_t LButton = 0x0001;
constexpr uint32_t RButton = 0x0002;
constexpr uint32_t Shift = 0x0004;
constexpr uint32_t Control = 0x0008;
constexpr uint32_t MButton = 0x0010;
}  // namespace mk

// Virtual-key codes used by the client.
namespace vk {
constexpr uint32_t Back = 0x08;
constexpr uint32_t Tab = 0x09;
constexpr uint32_t Return = 0x0D;
constexpr uint32_t Shift = 0x10;
constexpr uint32_t Control = 0x11;
constexpr uint32_t Menu = 0x12;  // Alt
constexpr uint32_t Escape = 0x1B;
constexpr uint32_t Space = 0x20;
constexpr uint32_t Left = 0x25;
constexpr uint32_t Up = 0x26;
constexpr uint32_t Right = 0x27;
constexpr uint32_t Down = 0x28;
constexpr uint32_t Delete = 0x2E;
constexpr uint32_t F1 = 0x70;
constexpr uint32_t F4 = 0x73;
constexpr uint32_t F5 = 0x74;
constexpr uint32_t F10 = 0x79;
constexpr uint32_t F11 = 0x7A;
constexpr uint32_t F12 = 0x7B;
}  // namespace vk

namespace platform {

// The payload of wm::CopyData; valid only while the message is handled.
struct CopyDataStruct {
  uint64_t dwData = 0;   // the sender's tag
  uint32_t cbData = 0;   // size of lpData in bytes
  const void* lpData = nullptr;
};

// What wm::WindowPosChanging/Changed carry: the window's bounds in screen
// coordinates (or parent-client coordinates for child windows).
struct WindowPos {
  Hwnd hwnd = 0;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
};

inline int16_t LoWordSigned(LParam v) { return static_cast<int16_t>(v & 0xFFFF); }
inline int16_t HiWordSigned(LParam v) { return static_cast<int16_t>((v >> 16) & 0xFFFF); }
inline LParam MakePointParam(int32_t x, int32_t y) {
  return static_cast<LParam>((static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16) |
                             static_cast<uint16_t>(x));
}

}  // namespace platform
