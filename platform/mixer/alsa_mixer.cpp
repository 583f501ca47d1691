// The mixer on ALSA's simple mixer interface of the "default" device.
#include <alsa/asoundlib.h>

#include "platform/mixer.h"

namespace platform::mixer {

namespace {

// Owns one opened ALSA mixer handle. After Close, mixer_ is null, so Find returns null and
// HasElement, ReadMute and WriteMute report absence.
class AlsaMixerDevice final : public MixerDevice {
 public:
  explicit AlsaMixerDevice(snd_mixer_t* mixer) : mixer_(mixer) {}
  // Closes the handle unless Close already ran; a second Close just returns 0.
  ~AlsaMixerDevice() override { Close(); }

  bool HasElement(const std::string& name) override { return Find(name) != nullptr; }

  std::optional<bool> ReadMute(const std::string& name) override {
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return std::nullopt;
    int on = 0;
    int rc;
    // The playback switch is preferred, so an element with both kinds reports its playback switch.
    // Only the front-left channel is read; on = 0 means switched off, which reads as muted.
    if (snd_mixer_selem_has_playback_switch(elem)) {
      rc = snd_mixer_selem_get_playback_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
    } else if (snd_mixer_selem_has_capture_switch(elem)) {
      rc = snd_mixer_selem_get_capture_switch(elem, SND_MIXER_SCHN_FRONT_LEFT, &on);
    } else {
      return std::nullopt;
    }
    if (rc < 0) return std::nullopt;
    return on == 0;
  }

  bool WriteMute(const std::string& name, bool mute) override {
    snd_mixer_elem_t* elem = Find(name);
    if (elem == nullptr) return false;
    // The switch is the inverse of mute: muting writes 0 to every channel.
    const int on = mute ? 0 : 1;
    if (snd_mixer_selem_has_playback_switch(elem)) {
      return snd_mixer_selem_set_playback_switch_all(elem, on) >= 0;
    }
    if (snd_mixer_selem_has_capture_switch(elem)) {
      return snd_mixer_selem_set_capture_switch_all(elem, on) >= 0;
    }
    return false;
  }

  int Close() override {
    if (mixer_ == nullptr) return 0;
    const int rc = snd_mixer_close(mixer_);
    mixer_ = nullptr;
    return rc;
  }

 private:
  // Looks elements up by name at index 0 only.
  snd_mixer_elem_t* Find(const std::string& name) {
    if (mixer_ == nullptr) return nullptr;
    snd_mixer_selem_id_t* id = nullptr;
    snd_mixer_selem_id_alloca(&id);
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    return snd_mixer_find_selem(mixer_, id);
  }

  snd_mixer_t* mixer_;
};

class AlsaMixerSystem final : public MixerSystem {
 public:
  int DeviceCount() override {
    int count = 0;
    int card = -1;
    while (snd_card_next(&card) == 0 && card >= 0) ++count;
    return count;
  }

  std::unique_ptr<MixerDevice> Open(int& error) override {
    snd_mixer_t* mixer = nullptr;
    error = snd_mixer_open(&mixer, 0);
    if (error < 0) return nullptr;
    // Each step stores its result in error; at the first negative one the handle is closed and the
    // caller gets null with that code.
    if ((error = snd_mixer_attach(mixer, "default")) < 0 ||
        (error = snd_mixer_selem_register(mixer, nullptr, nullptr)) < 0 ||
        (error = snd_mixer_load(mixer)) < 0) {
      snd_mixer_close(mixer);
      return nullptr;
    }
    // A step may succeed with a positive value, so success is reported as exactly 0.
    error = 0;
    return std::make_unique<AlsaMixerDevice>(mixer);
  }
};

}  // namespace

// One system object, made on the first call and shared by every caller.
MixerSystem& SystemMixer() {
  static AlsaMixerSystem system;
  return system;
}

}  // namespace platform::mixer
