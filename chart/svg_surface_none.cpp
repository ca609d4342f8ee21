/*
 * Refuses every SVG request: `paint` is never called, `out` stays untouched, and `why` gets the
 * message.
 */
#include "chart/svg_surface.h"

namespace zarnak {

bool CanPaintSvg() {
  return false;
}

bool PaintSvg(QIODevice&, int, const QString&, const std::function<bool(QPaintDevice&)>&,
              std::string& why) {
  why = "this build has no SVG output; write the chart as .png or .pdf";
  return false;
}

}  // namespace zarnak
