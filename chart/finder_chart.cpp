#include "chart/finder_chart.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cctype>
#include <vector>

#include "chart/chart_painter.h"
#include "chart/svg_paint_device.h"

namespace zarnak {

namespace {

// The sink as the device that Qt's writers write to: their many small writes gathered into
// pieces of a megabyte. Once the sink has refused a piece, every write fails.
class SinkDevice : public QIODevice {
 public:
  explicit SinkDevice(const ChartSink& sink) : sink_(sink) {
    buffer_.reserve(kPiece);
    open(QIODevice::WriteOnly);
  }
  bool isSequential() const override { return true; }

  // Hands on what is gathered; false when the sink refused it now or before.
  bool Flush() {
    if (!failed_ && !buffer_.empty() && !sink_(buffer_.data(), buffer_.size())) failed_ = true;
    buffer_.clear();
    return !failed_;
  }
  bool Failed() const { return failed_; }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    if (failed_) return -1;
    const auto bytes = static_cast<std::size_t>(size);
    if (buffer_.size() + bytes > kPiece && !Flush()) return -1;
    if (bytes >= kPiece) {
      if (!sink_(data, bytes)) failed_ = true;
      return failed_ ? -1 : size;
    }
    buffer_.insert(buffer_.end(), data, data + bytes);
    return size;
  }

 private:
  static constexpr std::size_t kPiece = std::size_t{1} << 20;
  const ChartSink& sink_;
  std::vector<char> buffer_;
  bool failed_ = false;
};

// Paints the chart on `device`; false when no painter can start on it, or finish.
bool Paint(QPaintDevice& device, const ChartRequest& request, const ChartLayout& layout) {
  QPainter painter;
  if (!painter.begin(&device)) return false;
  DrawFinderChart(painter, request, layout);
  return painter.end();
}

// The picture is in memory anyway: it is encoded there, so that the file gets whole pieces
// and the encoder never meets a failing file.
bool WritePng(SinkDevice& out, const ChartRequest& request, const ChartLayout& layout) {
  QImage image(layout.size, layout.size, QImage::Format_RGB32);
  if (!Paint(image, request, layout)) return false;
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) return false;
  out.write(bytes);  // a refused write is the sink's failure, seen by the caller
  return true;
}

bool WriteSvg(SinkDevice& out, const ChartRequest& request, const ChartLayout& layout) {
  SvgPaintDevice svg(out, QSize(layout.size, layout.size), QString::fromStdString(layout.title),
                     "Finder chart drawn by zarnak-query");
  return Paint(svg, request, layout);
}

// One page of `size` points at 72 dots per inch, so a pixel of the layout is a point.
bool WritePdf(SinkDevice& out, const ChartRequest& request, const ChartLayout& layout) {
  QPdfWriter pdf(&out);
  pdf.setResolution(72);
  pdf.setPageSize(QPageSize(QSizeF(layout.size, layout.size), QPageSize::Point, QString(),
                            QPageSize::ExactMatch));
  pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
  pdf.setTitle(QString::fromStdString(layout.title));
  pdf.setCreator("zarnak-query");
  return Paint(pdf, request, layout);
}

bool WriteAs(ChartFormat format, SinkDevice& out, const ChartRequest& request,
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

ChartStatus DrawChartBytes(ChartFormat format, const ChartRequest& request, const ChartSink& sink) {
  const ChartLayout layout = LayOutChart(request);
  SinkDevice out(sink);
  // A writer that does not hear of a failed write (the PDF's) still ends with a failed file.
  const bool drawn = WriteAs(format, out, request, layout);
  if (!out.Flush()) return ChartStatus::FileFailed;
  return drawn ? ChartStatus::Written : ChartStatus::NotDrawn;
}

}  // namespace zarnak
