#pragma once
// The fixture every headless component test uses: the platform on the
// headless backend with a clock that only the test moves, and a clean slate
// (no windows, no records, clock at 0) for each test.
#include <gtest/gtest.h>

#include "platform/headless/headless.h"
#include "platform/platform.h"

class HeadlessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    platform::InitOptions options;
    options.backend = "headless";
    options.manualClock = true;
    options.registerInstance = false;
    ASSERT_TRUE(platform::Initialize(options));
  }
  void SetUp() override {
    platform::headless::Reset();
    platform::application::ResetForTests();
  }
  void TearDown() override {
    platform::headless::Reset();
    platform::application::ResetForTests();
  }
};
