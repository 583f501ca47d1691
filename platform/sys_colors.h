#pragma once
// System colours as 0x00BBGGRR values, the form the toolkit's records store
// them in. Both backends use the classic light scheme: the skinned windows
// paint over these, so they only show where no skin image covers.
#include <cstdint>

namespace syscolor {
constexpr int ButtonFace = 15;
constexpr int Window = 5;
constexpr int WindowText = 8;
constexpr int InfoText = 23;
constexpr int InfoBackground = 24;
}  // namespace syscolor

namespace platform {

inline uint32_t GetSysColor(int index) {
  switch (index) {
    case syscolor::ButtonFace: return 0xF0F0F0;
    case syscolor::Window: return 0xFFFFFF;
    case syscolor::WindowText: return 0x000000;
    case syscolor::InfoText: return 0x000000;
    case syscolor::InfoBackground: return 0xE1FFFF;
    default: return 0;
  }
}

}  // namespace platform
