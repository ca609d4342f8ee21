// Writing a finder chart as a PNG, SVG or PDF file: laid out by chart_layout.h, painted by
// chart_painter.h.
#pragma once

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
  FileFailed,     // the file could not be opened, written or put in place; `message` has Qt's
                  // words
  NotDrawn,       // the picture could not be painted or encoded, the file itself at no fault
};

struct ChartOutcome {
  ChartStatus status = ChartStatus::Written;
  std::string message;  // why the file could not be written
};

// Lays out the chart and writes it to `file` (a UTF-8 name) in the format of its extension.
// An existing file is replaced whole, or left as it was when the chart cannot be written.
// Needs a QGuiApplication (see ChartGui) for its fonts.
ChartOutcome WriteFinderChart(const std::string& file, const ChartRequest& request);

}  // namespace zarnak
