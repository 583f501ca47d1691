#pragma once
// The game mute: the mute switch of one line of the system's sound mixer.
// Stateless: every call opens the mixer, reads or writes once and closes it.
#include <cstdint>
#include <string>

#include "platform/mixer.h"

namespace app {

// 0 speakers, 1 microphone, 2 wave output (what the game uses), 3 synthesizer.
using LineKind = uint8_t;
constexpr LineKind kLineSpeakers = 0;
constexpr LineKind kLineMicrophone = 1;
constexpr LineKind kLineWaveOut = 2;
constexpr LineKind kLineSynthesizer = 3;

// True when the line is muted; false when it is not, or cannot be reached.
bool GetLineMute(LineKind kind);
// Switches the line's mute on or off. -1 without a sound card, the open error
// when the mixer cannot be opened, else the result of closing it (0).
int SetLineMute(LineKind kind, bool mute);

// The same on a given mixer.
bool GetLineMute(platform::mixer::MixerSystem& mixer, LineKind kind);
int SetLineMute(platform::mixer::MixerSystem& mixer, LineKind kind, bool mute);

// The mixer element that stands for a line kind on this device; empty when the
// device has none (or the kind is unknown).
std::string ElementForLine(platform::mixer::MixerDevice& device, LineKind kind);

}  // namespace app
