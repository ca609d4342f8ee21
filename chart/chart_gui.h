// The QGuiApplication that drawing a chart's text needs, for a program that has none.
#pragma once

#include <memory>

class QGuiApplication;

namespace zarnak {

// Made when there is no application yet, on a platform that needs no display, and ended with
// this object.
class ChartGui {
 public:
  ChartGui();
  ~ChartGui();
  ChartGui(const ChartGui&) = delete;
  ChartGui& operator=(const ChartGui&) = delete;

 private:
  int argc_ = 1;
  char name_[16] = "zarnak-query";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QGuiApplication> app_;
};

// The Qt platform that draws without a display on this system ("offscreen" where the
// default one would need a window system), or nothing when the default one already does.
// One implementation per system, in headless_platform_posix.cpp and _win.cpp.
const char* HeadlessPlatform();

}  // namespace zarnak
