/*
 * Translates GDK key symbols to the virtual-key codes that key messages carry, and builds those
 * messages' lParam from an X hardware keycode. VirtualKeyFromKeyval tries the contiguous keyval
 * ranges first, then the named table, then the shifted digit symbols, and returns 0 when none of
 * them match. KeyMessageParam and IsSystemKey do not depend on it, and nothing here keeps state.
 */
#include "platform/gtk/gtk_keys.h"

#include <gdk/gdkkeysyms.h>

#include "platform/messages.h"

namespace platform::detail::gtkkeys {

namespace {

// One row of a lookup table that maps a GDK keyval to the code VirtualKeyFromKeyval returns;
// several keyvals may share one code.
struct KeyPair {
  uint32_t keyval;
  uint32_t vk;
};

// Keys whose code is not derived from a range below.
constexpr KeyPair kNamed[] = {
    {GDK_KEY_BackSpace, vk::Back},      {GDK_KEY_Tab, vk::Tab},
    {GDK_KEY_ISO_Left_Tab, vk::Tab},    {GDK_KEY_Return, vk::Return},
    {GDK_KEY_KP_Enter, vk::Return},     {GDK_KEY_Shift_L, vk::Shift},
    {GDK_KEY_Shift_R, vk::Shift},       {GDK_KEY_Control_L, vk::Control},
    {GDK_KEY_Control_R, vk::Control},   {GDK_KEY_Alt_L, vk::Menu},
    {GDK_KEY_Alt_R, vk::Menu},          {GDK_KEY_Meta_L, vk::Menu},
    {GDK_KEY_Meta_R, vk::Menu},         {GDK_KEY_Pause, 0x13},
    {GDK_KEY_Caps_Lock, 0x14},          {GDK_KEY_Escape, vk::Escape},
    {GDK_KEY_space, vk::Space},         {GDK_KEY_KP_Space, vk::Space},
    {GDK_KEY_Page_Up, 0x21},            {GDK_KEY_KP_Page_Up, 0x21},
    {GDK_KEY_Page_Down, 0x22},          {GDK_KEY_KP_Page_Down, 0x22},
    {GDK_KEY_End, 0x23},                {GDK_KEY_KP_End, 0x23},
    {GDK_KEY_Home, 0x24},               {GDK_KEY_KP_Home, 0x24},
    {GDK_KEY_Left, vk::Left},           {GDK_KEY_KP_Left, vk::Left},
    {GDK_KEY_Up, vk::Up},               {GDK_KEY_KP_Up, vk::Up},
    {GDK_KEY_Right, vk::Right},         {GDK_KEY_KP_Right, vk::Right},
    {GDK_KEY_Down, vk::Down},           {GDK_KEY_KP_Down, vk::Down},
    {GDK_KEY_Print, 0x2C},              {GDK_KEY_Insert, 0x2D},
    {GDK_KEY_KP_Insert, 0x2D},          {GDK_KEY_Delete, vk::Delete},
    {GDK_KEY_KP_Delete, vk::Delete},    {GDK_KEY_Super_L, 0x5B},
    {GDK_KEY_Super_R, 0x5C},            {GDK_KEY_Menu, 0x5D},
    {GDK_KEY_KP_Multiply, 0x6A},        {GDK_KEY_KP_Add, 0x6B},
    {GDK_KEY_KP_Subtract, 0x6D},        {GDK_KEY_KP_Decimal, 0x6E},
    {GDK_KEY_KP_Divide, 0x6F},          {GDK_KEY_Num_Lock, 0x90},
    {GDK_KEY_Scroll_Lock, 0x91},        {GDK_KEY_semicolon, 0xBA},
    {GDK_KEY_colon, 0xBA},              {GDK_KEY_equal, 0xBB},
    {GDK_KEY_plus, 0xBB},               {GDK_KEY_comma, 0xBC},
    {GDK_KEY_less, 0xBC},               {GDK_KEY_minus, 0xBD},
    {GDK_KEY_underscore, 0xBD},         {GDK_KEY_period, 0xBE},
    {GDK_KEY_greater, 0xBE},            {GDK_KEY_slash, 0xBF},
    {GDK_KEY_question, 0xBF},           {GDK_KEY_grave, 0xC0},
    {GDK_KEY_asciitilde, 0xC0},         {GDK_KEY_bracketleft, 0xDB},
    {GDK_KEY_braceleft, 0xDB},          {GDK_KEY_backslash, 0xDC},
    {GDK_KEY_bar, 0xDC},                {GDK_KEY_bracketright, 0xDD},
    {GDK_KEY_braceright, 0xDD},         {GDK_KEY_apostrophe, 0xDE},
    {GDK_KEY_quotedbl, 0xDE},
};

// The digit row's shifted symbols belong to the digit keys.
constexpr KeyPair kShiftedDigits[] = {
    {GDK_KEY_parenright, '0'}, {GDK_KEY_exclam, '1'},      {GDK_KEY_at, '2'},
    {GDK_KEY_numbersign, '3'}, {GDK_KEY_dollar, '4'},      {GDK_KEY_percent, '5'},
    {GDK_KEY_asciicircum, '6'}, {GDK_KEY_ampersand, '7'},  {GDK_KEY_asterisk, '8'},
    {GDK_KEY_parenleft, '9'},
};

}  // namespace

// Both tables are searched linearly and the first match wins, so a keyval must appear in a table
// only once to keep its code unambiguous.
uint32_t VirtualKeyFromKeyval(uint32_t keyval) {
  if (keyval >= GDK_KEY_a && keyval <= GDK_KEY_z) return 'A' + (keyval - GDK_KEY_a);
  // Upper- and lower-case letters give the same code, so 'c' and 'C' both give 'A' + 2, which is
  // 'C'.
  if (keyval >= GDK_KEY_A && keyval <= GDK_KEY_Z) return 'A' + (keyval - GDK_KEY_A);
  if (keyval >= GDK_KEY_0 && keyval <= GDK_KEY_9) return '0' + (keyval - GDK_KEY_0);
  // Keypad digits get their own codes, kept apart from the main row: KP_3 gives 0x60 + 3 = 0x63.
  if (keyval >= GDK_KEY_KP_0 && keyval <= GDK_KEY_KP_9) return 0x60 + (keyval - GDK_KEY_KP_0);
  // Relies on GDK_KEY_F1 to GDK_KEY_F24 being contiguous; F3 gives vk::F1 + 2.
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F24) return vk::F1 + (keyval - GDK_KEY_F1);
  for (const auto& k : kNamed)
    if (k.keyval == keyval) return k.vk;
  for (const auto& k : kShiftedDigits)
    if (k.keyval == keyval) return k.vk;
  // 0 means no code; callers must treat it as "unknown", not as a key.
  return 0;
}

// Keycodes below 8 have no evdev code and give scan code 0; the mask keeps only the low byte.
int64_t KeyMessageParam(uint32_t hardwareKeycode, bool repeat, bool release) {
  // X keycodes are evdev codes plus 8, and evdev numbers the main keys as the
  // PC keyboard's scan codes do.
  const uint32_t scan = hardwareKeycode >= 8 ? (hardwareKeycode - 8) & 0xFF : 0;
  // With the repeat count of 1 and keycode 38, the scan code is 30 and the value is 0x001E0001.
  uint64_t value = 1 | (static_cast<uint64_t>(scan) << 16);
  // A release also sets the previous-state bit, because the key was down before it.
  if (repeat || release) value |= 1u << 30;
  if (release) value |= 1u << 31;
  // Only bits 0 to 31 can be set, so the result is never negative; a release of keycode 38 gives
  // 0xC01E0001.
  return static_cast<int64_t>(value);
}

// With Alt held, every key counts as a system key, whatever its code.
bool IsSystemKey(uint32_t virtualKey, bool altDown) { return altDown || virtualKey == vk::F10; }

}  // namespace platform::detail::gtkkeys
