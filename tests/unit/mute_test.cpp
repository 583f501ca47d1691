// The mixer lines of the game mute on a stand-in mixer, and the real mixer on
// a machine without a sound card. (The game's own line: page_mute_test.cpp.)
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>

#include "app/mute.h"

using namespace app;
using platform::mixer::MixerDevice;
using platform::mixer::MixerSystem;

namespace {

// When hasSwitch is false, ReadMute returns no value and WriteMute refuses to write.
struct FakeElement {
  bool hasSwitch = true;
  bool muted = false;
};

// A card whose elements a test lays out; it counts sessions and writes.
class FakeMixer : public MixerSystem {
 public:
  // DeviceCount returns this value; 0 means there is no card.
  int cards = 1;
  int openError = 0;    // non-zero: opening fails with this code
  // Every device's Close returns this value.
  int closeResult = 0;
  std::map<std::string, FakeElement> elements;
  // These counters accumulate across every session, so tests can check that opens equal closes.
  int opens = 0;
  int closes = 0;
  int writes = 0;
  // Updated only by successful writes; it stays empty if nothing was written.
  std::string lastWritten;

  int DeviceCount() override { return cards; }
  std::unique_ptr<MixerDevice> Open(int& error) override;
};

// A device holds a reference to its mixer and reads and writes that mixer's element map directly.
// Changes therefore persist across sessions, and the mixer must outlive each device.
class FakeDevice : public MixerDevice {
 public:
  explicit FakeDevice(FakeMixer& mixer) : mixer_(mixer) {}
  bool HasElement(const std::string& name) override { return mixer_.elements.count(name) > 0; }
  std::optional<bool> ReadMute(const std::string& name) override {
    const auto it = mixer_.elements.find(name);
    if (it == mixer_.elements.end() || !it->second.hasSwitch) return std::nullopt;
    return it->second.muted;
  }
  bool WriteMute(const std::string& name, bool mute) override {
    const auto it = mixer_.elements.find(name);
    if (it == mixer_.elements.end() || !it->second.hasSwitch) return false;
    ++mixer_.writes;
    mixer_.lastWritten = name;
    it->second.muted = mute;
    return true;
  }
  int Close() override {
    ++mixer_.closes;
    return mixer_.closeResult;
  }

 private:
  FakeMixer& mixer_;
};

std::unique_ptr<MixerDevice> FakeMixer::Open(int& error) {
  // Every attempt is counted, including failed ones. On failure the error code is reported through
  // `error` and no device is returned.
  ++opens;
  error = openError;
  if (openError != 0) return nullptr;
  return std::make_unique<FakeDevice>(*this);
}

FakeMixer CardWith(std::initializer_list<const char*> names) {
  FakeMixer mixer;
  // Every named element starts with a switch and unmuted.
  for (const char* name : names) mixer.elements[name] = FakeElement{};
  return mixer;
}

TEST(MuteTest, LineKindsPickTheirElement) {
  const struct {
    std::initializer_list<const char*> card;
    LineKind kind;
    const char* element;
  } cases[] = {
      {{"Master", "PCM", "Capture", "Mic", "Synth"}, kLineSpeakers, "Master"},
      {{"Master", "PCM", "Capture", "Mic", "Synth"}, kLineMicrophone, "Capture"},
      {{"Master", "PCM", "Capture", "Mic", "Synth"}, kLineSynthesizer, ""},  // no such line
      {{"Master", "Mic"}, kLineMicrophone, "Mic"},
      {{"PCM"}, kLineSpeakers, ""},
      {{"Master", "PCM", "Capture", "Mic", "Synth"}, 4, ""},
      {{"Master", "PCM", "Capture", "Mic", "Synth"}, 255, ""},
  };
  // An expected element of "" means the card has no element for that kind; kinds 4 and 255 get
  // none here.
  for (const auto& c : cases) {
    FakeMixer mixer = CardWith(c.card);
    int error = 0;
    auto device = mixer.Open(error);
    // A card with Master and Mic but no Capture gives the microphone Mic.
    EXPECT_EQ(ElementForLine(*device, c.kind), c.element) << "kind " << int(c.kind);

    // Setting goes to exactly that element, and reading reads it back.
    mixer.writes = 0;
    // Setting returns 0 even when no element exists. In that case nothing is written, and
    // lastWritten stays "" to match.
    EXPECT_EQ(SetLineMute(mixer, c.kind, true), 0);
    EXPECT_EQ(mixer.writes, *c.element ? 1 : 0) << "kind " << int(c.kind);
    EXPECT_EQ(mixer.lastWritten, c.element);
    // A muted read-back is expected only when an element was written.
    EXPECT_EQ(GetLineMute(mixer, c.kind), *c.element != '\0') << "kind " << int(c.kind);
  }
}

TEST(MuteTest, ToggleTwiceRestores) {
  // Runs from both starting states, so the toggle is checked in each direction.
  for (bool initiallyMuted : {false, true}) {
    FakeMixer mixer = CardWith({"Master", "Capture"});
    mixer.elements["Capture"].muted = initiallyMuted;
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(SetLineMute(mixer, kLineMicrophone, !GetLineMute(mixer, kLineMicrophone)), 0);
      EXPECT_EQ(GetLineMute(mixer, kLineMicrophone), round == 0 ? !initiallyMuted : initiallyMuted);
    }
    EXPECT_FALSE(mixer.elements["Master"].muted);  // the other line is untouched
    // Each Get and Set closed the session it opened.
    EXPECT_EQ(mixer.opens, mixer.closes);           // every call closed what it opened
  }
}

TEST(MuteTest, NoCardOrNoMixer) {
  FakeMixer none = CardWith({"Master"});
  // With no card, Get reads unmuted and Set returns −1 without ever opening the mixer.
  none.cards = 0;
  EXPECT_FALSE(GetLineMute(none, kLineSpeakers));
  EXPECT_EQ(SetLineMute(none, kLineSpeakers, true), -1);
  EXPECT_EQ(none.opens, 0);

  FakeMixer broken = CardWith({"Master"});
  broken.elements["Master"].muted = true;
  // The open fails with −16. Set returns that code and writes nothing, and Get reads unmuted even
  // though Master is muted.
  broken.openError = -16;
  EXPECT_FALSE(GetLineMute(broken, kLineSpeakers));
  EXPECT_EQ(SetLineMute(broken, kLineSpeakers, false), -16);
  EXPECT_EQ(broken.writes, 0);
}

TEST(MuteTest, LinesWithoutASwitchChangeNothing) {
  FakeMixer mixer = CardWith({"Master"});
  // No switch but muted: Get still reads false because ReadMute gives no value, and Set returns 0
  // without writing.
  mixer.elements["Master"] = FakeElement{false, true};
  EXPECT_FALSE(GetLineMute(mixer, kLineSpeakers));
  EXPECT_EQ(SetLineMute(mixer, kLineSpeakers, true), 0);
  EXPECT_EQ(mixer.writes, 0);
  EXPECT_EQ(mixer.opens, mixer.closes);
}

TEST(MuteTest, SetReportsTheCloseResult) {
  FakeMixer mixer = CardWith({"Master"});
  // Set returns the close result even after a successful write. Kind 9 writes nothing and still
  // gets −5, so the device is opened and closed even when nothing is written.
  mixer.closeResult = -5;
  EXPECT_EQ(SetLineMute(mixer, kLineSpeakers, true), -5);
  EXPECT_TRUE(mixer.elements["Master"].muted);  // written all the same
  EXPECT_EQ(SetLineMute(mixer, 9, true), -5);
}

TEST(MuteTest, RealMixerWithoutASoundCard) {
  // Skipped whenever the machine has a card, so the test never changes a real mixer.
  if (platform::mixer::SystemMixer().DeviceCount() > 0) {
    GTEST_SKIP() << "this machine has a sound card; the test leaves its mixer alone";
  }
  // Without a card, every kind, including 7, reads unmuted and Set returns −1.
  for (LineKind kind : {kLineSpeakers, kLineMicrophone, kLineSynthesizer, LineKind{7}}) {
    EXPECT_FALSE(GetLineMute(kind));
    EXPECT_EQ(SetLineMute(kind, true), -1);
  }
}

}  // namespace
