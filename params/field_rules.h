// The rules of the search-parameter fields, with no windowing code: how a field's text reads as
// a number, how a corner's parts add up, and which search windows are acceptable.
#pragma once

#include <cstddef>
#include <string_view>

#include "catalog/search.h"

namespace zarnak {

// Length of the leading numeric part of `text`: blanks, then an optional minus sign, digits and
// at most one ".". Zero when the text does not begin with a number.
std::size_t NumericPartLength(std::string_view text);

// A field's value: its leading numeric part read as a decimal number; 0 when the text does not
// begin with one (empty, letters, a lone "-" or "."). Text after the number is ignored. Any
// text is safe: a number too large for a double reads as an infinity of its sign.
double ReadField(std::string_view text);

// A right ascension from hours, minutes and seconds: h + m / 60 + s / 3600.
double CornerHours(double hours, double minutes, double seconds);
// A declination from degrees, arcminutes and arcseconds: |d| + m / 60 + s / 3600, negated for
// a corner south of the equator.
double CornerDegrees(double degrees, double arcminutes, double arcseconds, bool south);

// Corner 2 must not lie before corner 1, both inside the sky, and the faint limit not brighter
// than the bright one.
bool IsAcceptable(const QueryWindow& query);

}  // namespace zarnak
