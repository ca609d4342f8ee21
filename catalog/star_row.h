// The 54-character text row of a listed star.
//
//   cols  1-5   "HHh  "        right-ascension hours
//         6-10  "MMm  "        right-ascension minutes
//        11-20  "SS.SSs    "   right-ascension seconds of time, two decimals
//        21-26  "+DDg  "       declination sign and degrees ("-00g  " between -1 and 0 deg)
//        27-31  "MMm  "        declination arcminutes
//        32-38  "SS.SSs "      declination arcseconds, two decimals
//        39-46  "  BB.B  "     blue magnitude, or "  --,-  " above 25.0
//        47-54  "  RR.R  "     red magnitude, the same
//
// The parts are taken from the record's integer fields, so a star on a whole minute reads
// "00.00" seconds of that minute. Right-ascension seconds are rounded to hundredths on their own
// with no carry: a remainder of 89 993 to 89 999 units within its minute reads "60.00".
#pragma once

#include <string>
#include <string_view>

#include "catalog/zone_files.h"

namespace zarnak {

inline constexpr std::size_t kStarRowLength = 54;

// The line above the rows in a file of them: the window's export and the command line's rows.
inline constexpr std::string_view kExportHeader =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red";

// Writes exactly kStarRowLength characters to out (no terminator). `decimal` is the decimal
// symbol of the user's regional settings; the unreliable-magnitude text always has a comma.
void FormatStarRowTo(char* out, const ZoneRecord& record, char decimal = '.');

std::string FormatStarRow(const StarEntry& star, char decimal = '.');

// The decimal symbol of the rows, from the regional settings' symbol in UTF-8. A row has one
// byte for it, so a symbol of more than one byte (the Arabic decimal separator of Pashto,
// "\u066b") or a byte that is not plain ASCII falls back to the point: a row stays valid text
// and keeps its 54 columns. The window and zarnak-query both take their symbol from here.
char RowDecimalSymbol(std::string_view symbol);

// The count of a list: "Matching entries: " and the number of rows, plain decimal.
std::string CounterCaption(std::size_t rows);

}  // namespace zarnak
