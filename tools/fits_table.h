// The FITS output of zarnak-query: one binary table (BINTABLE extension "STARS") after an empty
// primary HDU, written by CFITSIO as the rows come, so that the table is never held in memory.
//
// Its columns are those of the data formats (tools/star_formats.h), in FITS types:
//
//   target  nA  the target's name in UTF-8, as wide as the longest (only with --targets): the
//               width is fixed before the first row, from a first pass over the list
//   id      13A "ZZZZ-NNNNNNNN"
//   ra      D   deg, RA field / 360 000, the double nearest to it
//   dec     D   deg, (SPD field - 32 400 000) / 360 000, the same
//   bmag    E   mag, NaN above 25.0
//   rmag    E   mag, NaN above 25.0
//   gsc     L   T for a star flagged as correlated with a Guide Star Catalog entry
//   field   I   the field (plate) number
//   q       I   the quality digit
//   dist    D   arcmin, from the cone's centre (cones and target lists)
//
// A row with no star (a --nearest target with none) has only its target: NaN for the numbers,
// a blank id, TNULL (-32768) for field and q, a null logical for gsc. Each column has its
// TUNIT and, as the VOTable's FIELDs, its TUCD; the table says RADESYS 'ICRS' and EQUINOX 2000
// and describes the query in keywords and HISTORY cards. It carries no date, so the same query
// writes the same bytes on every system.
//
// The rows are made here, as the table holds them (big-endian, by tools/binary_row.h), on the
// search's threads for a rectangle, and handed to CFITSIO a megabyte or a run at a time
// (fits_write_tblbytes), which passes them to the file as they are. CHECKSUM and DATASUM are
// written as the FITS checksum convention has them. The data's sum is made as the rows are
// written, so the table is never read back from the disk; only the header is, once, for its own
// sum.
//
// How CFITSIO writes into a file that replaces the target whole or leaves it as it was: it
// writes through an I/O driver of ours ("zarnak://", fits_io_driver.h) over the random-access
// sink of export/list_writer.h, which is the temporary file of export/replacement_file.h.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "export/list_writer.h"
#include "tools/star_formats.h"

namespace zarnak {

struct QueryOptions;

// A header card that describes the query: a keyword with a text, whole-number or real value,
// or (an empty keyword) a HISTORY card's text.
struct FitsCard {
  enum class Kind { Text, Integer, Real, Logical, History } kind = Kind::History;
  std::string keyword;
  std::string text;  // Text and History
  long long integer = 0;
  double real = 0;
  std::string comment;
};

// The cards that describe the query of `options`: the kind of search and its place, the
// magnitude band, the order, the limit and the catalogue folder. Texts are ASCII, as a
// header's must be: other bytes are written as %XX.
std::vector<FitsCard> QueryCards(const QueryOptions& options);

// The table written as it comes: the header when it is made, the rows of each Add, the row
// count and the checksums at Finish. Add and Finish return false once something failed;
// error() then says what CFITSIO said (a failure of the file itself is the sink's to report).
class FitsTableWriter {
 public:
  FitsTableWriter(RandomAccessSink& sink, const FormatOptions& options,
                  const std::vector<FitsCard>& query);
  ~FitsTableWriter();
  FitsTableWriter(const FitsTableWriter&) = delete;
  FitsTableWriter& operator=(const FitsTableWriter&) = delete;

  bool Add(const std::vector<ListedStar>& stars);
  // What the search's own threads may use to make the rows of a rectangle, as the table holds
  // them; and the rows they made, in order, instead of Add.
  const StarText* RunFormat() const;
  bool AddText(const std::string& rows, const std::string& bytes);
  // The names of the targets of the rows that follow (a target list's next batch), in place of
  // FormatOptions::targetNames; kept by reference. False when one is wider than the column.
  bool SetTargetNames(const std::vector<std::string>& names);
  bool Finish();
  const std::string& error() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarnak
