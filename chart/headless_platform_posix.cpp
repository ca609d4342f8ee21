// On X11 and Wayland systems the default platform needs a display: draw offscreen instead.
#include "chart/chart_gui.h"

namespace zarnak {

const char* HeadlessPlatform() {
  return "offscreen";
}

}  // namespace zarnak
