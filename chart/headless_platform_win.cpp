// On Windows the default platform draws into images without showing a window.
#include "chart/chart_gui.h"

namespace zarnak {

const char* HeadlessPlatform() {
  return nullptr;
}

}  // namespace zarnak
