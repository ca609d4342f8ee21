/*
 * Lends `paint` a Qt Svg generator that writes a square document to `out`.
 */
#include <QIODevice>
#include <QSvgGenerator>

#include "chart/svg_surface.h"

namespace zarnak {

bool CanPaintSvg() {
  return true;
}

bool PaintSvg(QIODevice& out, int size, const QString& title,
              const std::function<bool(QPaintDevice&)>& paint, std::string&) {
  QSvgGenerator svg;
  svg.setOutputDevice(&out);
  svg.setSize(QSize(size, size));
  svg.setViewBox(QRect(0, 0, size, size));
  svg.setTitle(title);
  svg.setDescription("Finder chart drawn by zarnak-query");
  // False comes only from `paint` here, and `why` is then left as it was.
  return paint(svg);
}

}  // namespace zarnak
