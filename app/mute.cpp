#include "app/mute.h"

#include <initializer_list>

#include "platform/page_mute.h"

namespace app {

using platform::mixer::MixerDevice;
using platform::mixer::MixerSystem;

std::string ElementForLine(MixerDevice& device, LineKind kind) {
  // Returns the first name in the list that the device has, so a device with both Capture and Mic
  // uses Capture.
  auto firstPresent = [&](std::initializer_list<const char*> names) -> std::string {
    for (const char* name : names) {
      if (device.HasElement(name)) return name;
    }
    return {};
  };
  switch (kind) {
    case kLineSpeakers: return firstPresent({"Master"});
    case kLineMicrophone: return firstPresent({"Capture", "Mic"});
    // The game's sound is the pages' own (page_mute.h), and there is no
    // synthesizer line to speak of.
    default: return {};
  }
}

bool GetLineMute(MixerSystem& mixer, LineKind kind) {
  if (kind == kLineWaveOut) return platform::pagemute::ReadMuted();
  if (mixer.DeviceCount() == 0) return false;
  int error = 0;
  std::unique_ptr<MixerDevice> device = mixer.Open(error);
  if (!device) return false;
  const std::string element = ElementForLine(*device, kind);
  // No element, or a read that yields no value, counts as not muted.
  const bool muted = !element.empty() && device->ReadMute(element).value_or(false);
  device->Close();
  return muted;
}

int SetLineMute(MixerSystem& mixer, LineKind kind, bool mute) {
  if (kind == kLineWaveOut) return platform::pagemute::WriteMuted(mute);
  const int count = mixer.DeviceCount();
  // Here count is 0, so the result is -1.
  if (count == 0) return count - 1;
  int error = 0;
  std::unique_ptr<MixerDevice> device = mixer.Open(error);
  if (!device) return error;
  const std::string element = ElementForLine(*device, kind);
  // Like the read, a missing line or switch simply changes nothing.
  if (!element.empty()) device->WriteMute(element, mute);
  return device->Close();
}

bool GetLineMute(LineKind kind) { return GetLineMute(platform::mixer::SystemMixer(), kind); }

int SetLineMute(LineKind kind, bool mute) {
  return SetLineMute(platform::mixer::SystemMixer(), kind, mute);
}

}  // namespace app
