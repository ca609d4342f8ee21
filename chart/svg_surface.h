// The SVG document a chart is painted into. Qt Svg's generator draws it where the build has
// Qt Svg; the static Qt built for Windows has none (Debian's archive offers the source of Qt's
// base module, not of Qt Svg), and there an SVG chart is refused with a message saying so.
#pragma once

#include <functional>
#include <string>

class QIODevice;
class QPaintDevice;
class QString;

namespace zarnak {

// Paints with `paint` an SVG document of `size` x `size` pixels into `out`. False when the
// document cannot be made, with the reason in `why` when it is not the painter's failure.
// Whether this build writes SVG at all.
bool CanPaintSvg();

bool PaintSvg(QIODevice& out, int size, const QString& title,
              const std::function<bool(QPaintDevice&)>& paint, std::string& why);

}  // namespace zarnak
