#include "chart/finder_chart.h"

#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <cctype>

#include "chart/chart_painter.h"
#include "chart/svg_paint_device.h"

namespace zarnak {

namespace {

ChartOutcome FileFailure(const QSaveFile& out) {
  return {ChartStatus::FileFailed, out.errorString().toStdString()};
}

// Paints the chart on `device`; false when no painter can start on it, or finish.
bool Paint(QPaintDevice& device, const ChartRequest& request, const ChartLayout& layout) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  DrawFinderChart(painter, request, layout);
  return painter.end();
}

bool WritePng(QSaveFile& out, const ChartRequest& request, const ChartLayout& layout) {
  QImage image(layout.size, layout.size, QImage::Format_RGB32);
  return Paint(image, request, layout) && image.save(&out, "PNG");
}

bool WriteSvg(QSaveFile& out, const ChartRequest& request, const ChartLayout& layout) {
  SvgPaintDevice svg(out, QSize(layout.size, layout.size), QString::fromStdString(layout.title),
                     "Finder chart drawn by zarnak-query");
  return Paint(svg, request, layout);
}

// One page of `size` points at 72 dots per inch, so a pixel of the layout is a point.
bool WritePdf(QSaveFile& out, const ChartRequest& request, const ChartLayout& layout) {
  QPdfWriter pdf(&out);
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(QSizeF(layout.size, layout.size), QPageSize::Point, QString(),
                            QPageSize::ExactMatch));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(QString::fromStdString(layout.title));
  pdf.setCreator("zarnak-query");
  return Paint(pdf, request, layout);
}

bool WriteAs(ChartFormat format, QSaveFile& out, const ChartRequest& request,
             const ChartLayout& layout) {
  switch (format) {
    case ChartFormat::Png:
      return WritePng(out, request, layout);
    case ChartFormat::Svg:
      return WriteSvg(out, request, layout);
    case ChartFormat::Pdf:
      return WritePdf(out, request, layout);
  }
  return false;
}

}  // namespace

std::optional<ChartFormat> ChartFormatOf(std::string_view file) {
  const std::size_t dot = file.find_last_of("./\\");
  if (dot == std::string_view::npos || file[dot] != '.' || dot == 0 || file[dot - 1] == '/' ||
      file[dot - 1] == '\\')
    return std::nullopt;
  std::string extension(file.substr(dot));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".png") return ChartFormat::Png;
  if (extension == ".svg") return ChartFormat::Svg;
  if (extension == ".pdf") return ChartFormat::Pdf;
  return std::nullopt;
}

ChartOutcome WriteFinderChart(const std::string& file, const ChartRequest& request) {
  const std::optional<ChartFormat> format = ChartFormatOf(file);
  if (!format) return {ChartStatus::UnknownFormat, "the name must end in .png, .svg or .pdf"};
  const ChartLayout layout = LayOutChart(request);
  QSaveFile out(QString::fromStdString(file));
  if (!out.open(QIODevice::WriteOnly)) return FileFailure(out);
  if (!WriteAs(*format, out, request, layout)) {
    out.cancelWriting();
    if (out.error() != QFileDevice::NoError) return FileFailure(out);
    return {ChartStatus::NotDrawn, "the chart could not be drawn"};
  }
  if (!out.commit()) return FileFailure(out);
  return {};
}

}  // namespace zarnak
