// The frame the picture-making demo tools share: the headless platform on a
// test clock, and its screen written to a PNG (with a copy enlarged for
// looking at pixels).
#pragma once

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/graphics.h"
#include "platform/headless/headless.h"
#include "platform/platform.h"

namespace demo {

// The picture's path: the first argument, else `fallback`.
inline std::string OutputPath(int argc, char** argv, const std::string& fallback) {
  return argc > 1 ? argv[1] : fallback;
}

// Starts the headless platform (test clock, no instance of its own) with a
// screen of width x height; says so on stderr and answers false when it
// cannot.
inline bool StartHeadless(const char* tool, int32_t width, int32_t height) {
  platform::InitOptions options;
  options.backend = "headless";
  options.manualClock = true;
  options.registerInstance = false;
  if (!platform::Initialize(options)) {
    std::fprintf(stderr, "%s: the headless platform did not start\n", tool);
    return false;
  }
  platform::headless::SetScreen(width, height, 0);
  return true;
}

inline bool WriteEnlarged(const std::string& from, const std::string& to, int32_t factor) {
  namespace gfx = platform::gfx;
  std::ifstream in(from, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = gfx::Image::DecodePng(std::move(bytes));
  if (!image) return false;
  auto big = gfx::Bitmap::Create(image->Width() * factor, image->Height() * factor);
  auto g = gfx::Graphics::FromBitmap(big);
  g->SetInterpolationMode(gfx::InterpolationMode::NearestNeighbor);
  g->DrawImage(image.get(), gfx::RectI{0, 0, big->Width(), big->Height()},
               gfx::RectI{0, 0, image->Width(), image->Height()});
  return big->SavePng(to);
}

// Writes the screen to `out` and, for a factor above 1, a copy enlarged that
// many times beside it (out.png -> out_x<factor>.png). Answers the files
// written, none when either could not be.
inline std::vector<std::string> WriteScreen(const std::string& out, int32_t factor = 1) {
  if (!platform::headless::RenderScreenPng(out)) return {};
  if (factor <= 1) return {out};
  std::string enlarged = out;
  if (enlarged.size() > 4 && enlarged.substr(enlarged.size() - 4) == ".png") enlarged.resize(enlarged.size() - 4);
  enlarged += "_x" + std::to_string(factor) + ".png";
  if (!WriteEnlarged(out, enlarged, factor)) return {};
  return {out, enlarged};
}

// The tool's exit status: the files written, one a line, or on stderr the
// picture that could not be written.
inline int Finish(const char* tool, const std::vector<std::string>& written, const std::string& out) {
  if (written.empty()) {
    std::fprintf(stderr, "%s: could not write %s\n", tool, out.c_str());
    return 1;
  }
  for (const auto& file : written) std::printf("%s\n", file.c_str());
  return 0;
}

}  // namespace demo
