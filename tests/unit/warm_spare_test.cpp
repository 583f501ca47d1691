// The rules of the game view kept warm for the next game tab: one at a time,
// made only when asked and only on quiet time, handed out once, replaced
// (after a growing pause) when its process dies, given back at quit.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "platform/gtk/warm_spare.h"

using platform::detail::WarmSpare;

namespace {

// Makes numbered spares, records what is given back, and keeps the quiet-time
// work until the test runs it.
class WarmSpareTest : public ::testing::Test {
 protected:
  WarmSpare spare{{
      [this] { return canMake ? ++made : WarmSpare::Id{0}; },
      [this](WarmSpare::Id id) { released.push_back(id); },
      [this](std::function<void()> work, uint32_t delayMs) { queued.push_back({std::move(work), delayMs}); },
  }};

  // Runs the quiet-time work queued so far; the delays it was asked with.
  std::vector<uint32_t> RunQueued() {
    std::vector<Queued> now;
    now.swap(queued);
    std::vector<uint32_t> delays;
    for (auto& q : now) {
      delays.push_back(q.delayMs);
      q.work();
    }
    return delays;
  }

  struct Queued {
    std::function<void()> work;
    uint32_t delayMs;
  };
  std::vector<Queued> queued;
  std::vector<WarmSpare::Id> released;
  WarmSpare::Id made = 0;
  bool canMake = true;
};

TEST_F(WarmSpareTest, MadeOnlyOnQuietTimeAfterBeingAskedAndHandedOutOnce) {
  EXPECT_EQ(spare.Take(), 0u);  // nothing made unasked
  spare.Want(1500);
  spare.Want(1500);  // one on its way already
  EXPECT_EQ(made, 0u);
  EXPECT_EQ(spare.Take(), 0u);  // not made yet
  EXPECT_EQ(RunQueued(), std::vector<uint32_t>{1500});
  EXPECT_EQ(made, 1u);
  spare.Want(1500);  // one is ready: nothing more
  EXPECT_TRUE(queued.empty());
  EXPECT_EQ(spare.Take(), 1u);
  EXPECT_EQ(spare.Take(), 0u);  // never twice
  EXPECT_EQ(made, 1u);          // and the next waits to be asked for
  spare.Want(10);
  RunQueued();
  EXPECT_EQ(spare.Take(), 2u);
  EXPECT_TRUE(released.empty());
}

TEST_F(WarmSpareTest, OneWhoseProcessDiedIsGivenBackAndReplacedAfterAGrowingPause) {
  spare.Want(0);
  RunQueued();
  std::vector<uint32_t> pauses;
  for (WarmSpare::Id id = 1; id <= 8; ++id) {
    ASSERT_EQ(spare.Ready(), id);
    spare.Died(id);
    EXPECT_EQ(spare.Ready(), 0u);  // never handed out
    EXPECT_EQ(spare.Take(), 0u);
    const std::vector<uint32_t> delays = RunQueued();
    ASSERT_EQ(delays.size(), 1u);
    pauses.push_back(delays[0]);
    spare.Died(id);  // told twice: nothing more
    EXPECT_TRUE(queued.empty());
  }
  EXPECT_EQ(released, (std::vector<WarmSpare::Id>{1, 2, 3, 4, 5, 6, 7, 8}));
  EXPECT_EQ(pauses, (std::vector<uint32_t>{1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000}));
  // Taken, the pause starts short again.
  EXPECT_EQ(spare.Take(), 9u);
  spare.Want(0);
  RunQueued();
  spare.Died(10);
  EXPECT_EQ(RunQueued(), std::vector<uint32_t>{1000});
}

TEST_F(WarmSpareTest, ADeathOfOneAlreadyTakenIsTheTabsOwnAffair) {
  spare.Want(0);
  RunQueued();
  ASSERT_EQ(spare.Take(), 1u);
  spare.Died(1);
  EXPECT_TRUE(released.empty());
  EXPECT_TRUE(queued.empty());
}

TEST_F(WarmSpareTest, QuittingGivesTheReadyOneBackAndMakesNoMore) {
  struct Case {
    const char* name;
    bool readyAtQuit;
    bool comingAtQuit;
  };
  for (const Case& c : {Case{"ready", true, false}, Case{"on its way", false, true}, Case{"none", false, false}}) {
    SCOPED_TRACE(c.name);
    WarmSpare::Id count = 0;
    std::vector<WarmSpare::Id> back;
    std::vector<std::function<void()>> later;
    WarmSpare s({[&] { return ++count; }, [&](WarmSpare::Id id) { back.push_back(id); },
                 [&](std::function<void()> work, uint32_t) { later.push_back(std::move(work)); }});
    if (c.readyAtQuit || c.comingAtQuit) s.Want(0);
    if (c.readyAtQuit) {
      later.back()();
      later.clear();
    }
    s.Close();
    EXPECT_EQ(back, c.readyAtQuit ? std::vector<WarmSpare::Id>{1} : std::vector<WarmSpare::Id>{});
    for (auto& work : later) work();  // work queued before the quit finds it closed
    s.Want(0);
    EXPECT_EQ(later.size(), c.comingAtQuit ? 1u : 0u);
    EXPECT_EQ(count, c.readyAtQuit ? 1u : 0u);
    EXPECT_EQ(s.Take(), 0u);
    s.Close();  // twice: nothing more given back
    EXPECT_EQ(back.size(), c.readyAtQuit ? 1u : 0u);
  }
}

TEST_F(WarmSpareTest, OneThatCouldNotBeMadeIsAskedForAgainLater) {
  canMake = false;
  spare.Want(0);
  RunQueued();
  EXPECT_EQ(spare.Take(), 0u);
  EXPECT_FALSE(spare.Coming());
  canMake = true;
  spare.Want(0);
  RunQueued();
  EXPECT_EQ(spare.Take(), 1u);
}

}  // namespace
