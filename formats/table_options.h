// What a table of listed stars is to be, as its caller says it: the format, the columns, and
// what each format needs besides (the rows' decimal symbol and line end, the VOTable's version,
// words and description, the FITS header's cards). Every caller builds one of these for its own
// tables: the command line from its options, the service for its cone search answers, the
// window for the tables it sends.
//
// The columns, per star, in this order: [target,] [id,] ra, dec[, bmag, rmag, gsc, field, q]
// [, dist]. id is "ZZZZ-NNNNNNNN", the zone and the record number in its star file counted from
// 1; ra and dec are decimal degrees, made exactly from the integer fields; a magnitude above 25.0
// is empty (null); gsc is 1 for a star flagged as correlated with a Guide Star Catalog entry;
// field is the field (plate) number, q the quality digit; dist is the distance from the cone's
// centre (or the target) in arcminutes. formats/table_writer.h says how each format writes them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zarnak {

enum class ListFormat { Rows, Csv, Tsv, VoTable, VoTableBinary2, Fits };

// Which columns a table has (the rows format has the window's columns whatever these say).
struct Columns {
  // A leading target column when not null: the names of the targets, by ListedStar::target. A
  // list searched in batches hands each batch's names to the writer's SetTargetNames.
  const std::vector<std::string>* targetNames = nullptr;
  // The star's place in the catalogue. Rows whose place is not known (the window's list keeps
  // only each star's record) have no id, and every one of them is a star; with the id, a row
  // numbered 0 is a target's with no star (IsEmptyRow).
  bool id = true;
  // bmag, rmag, gsc, field and q; without them the positions alone.
  bool photometry = true;
  // The distance from the centre of the cone, or from the target with a target column.
  bool distance = false;
};

// The rows format's lines: the regional decimal symbol and the line end.
struct RowLayout {
  char decimal = '.';
  std::string_view lineEnd = "\n";
};

// The vocabulary of the FIELDs' UCDs: UCD1+ (VOTable 1.2 and later), or the UCD1 words the
// clients of a Simple Cone Search 1.03 look for (ID_MAIN, POS_EQ_RA_MAIN, ...).
enum class UcdWords { Ucd1Plus, Ucd1 };
enum class VoTableVersion { V1_4, V1_1 };

// What a VOTable says besides its rows. The values are the same in every version.
struct VoTableHead {
  VoTableVersion version = VoTableVersion::V1_4;
  UcdWords ucd = UcdWords::Ucd1Plus;
  std::string description;  // the TABLE's DESCRIPTION, none when empty
  // The RESOURCE says before the table that the rows were cut at a limit (INFO
  // name="QUERY_STATUS" value="OVERFLOW").
  bool overflow = false;
};

// A header card: a keyword with a text, whole-number, real or logical value, or (an empty
// keyword) a HISTORY card's text. Texts may hold any bytes: a header is ASCII, and the writer
// puts every other byte (and % itself) as %XX.
struct FitsCard {
  enum class Kind { Text, Integer, Real, Logical, History } kind = Kind::History;
  std::string keyword;
  std::string text;       // Text and History
  long long integer = 0;  // Integer, and Logical (0 or 1)
  double real = 0;
  std::string comment;
};

// What a FITS file says besides its table: the cards of the primary header (what wrote the
// file) and of the table's (what it lists), after the table's own; and the target column's
// width in characters of FITS text (formats/fits_text.h), at least the widest name to come (the
// widest of the first names when wider).
struct FitsHead {
  std::vector<FitsCard> primary;
  std::vector<FitsCard> table;
  std::size_t targetWidth = 0;
};

struct TableOptions {
  ListFormat format = ListFormat::Rows;
  Columns columns;
  RowLayout rows;       // the rows format's
  VoTableHead votable;  // the VOTables'
  FitsHead fits;        // the FITS table's
  // Threads formatting beside the calling one; by default one per usable core but the caller's.
  // The bytes never depend on it.
  static constexpr unsigned kEveryCore = ~0u;
  unsigned workers = kEveryCore;
};

}  // namespace zarnak
