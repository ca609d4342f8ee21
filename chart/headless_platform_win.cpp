// On Windows the default platform draws into images without showing a window.
#include "chart/finder_chart.h"

namespace zarnak {

const char* HeadlessPlatform() {
  return nullptr;
}

}  // namespace zarnak
