// Whether pages are drawn without GL. CORVANE_SOFTWARE_RENDERING=1 asks for
// it (a driver that draws the game wrongly; the e2e suites, whose pixels must
// not vary with the driver) and =0 asks for GL regardless. Unset, a machine
// with no graphics device draws in software: GL there would be Mesa's software
// rasteriser, which costs more CPU per frame than WebKit's own software drawing.
#pragma once

#include <glob.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace gtkb {

inline bool HasGraphicsDevice() {
  if (access("/dev/nvidiactl", F_OK) == 0) return true;
  glob_t found{};
  const bool any = glob("/dev/dri/renderD*", 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

inline bool SoftwareRenderingAsked() {
  const char* value = std::getenv("CORVANE_SOFTWARE_RENDERING");
  if (value && *value) return std::strcmp(value, "0") != 0;
  return !HasGraphicsDevice();
}

}  // namespace gtkb
