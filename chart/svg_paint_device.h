// An SVG 1.1 document as a QPaintDevice, in plain Qt Gui, so that the same code writes SVG on
// every system. What a QPainter draws on it is written as SVG elements: paths, polygons, lines,
// rectangles and ellipses with the pen's stroke (colour, width, opacity, caps, joins, dashes)
// and the brush's fill (colour, opacity), the world transform as transform attributes, clips as
// clipPath groups, images as embedded PNG, and text as <text> elements (font family, pixel size,
// weight and style, the baseline where QPainter would draw it), so that it stays text in the
// file. Gradients and pattern brushes fill with one colour of theirs.
#pragma once

#include <QPaintDevice>
#include <QSize>
#include <QString>
#include <memory>

class QIODevice;

namespace zarnak {

class SvgPaintEngine;

class SvgPaintDevice : public QPaintDevice {
 public:
  // The document, `size` pixels (viewBox "0 0 width height"), is written to `out` while a
  // painter paints on this device; QPainter::end() is false when `out` did not take all of it.
  // `title` and `description` become the document's <title> and <desc>.
  SvgPaintDevice(QIODevice& out, QSize size, const QString& title, const QString& description);
  ~SvgPaintDevice() override;
  SvgPaintDevice(const SvgPaintDevice&) = delete;
  SvgPaintDevice& operator=(const SvgPaintDevice&) = delete;

  QPaintEngine* paintEngine() const override;

 protected:
  int metric(PaintDeviceMetric metric) const override;

 private:
  QSize size_;
  std::unique_ptr<SvgPaintEngine> engine_;
};

}  // namespace zarnak
