// The rules of the search-parameter fields, with no windowing code: how a field's text reads as
// a number, which values each of the filters dialog's fourteen fields takes, how the fields add
// up to a search window, and which search windows are acceptable.
#pragma once

#include <array>
#include <cstddef>
#include <string>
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

// One text field of the filters dialog: its control, its text when the dialog is created, the
// range its value keeps (both ends included), and the text that replaces an entry outside it.
struct FieldRule {
  std::string_view control;
  std::string_view defaultText;
  double lowest;
  double highest;
  std::string_view putBackText;
};

inline constexpr std::size_t kFieldCount = 14;

// The fourteen fields by control number: kFieldRules[0] is Text1, kFieldRules[13] is Text14.
// Corner 1 is Text1-Text6 (h, m, s, degrees, ', "), corner 2 is Text7, Text10-Text14, and the
// magnitude band is Text8 (maximum, the faint end) and Text9 (minimum, the bright end).
// Text10 and Text13 start at "2" and "10" but are put back to "0".
inline constexpr std::array<FieldRule, kFieldCount> kFieldRules{{
    {"Text1", "0", 0, 24, "0"},            // corner 1, right ascension, hours
    {"Text2", "0", 0, 59, "0"},            // corner 1, right ascension, minutes
    {"Text3", "0.00", 0, 59.99, "0.00"},   // corner 1, right ascension, seconds
    {"Text4", "0", 0, 90, "0"},            // corner 1, declination, degrees
    {"Text5", "0", 0, 59, "0"},            // corner 1, declination, arcminutes
    {"Text6", "0.00", 0, 59.99, "0.00"},   // corner 1, declination, arcseconds
    {"Text7", "0", 0, 24, "0"},            // corner 2, right ascension, hours
    {"Text8", "25.0", -2, 25, "25.0"},     // maximum magnitude
    {"Text9", "-2.0", -2, 25, "-2.0"},     // minimum magnitude
    {"Text10", "2", 0, 59, "0"},           // corner 2, right ascension, minutes
    {"Text11", "0.00", 0, 59.99, "0.00"},  // corner 2, right ascension, seconds
    {"Text12", "0", 0, 90, "0"},           // corner 2, declination, degrees
    {"Text13", "10", 0, 59, "0"},          // corner 2, declination, arcminutes
    {"Text14", "0.00", 0, 59.99, "0.00"},  // corner 2, declination, arcseconds
}};

// Whether a field's text has to be put back: its value lies outside the field's range. The
// comparisons are strict, so the ends themselves stay; a put-back text never has to.
bool IsOutOfRange(const FieldRule& rule, std::string_view text);

// The texts of the fourteen fields, in the order of kFieldRules (by control number).
using FieldTexts = std::array<std::string, kFieldCount>;

// The texts the fields hold when the dialog is created.
FieldTexts DefaultFieldTexts();

// The search window that the fields and the two "South" boxes stand for, computed as "Ok!"
// does before its acceptance test: raLower from Text1-Text3, decLower from Text4-Text6 (negated
// when `south1`), raUpper from Text7, Text10, Text11, decUpper from Text12-Text14 (negated
// when `south2`), faintLimit from Text8 and brightLimit from Text9.
QueryWindow ComputeQueryWindow(const FieldTexts& texts, bool south1, bool south2);

}  // namespace zarnak
