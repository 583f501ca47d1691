#pragma once
// The game mute. Line 2, the game's sound, is the sound of the client's own
// web pages: muting it silences every page of every running instance and no
// other program (the state is a per-user file, platform/page_mute.h). The
// speakers and the microphone are lines of the system's sound mixer; those
// calls open the mixer, read or write once and close it.
#include <cstdint>
#include <string>

#include "platform/mixer.h"

namespace app {

// 0 speakers, 1 microphone, 2 the game's own sound, 3 synthesizer (no line
// here).
using LineKind = uint8_t;
constexpr LineKind kLineSpeakers = 0;
constexpr LineKind kLineMicrophone = 1;
constexpr LineKind kLineWaveOut = 2;
constexpr LineKind kLineSynthesizer = 3;

// True when the line is muted; false when it is not, or cannot be reached.
bool GetLineMute(LineKind kind);
// Switches the line's mute on or off. Line 2: 0, or a negative errno when
// the state file cannot be written. Mixer lines: -1 without a sound card, the
// open error when the mixer cannot be opened, else the result of closing it
// (0).
int SetLineMute(LineKind kind, bool mute);

// The same on a given mixer (line 2 never uses it).
bool GetLineMute(platform::mixer::MixerSystem& mixer, LineKind kind);
int SetLineMute(platform::mixer::MixerSystem& mixer, LineKind kind, bool mute);

// The mixer element that stands for a line kind on this device; empty when the
// device has none (or the kind is unknown).
std::string ElementForLine(platform::mixer::MixerDevice& device, LineKind kind);

}  // namespace app
