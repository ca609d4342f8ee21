// The VOTables, as formats/format_writer.h uses them: one RESOURCE of one TABLE, its FIELDs
// after the column set with their units and UCDs, the positions referring to an ICRS (J2000)
// COOSYS, and the rows in TABLEDATA or in BINARY2.
//
// The head is written by Qt's XML writer, laid out with an indent of one; the rows and the end
// tags that follow are fixed text in the same layout, written without it. BINARY2's rows are, per
// row, its null flags (a bit a column, the first column in the highest bit), then each column's
// value big-endian: the target as a count of UTF-16 units and the units, then the star's values
// as formats/binary_row.h writes them, a null value written as zeros ('?' for gsc, NaN for a
// number) and flagged; the stream of them is in base64, in lines of 76 characters.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "formats/base64_lines.h"
#include "formats/table_options.h"
#include "formats/text_out.h"
#include "formats/text_rows.h"

namespace zarnak {

// TABLEDATA: a TR of TDs a row, each value as the text formats write it, escaped for XML.
class TableDataFormat {
 public:
  using Output = TextOut;
  explicit TableDataFormat(const TableOptions& options)
      : columns_(options.columns), head_(options.votable) {}

  bool Begin(TextOut& out) const;
  // False when a name holds what XML cannot.
  bool SetNames(const std::vector<std::string>& names, TextOut& out);
  void AppendRows(std::span<const ListedStar> stars, std::string& text) const {
    AppendTextRows<TableDataLayout>(text, stars, columns_, names_);
  }
  bool End(TextOut& out) const;

 private:
  Columns columns_;
  VoTableHead head_;
  FormattedNames names_;
};

// BINARY2: the rows made binary on every core, then their stream in base64.
class Binary2Format {
 public:
  using Output = TextOut;
  using Encoder = Base64Stream;
  explicit Binary2Format(const TableOptions& options)
      : columns_(options.columns), head_(options.votable) {}

  bool Begin(TextOut& out) const;
  bool SetNames(const std::vector<std::string>& names, TextOut& out);
  void AppendRows(std::span<const ListedStar> stars, std::string& bytes) const;
  bool End(TextOut& out) const;

 private:
  Columns columns_;
  VoTableHead head_;
  FormattedNames names_;  // as BINARY2 values
};

}  // namespace zarnak
