// The output formats of zarnak-query. Each writes a listing as it goes, a buffer at a time, so
// that the text of a long list is never held whole in memory.
//
//   rows     the window's 54-character rows under the export header (the default), formatted
//            on every core by the same writer as the window's export
//   csv      RFC 4180, a header line, LF line ends
//   tsv      the same columns separated by tabs
//   votable  VOTable 1.4, TABLEDATA, positions in ICRS (J2000)
//   votable-binary2  the same table with its rows in BINARY2 (base64), for large tables
//
// The data formats carry, per star: [target,] id, ra, dec, bmag, rmag, gsc, field, q[, dist]
// (id, ra, dec[, dist] with FormatOptions::positionsOnly; without the id with
// FormatOptions::unplaced, for rows that do not keep their place, as the window's list).
// id is "ZZZZ-NNNNNNNN", the zone and the record number in its star file counted from 1; ra and
// dec are decimal degrees with 8 decimals, made exactly from the integer fields; a magnitude
// above 25.0 is empty (null in a VOTable); gsc is 1 for a star flagged as correlated with a
// Guide Star Catalog entry; field is the field (plate) number, q the quality digit; dist is the
// distance from the cone's centre in arcminutes, 4 decimals. Numbers always use a point.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/listed_star.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "export/list_writer.h"

namespace zarnak {

// Fits: a binary table, written by tools/fits_table.h rather than by ListingWriter.
enum class ListFormat { Rows, Csv, Tsv, VoTable, VoTableBinary2, Fits };

struct FormatOptions {
  ListFormat format = ListFormat::Rows;
  bool distance = false;  // a dist column (cones and target lists)
  // Names of the targets, by ListedStar::target; a leading target column when not null. A list
  // searched in batches hands each batch's names to the writer's SetTargetNames.
  const std::vector<std::string>* targetNames = nullptr;
  // FITS: the target column's width in bytes, at least the widest name to come; the widest of
  // targetNames when larger.
  std::size_t targetWidth = 0;
  char decimal = '.';                  // rows only: the regional decimal symbol
  std::string_view rowLineEnd = "\n";  // rows only
  // Threads formatting beside the calling one; by default one per usable core but the caller's.
  // The bytes never depend on it.
  static constexpr unsigned kEveryCore = ~0u;
  unsigned workers = kEveryCore;
  // A Simple Cone Search 1.03 answer (VOTable only): VOTable 1.1, the version of that standard,
  // with the UCD1 words its clients look for (ID_MAIN, POS_EQ_RA_MAIN, POS_EQ_DEC_MAIN and the
  // rest of that vocabulary) in place of UCD1+, and the service's description of the table. The
  // values are the same. With `overflow`, the RESOURCE says before the table that the rows were
  // cut at a limit (INFO name="QUERY_STATUS" value="OVERFLOW").
  bool coneSearch = false;
  bool overflow = false;
  // id, ra and dec (and dist) alone, without the magnitudes and the codes.
  bool positionsOnly = false;
  // Rows whose place in the catalogue is not known (the window's list keeps only each star's
  // record): no id column, and every row a star. CSV, TSV and the VOTables.
  bool unplaced = false;
  // The VOTable's description of its table, in place of the command line's or the service's.
  const char* description = nullptr;
};

// A listing written as it comes: the header when it is made, then the rows of each Add, then
// what closes the file (a VOTable's end tags) at Finish. Add and Finish return false once a
// write has failed; nothing more is written then.
class ListingWriter {
 public:
  ListingWriter(ByteSink& out, const FormatOptions& options);
  ~ListingWriter();
  ListingWriter(const ListingWriter&) = delete;
  ListingWriter& operator=(const ListingWriter&) = delete;

  bool Add(const std::vector<ListedStar>& stars);
  // The names of the targets of the rows that follow (a target list's next batch), by
  // ListedStar::target, in place of FormatOptions::targetNames: quoted or escaped for the format
  // once, here. The rows added before keep their names.
  bool SetTargetNames(const std::vector<std::string>& names);
  // The rows format only: rows listed as the window lists them, without their places.
  bool AddRows(const RowStore& rows);
  // What the search's own threads may use to make the text of the rows (CSV, TSV and the
  // VOTables, whose rows need nothing but their star; BINARY2's base64 placed), or nullptr; and
  // the text they made, in order, with the bytes of placed runs, instead of Add.
  const StarText* RunFormat() const;
  bool AddText(const std::string& text, const std::string& bytes);
  bool Finish();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Writes the whole listing to `out`: header, rows, and (VOTable) the closing elements. False
// when a write failed.
bool WriteListing(ByteSink& out, const std::vector<ListedStar>& stars,
                  const FormatOptions& options);

// The text of single values, as the data formats write them.
std::string StarId(const ListedStar& star);
std::string DegreesOfRa(std::uint32_t ra);    // RA field / 360 000, 8 decimals
std::string DegreesOfSpd(std::uint32_t spd);  // (SPD - 32 400 000) / 360 000, 8 decimals

}  // namespace zarnak
