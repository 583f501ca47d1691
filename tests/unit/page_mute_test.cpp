// The game's own sound line: its per-user state file, the status of a write,
// and the pages of this process (existing and new controls) following the
// state, whether this instance or another one changed it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include "app/mute.h"
#include "headless_fixture.h"
#include "platform/browser.h"
#include "platform/headless/fake_browser.h"
#include "platform/page_mute.h"
#include "platform/window.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

class PageMuteTest : public HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    root_ = fs::temp_directory_path() / ("corvane-page-mute-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    Keep("XDG_STATE_HOME", savedState_, hadState_);
    Keep("HOME", savedHome_, hadHome_);
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
    pagemute::Follow();  // no file yet: unmuted
  }
  void TearDown() override {
    Restore("XDG_STATE_HOME", savedState_, hadState_);
    Restore("HOME", savedHome_, hadHome_);
    fs::remove_all(root_);
    pagemute::Follow();
    HeadlessTest::TearDown();
  }
  static void Keep(const char* name, std::string& saved, bool& had) {
    const char* v = std::getenv(name);
    had = v != nullptr;
    if (v) saved = v;
  }
  static void Restore(const char* name, const std::string& saved, bool had) {
    if (had) ::setenv(name, saved.c_str(), 1);
    else ::unsetenv(name);
  }
  static std::string Contents(const fs::path& p) {
    std::ifstream in(p);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  Hwnd Window() {
    CreateParams p;
    p.className = "TPageMute";
    p.bounds = RectOfSize(0, 0, 400, 300);
    return CreateWindow(p);
  }

  fs::path root_;
  std::string savedState_, savedHome_;
  bool hadState_ = false, hadHome_ = false;
};

TEST_F(PageMuteTest, TheLineIsTheStateFileAndNeedsNoSoundCard) {
  const fs::path file = root_ / "state/corvane/game-muted";
  EXPECT_EQ(pagemute::StateFile(), file.string());
  EXPECT_FALSE(app::GetLineMute(app::kLineWaveOut));  // no file yet

  for (bool muted : {true, false, true}) {
    EXPECT_EQ(app::SetLineMute(app::kLineWaveOut, muted), 0);
    EXPECT_EQ(app::GetLineMute(app::kLineWaveOut), muted);
    EXPECT_EQ(Contents(file), muted ? "1\n" : "0\n");
  }
  // Only the file itself stays behind (the temporary copies were renamed).
  int entries = 0;
  for (auto& e : fs::directory_iterator(file.parent_path())) entries += e.path() == file ? 1 : 100;
  EXPECT_EQ(entries, 1);

  // What another program left there that is not "1" reads as unmuted.
  std::ofstream(file) << "yes\n";
  EXPECT_FALSE(app::GetLineMute(app::kLineWaveOut));
}

TEST_F(PageMuteTest, AFailedWriteIsAStatusAndChangesNothing) {
  ASSERT_EQ(app::SetLineMute(app::kLineWaveOut, false), 0);
  const struct {
    const char* name;
    std::function<void()> setUp;
  } cases[] = {
      {"the state folder is a file",
       [&] {
         std::ofstream(root_ / "blocker") << "x";
         ::setenv("XDG_STATE_HOME", (root_ / "blocker").c_str(), 1);
       }},
      {"no folder at all",
       [&] {
         ::unsetenv("XDG_STATE_HOME");
         ::unsetenv("HOME");
       }},
  };
  for (const auto& c : cases) {
    c.setUp();
    EXPECT_LT(app::SetLineMute(app::kLineWaveOut, true), 0) << c.name;
    EXPECT_FALSE(app::GetLineMute(app::kLineWaveOut)) << c.name;
    EXPECT_FALSE(pagemute::Applied()) << c.name;
    ::setenv("XDG_STATE_HOME", (root_ / "state").c_str(), 1);
  }
}

TEST_F(PageMuteTest, ControlsOldAndNewFollowThisAndOtherInstances) {
  Hwnd owner = Window();
  auto first = Browser::Create(owner);
  EXPECT_FALSE(fakeweb::Muted(*first));

  ASSERT_EQ(app::SetLineMute(app::kLineWaveOut, true), 0);
  EXPECT_TRUE(fakeweb::Muted(*first));
  auto second = Browser::Create(owner);  // a new tab or a page's new window
  EXPECT_TRUE(fakeweb::Muted(*second));

  // Another instance unmutes: the file changes and the watch calls Follow.
  std::ofstream(pagemute::StateFile()) << "0\n";
  pagemute::Follow();
  EXPECT_FALSE(fakeweb::Muted(*first));
  EXPECT_FALSE(fakeweb::Muted(*second));
  EXPECT_FALSE(fakeweb::Muted(*Browser::Create(owner)));
  DestroyWindow(owner);
}

}  // namespace
