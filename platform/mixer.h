#pragma once
// The system's sound mixer (the default sound card's simple mixer): element
// look-up and the mute switch. Each Open is one short session; nothing is
// kept between sessions.
#include <memory>
#include <optional>
#include <string>

namespace platform::mixer {

// One opened mixer. The mute switch of an element is its playback switch
// (capture switch for an element that only captures), inverted: switch off
// means muted.
class MixerDevice {
 public:
  virtual ~MixerDevice() = default;
  virtual bool HasElement(const std::string& name) = 0;
  // The element's mute state; nullopt when it has no switch or the read fails.
  virtual std::optional<bool> ReadMute(const std::string& name) = 0;
  // Sets the switch of every channel; false when the element has no switch.
  virtual bool WriteMute(const std::string& name, bool mute) = 0;
  // Ends the session: 0 when closing succeeded, else a negative error code.
  virtual int Close() = 0;
};

class MixerSystem {
 public:
  virtual ~MixerSystem() = default;
  // The number of sound cards.
  virtual int DeviceCount() = 0;
  // Opens the default card's mixer; nullptr and a negative `error` on failure.
  virtual std::unique_ptr<MixerDevice> Open(int& error) = 0;
};

// The real mixer (ALSA).
MixerSystem& SystemMixer();

}  // namespace platform::mixer
