// Tables of listed stars in every format the programs write, each written as it goes, a buffer
// at a time, so that a long table is never held whole in memory.
//
//   rows     the window's 54-character rows under the export header, formatted on every core
//            by the same writer as the window's export
//   csv      RFC 4180, a header line, LF line ends
//   tsv      the same columns separated by tabs
//   votable  VOTable (1.4, or 1.1 for a cone search's answer), TABLEDATA, positions in ICRS
//            (J2000)
//   votable-binary2  the same table with its rows in BINARY2 (base64), for large tables
//   fits     a binary table after an empty primary header, through CFITSIO
//            (formats/fits_table.h)
//
// The columns are those of formats/table_options.h. The text formats write ra and dec with 8
// decimals, dist with 4, a magnitude above 25.0 and every value of a row with no star empty;
// numbers always use a point. The binary formats hold the values of formats/binary_row.h.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "catalog/query_window.h"
#include "catalog/search.h"
#include "catalog/search_outcome.h"
#include "export/byte_sink.h"
#include "formats/table_options.h"

namespace zarnak {

// A table written as it comes: its head when it is made, then the rows of each Add, then what
// closes it (a VOTable's end tags, a FITS table's row count and checksums) at Finish. Add and
// Finish return false once a write has failed; nothing more is written then.
class TableWriter {
 public:
  virtual ~TableWriter() = default;

  virtual bool Add(const std::vector<ListedStar>& stars) = 0;
  // The names of the targets of the rows that follow (a target list's next batch), by
  // ListedStar::target, in place of Columns::targetNames: put in the format's form once, here.
  // The rows added before keep their names. False when one cannot be written (FITS: wider than
  // its column).
  virtual bool SetTargetNames(const std::vector<std::string>& names) = 0;
  // Every star of `window` in catalogue order, searched and written at once in the way the
  // format is written quickest: the rows format from the window's compact rows, the others
  // from the text the search's own threads make of each run. `rows` is set to the stars
  // written. False when a write failed; `outcome` is the search's.
  virtual bool AddRectangle(const QueryWindow& window, const std::string& catalogRoot,
                            SearchOutcome& outcome, std::size_t& rows) = 0;
  // What the search's own threads may use to make the text of rows (ReadCatalogText), and the
  // text they made, in order, instead of Add.
  virtual const StarText* RunFormat() const = 0;
  virtual bool AddText(const std::string& text) = 0;
  virtual bool Finish() = 0;
  // What went wrong besides a write of the sink (FITS: what CFITSIO said); empty otherwise.
  virtual const std::string& error() const = 0;
};

// The writer of options.format, over a stream for every format but FITS, which goes back over
// what it wrote (its header is finished once the rows are counted) and is written over a
// random-access sink. Null for FITS over a stream, and for the other formats over random access.
std::unique_ptr<TableWriter> MakeTableWriter(ByteSink& sink, const TableOptions& options);
std::unique_ptr<TableWriter> MakeTableWriter(RandomAccessSink& sink, const TableOptions& options);

}  // namespace zarnak
