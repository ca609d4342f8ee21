// The formats of plain text lines, as formats/format_writer.h uses them: the window's rows, CSV
// and TSV.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "formats/table_options.h"
#include "formats/text_out.h"
#include "formats/text_rows.h"

namespace zarnak {

// The window's rows under the export header, each the 54 characters of FormatStarRowTo and the
// line end: the columns of the window whatever the column set says, and no target.
class RowsFormat {
 public:
  using Output = TextOut;
  explicit RowsFormat(const TableOptions& options) : layout_(options.rows) {}

  bool Begin(TextOut& out) const;
  bool SetNames(const std::vector<std::string>&, TextOut&) const { return true; }
  void AppendRows(std::span<const ListedStar> stars, std::string& text) const;
  bool End(TextOut& out) const { return out.Flush(); }

 private:
  RowLayout layout_;
};

// A line of column names, then a line of values a row: RFC 4180 CSV (a field holding a comma, a
// quote or a line end, or beginning or ending with a blank, quoted, its quotes doubled; only a
// target's name can need it) or TSV (a name quoted so only when it begins with '#' or '"', or
// begins or ends with a blank, which a TSV reader would take apart otherwise).
template <typename Layout>
class DelimitedFormat {
 public:
  using Output = TextOut;
  explicit DelimitedFormat(const TableOptions& options) : columns_(options.columns) {}

  bool Begin(TextOut& out) const;
  bool SetNames(const std::vector<std::string>& names, TextOut& out);
  void AppendRows(std::span<const ListedStar> stars, std::string& text) const {
    AppendTextRows<Layout>(text, stars, columns_, names_);
  }
  bool End(TextOut& out) const { return out.Flush(); }

 private:
  Columns columns_;
  FormattedNames names_;
};
using CsvFormat = DelimitedFormat<CsvLayout>;
using TsvFormat = DelimitedFormat<TsvLayout>;

// The names of the columns of `columns`, in order, as the text formats' heads have them.
std::vector<std::string_view> ColumnNames(const Columns& columns);

}  // namespace zarnak
