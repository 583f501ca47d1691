#pragma once
// Basic value types shared by every layer: window handles, message parameters,
// points and rectangles (right and bottom exclusive).
#include <cstdint>

namespace platform {

// A window handle: a positive 32-bit integer, unique across the user's running
// instances; 0 means "no window".
using Hwnd = int32_t;
using WParam = uint64_t;
using LParam = int64_t;
using LResult = int64_t;

}  // namespace platform

struct TPoint {
  int32_t X = 0;
  int32_t Y = 0;
  friend bool operator==(const TPoint&, const TPoint&) = default;
};

struct TSize {
  int32_t Width = 0;
  int32_t Height = 0;
  friend bool operator==(const TSize&, const TSize&) = default;
};

struct TRect {
  int32_t Left = 0;
  int32_t Top = 0;
  int32_t Right = 0;
  int32_t Bottom = 0;
  int32_t Width() const { return Right - Left; }
  int32_t Height() const { return Bottom - Top; }
  bool Contains(TPoint p) const { return p.X >= Left && p.X < Right && p.Y >= Top && p.Y < Bottom; }
  bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
  friend bool operator==(const TRect&, const TRect&) = default;
};

inline TRect RectOfSize(int32_t left, int32_t top, int32_t width, int32_t height) {
  return TRect{left, top, left + width, top + height};
}
