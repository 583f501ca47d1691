#pragma once
// Test access to the progress bars on the headless backend: every range or
// position a bar was given, in order, and how many times it was painted.
#include <cstdint>
#include <vector>

#include "platform/types.h"

namespace platform::fakeprogress {

struct State {
  int32_t min = 0;
  int32_t max = 100;
  int32_t position = 0;
  friend bool operator==(const State&, const State&) = default;
};

// The states of the bar whose window is `hwnd`, the first one being the
// state it was created with.
std::vector<State> History(Hwnd hwnd);
// How many times the bar's window was painted.
uint64_t PaintCount(Hwnd hwnd);
// Forgets every record (test fixtures).
void Clear();

// The colours the headless bar is drawn with.
constexpr uint32_t kTroughColor = 0xFFE6E6E6;
constexpr uint32_t kBorderColor = 0xFFBCBCBC;
constexpr uint32_t kBarColor = 0xFF06B025;

}  // namespace platform::fakeprogress
