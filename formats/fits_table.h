// The FITS format: one binary table (BINTABLE extension "STARS") after an empty primary HDU,
// written by CFITSIO as the rows come, so that the table is never held in memory.
//
// Its columns are those of the column set (formats/table_options.h), in FITS types:
//
//   target  nA  the target's name in FITS text (formats/fits_text.h: ASCII, other bytes as
//               %XX, said by the column's TCOMM), padded with NUL, as wide as
//               FitsHead::targetWidth or the widest name, fixed before the first row
//   id      13A "ZZZZ-NNNNNNNN"
//   ra      D   deg, RA field / 360 000, the double nearest to it
//   dec     D   deg, (SPD field - 32 400 000) / 360 000, the same
//   bmag    E   mag, NaN above 25.0
//   rmag    E   mag, NaN above 25.0
//   gsc     L   T for a star flagged as correlated with a Guide Star Catalog entry
//   field   I   the field (plate) number
//   q       I   the quality digit
//   dist    D   arcmin, from the cone's centre or the target
//
// A row with no star (a target with none) has only its target: NaN for the numbers, a blank id,
// TNULL (-32768) for field and q, a null logical for gsc. Each column has its TUNIT and, as the
// VOTable's FIELDs, its TUCD; the table says RADESYS 'ICRS' and EQUINOX 2000, then the caller's
// cards (FitsHead), which describe what was listed. Nothing is dated here, so the same cards
// and rows make the same bytes on every system.
//
// The rows are made as the table holds them (big-endian, by formats/binary_row.h) on every core,
// or on the search's threads for a rectangle, and handed to CFITSIO a piece at a time
// (fits_write_tblbytes), which passes them to the file as they are. CHECKSUM and DATASUM are
// written as the FITS checksum convention has them. The data's sum is made as the rows are
// written, so the table is never read back from the disk; only the header is, once, for its own
// sum.
//
// How CFITSIO writes into a file that replaces the target whole or leaves it as it was: it
// writes through an I/O driver of ours ("zarnak://", fits_io_driver.h) over a random-access
// sink (export/byte_sink.h), which is the temporary file of export/replacement_file.h.
#pragma once

#include <memory>

#include "export/byte_sink.h"
#include "formats/table_options.h"
#include "formats/table_writer.h"

namespace zarnak {

// The writer of a FITS table over `sink` (formats/format_writer.h over the FITS format), which
// MakeTableWriter gives for ListFormat::Fits.
std::unique_ptr<TableWriter> MakeFitsTableWriter(RandomAccessSink& sink,
                                                 const TableOptions& options);

}  // namespace zarnak
