// The GTK backend's key translation: key symbols to virtual-key codes, the
// key message's lParam, and which presses are system keys.
#include <gtest/gtest.h>

#include "platform/gtk/gtk_keys.h"
#include "platform/messages.h"

namespace keys = platform::detail::gtkkeys;

namespace {
// X key symbols (the values GDK's GDK_KEY_* names have).
constexpr uint32_t GDK_KEY_a = 0x061, GDK_KEY_Z = 0x05a, GDK_KEY_0 = 0x030, GDK_KEY_parenleft = 0x028,
                   GDK_KEY_KP_7 = 0xffb7, GDK_KEY_F1 = 0xffbe, GDK_KEY_F5 = 0xffc2, GDK_KEY_F10 = 0xffc7,
                   GDK_KEY_F11 = 0xffc8, GDK_KEY_F12 = 0xffc9, GDK_KEY_BackSpace = 0xff08, GDK_KEY_Tab = 0xff09,
                   GDK_KEY_ISO_Left_Tab = 0xfe20, GDK_KEY_Return = 0xff0d, GDK_KEY_KP_Enter = 0xff8d,
                   GDK_KEY_Left = 0xff51, GDK_KEY_Right = 0xff53, GDK_KEY_KP_Up = 0xff97, GDK_KEY_Delete = 0xffff,
                   GDK_KEY_Escape = 0xff1b, GDK_KEY_space = 0x020, GDK_KEY_Shift_R = 0xffe2,
                   GDK_KEY_Control_L = 0xffe3, GDK_KEY_Alt_L = 0xffe9, GDK_KEY_comma = 0x02c,
                   GDK_KEY_dead_acute = 0xfe51;
}  // namespace

// Each case pairs an X key symbol with the virtual-key code expected. A lowercase letter gives its
// uppercase code, and parenleft gives the digit key '9'. ISO_Left_Tab, KP_Enter and KP_Up fold
// into Tab, Return and Up, but KP_7 keeps its own keypad code, 0x67.
TEST(GtkKeys, KeySymbolsMapToVirtualKeys) {
  struct Case {
    uint32_t keyval;
    // 0 means no virtual key, as for the dead accent and for a Unicode key symbol (0x1000000 plus
    // a code point).
    uint32_t vk;
  } cases[] = {
      {GDK_KEY_a, 'A'},           {GDK_KEY_Z, 'Z'},          {GDK_KEY_0, '0'},
      {GDK_KEY_parenleft, '9'},   {GDK_KEY_KP_7, 0x67},      {GDK_KEY_F1, vk::F1},
      {GDK_KEY_F5, vk::F5},       {GDK_KEY_F10, vk::F10},    {GDK_KEY_F11, vk::F11},
      {GDK_KEY_F12, vk::F12},     {GDK_KEY_BackSpace, vk::Back}, {GDK_KEY_Tab, vk::Tab},
      {GDK_KEY_ISO_Left_Tab, vk::Tab}, {GDK_KEY_Return, vk::Return}, {GDK_KEY_KP_Enter, vk::Return},
      {GDK_KEY_Left, vk::Left},   {GDK_KEY_Right, vk::Right}, {GDK_KEY_KP_Up, vk::Up},
      {GDK_KEY_Delete, vk::Delete}, {GDK_KEY_Escape, vk::Escape}, {GDK_KEY_space, vk::Space},
      {GDK_KEY_Shift_R, vk::Shift}, {GDK_KEY_Control_L, vk::Control}, {GDK_KEY_Alt_L, vk::Menu},
      {GDK_KEY_comma, 0xBC},      {GDK_KEY_dead_acute, 0},   {0x1000000 + 0x4E2D, 0},
  };
  // Streaming the key symbol in hex names the failing case in the message.
  for (const auto& c : cases) EXPECT_EQ(keys::VirtualKeyFromKeyval(c.keyval), c.vk) << std::hex << c.keyval;
}

// The lParam has the Windows key-message layout: repeat count 1 in the low 16 bits and the scan
// code in bits 16 to 23. Bit 30 is set for an autorepeat, and bits 30 and 31 are both set for a
// release.
TEST(GtkKeys, MessageParamCarriesScanCodeRepeatAndRelease) {
  // X keycode 71 is evdev 63, the PC scan code of F5.
  EXPECT_EQ(keys::KeyMessageParam(71, false, false), (0x3F << 16) | 1);
  EXPECT_EQ(keys::KeyMessageParam(71, true, false), (1 << 30) | (0x3F << 16) | 1);
  // Worked: 0xC0000000 | 0x3F0000 | 1 = 0xC03F0001, held as a positive 64-bit value.
  EXPECT_EQ(keys::KeyMessageParam(71, false, true), static_cast<int64_t>(0xC0000000u | (0x3F << 16) | 1));
  // Keycode 0 adds no scan code, leaving only the repeat count.
  EXPECT_EQ(keys::KeyMessageParam(0, false, false), 1);
}

// The second argument says Alt is held: F10 alone counts, any key with Alt counts, and other
// function keys alone do not.
TEST(GtkKeys, AltAndF10AreSystemKeys) {
  EXPECT_TRUE(keys::IsSystemKey(vk::F10, false));
  EXPECT_TRUE(keys::IsSystemKey('A', true));
  EXPECT_FALSE(keys::IsSystemKey(vk::F5, false));
  EXPECT_FALSE(keys::IsSystemKey(vk::F11, false));
}
