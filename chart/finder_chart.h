// Drawing a finder chart with QPainter, and writing it as a PNG, SVG or PDF file. What is drawn
// and where comes from chart_layout.h; this file only paints it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "chart/chart_layout.h"

class QPainter;
class QGuiApplication;

namespace zarnak {

// Paints `layout` (made from `request`) on a white square of layout.size pixels.
void DrawFinderChart(QPainter& painter, const ChartRequest& request, const ChartLayout& layout);

enum class ChartFormat { Png, Svg, Pdf };

// The format named by the file's extension (.png, .svg, .pdf, in any case), or nothing.
std::optional<ChartFormat> ChartFormatOf(std::string_view file);

struct ChartOutcome {
  bool ok = true;
  std::string message;  // why the file could not be written
};

// Lays out the chart and writes it to `file` (a UTF-8 name) in the format of its extension.
// An existing
// file is replaced whole, or left as it was when the chart cannot be written. Needs a
// QGuiApplication (see ChartGui) for its fonts.
ChartOutcome WriteFinderChart(const std::string& file, const ChartRequest& request);

// The QGuiApplication that drawing text needs, for a program that has none: made when there is
// no application yet, on a platform that needs no display, and ended with this object.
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
const char* HeadlessPlatform();

}  // namespace zarnak
