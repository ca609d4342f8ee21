// Drawing a finder chart as the bytes of a PNG, SVG or PDF file: laid out by chart_layout.h,
// painted by chart_painter.h. The bytes go to a sink of the caller's, a large piece at a time;
// zarnak-query hands them to the same file writer as its lists (tools/query_chart.h).
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "chart/chart_gui.h"
#include "chart/chart_layout.h"

namespace zarnak {

enum class ChartFormat { Png, Svg, Pdf };

// The format named by the file's extension (.png, .svg, .pdf, in any case), or nothing.
std::optional<ChartFormat> ChartFormatOf(std::string_view file);

enum class ChartStatus {
  Written,        // the whole file is in place
  UnknownFormat,  // the name ends in none of .png, .svg, .pdf; nothing was created
  FileFailed,     // the file could not be opened, written or put in place; `message` has the
                  // system's words
  NotDrawn,       // the picture could not be painted or encoded, the file itself at no fault
};

struct ChartOutcome {
  ChartStatus status = ChartStatus::Written;
  std::string message;  // why the file could not be written
};

// Takes the chart's bytes in order; false when it could not, and the drawing stops then.
using ChartSink = std::function<bool(const char* data, std::size_t size)>;

// Lays out the chart and hands its bytes in `format` to `sink`: Written when all of them went,
// FileFailed as soon as the sink refused some (the sink knows why), NotDrawn when the picture
// could not be painted or encoded. Needs a QGuiApplication (see ChartGui) for its fonts.
ChartStatus DrawChartBytes(ChartFormat format, const ChartRequest& request, const ChartSink& sink);

}  // namespace zarnak
