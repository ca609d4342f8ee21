// Drawing a finder chart with QPainter. What is drawn and where comes from chart_layout.h, where
// its texts go from label_placement.h; this file only paints it.
#pragma once

#include "chart/chart_layout.h"

class QPainter;

namespace zarnak {

// Paints `layout` (made from `request`) on a white square of layout.size pixels.
void DrawFinderChart(QPainter& painter, const ChartRequest& request, const ChartLayout& layout);

}  // namespace zarnak
