// The query window, the sky rectangle and magnitude band a search lists, and the rules of the
// fields it is entered in, with no windowing code: how a field's text reads as a number, which
// values each of the filters dialog's fourteen fields takes, how the fields add up to a query
// window, and which query windows are acceptable. The filters dialog and zarnak-query share
// them.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace zarnak {

// The search parameters, as the filters dialog leaves them. All 0 until it is first confirmed.
struct QueryWindow {
  double raLower = 0;      // corner 1, decimal hours
  double raUpper = 0;      // corner 2, decimal hours
  double decLower = 0;     // corner 1, decimal degrees, negative south
  double decUpper = 0;     // corner 2, decimal degrees, negative south
  double faintLimit = 0;   // faint end of the magnitude band
  double brightLimit = 0;  // bright end of the magnitude band
};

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

// The fourteen fields of the filters dialog, in the order the dialog numbers them: the right
// ascension and declination of corner 1, then corner 2's right ascension hours, the magnitude
// band's maximum (the faint end) and minimum (the bright end), and the rest of corner 2.
enum class FilterField : std::size_t {
  Ra1Hours,
  Ra1Minutes,
  Ra1Seconds,
  Dec1Degrees,
  Dec1Arcminutes,
  Dec1Arcseconds,
  Ra2Hours,
  MaximumMagnitude,
  MinimumMagnitude,
  Ra2Minutes,
  Ra2Seconds,
  Dec2Degrees,
  Dec2Arcminutes,
  Dec2Arcseconds,
};

inline constexpr std::size_t kFieldCount = 14;

// Where a field stands in kFieldRules, FieldTexts and the dialog's fields().
constexpr std::size_t IndexOf(FilterField field) {
  return static_cast<std::size_t>(field);
}

// The rule of one text field of the filters dialog: the field, its text when the dialog is
// created, the range its value keeps (both ends included), and the text that replaces an entry
// outside it.
struct FieldRule {
  FilterField field;
  std::string_view defaultText;
  double lowest;
  double highest;
  std::string_view putBackText;
};

// The fourteen fields in the order of FilterField. The minutes of corner 2 start at "2" and
// its arcminutes at "10", but both are put back to "0".
inline constexpr std::array<FieldRule, kFieldCount> kFieldRules{{
    {FilterField::Ra1Hours, "0", 0, 24, "0"},
    {FilterField::Ra1Minutes, "0", 0, 59, "0"},
    {FilterField::Ra1Seconds, "0.00", 0, 59.99, "0.00"},
    {FilterField::Dec1Degrees, "0", 0, 90, "0"},
    {FilterField::Dec1Arcminutes, "0", 0, 59, "0"},
    {FilterField::Dec1Arcseconds, "0.00", 0, 59.99, "0.00"},
    {FilterField::Ra2Hours, "0", 0, 24, "0"},
    {FilterField::MaximumMagnitude, "25.0", -2, 25, "25.0"},
    {FilterField::MinimumMagnitude, "-2.0", -2, 25, "-2.0"},
    {FilterField::Ra2Minutes, "2", 0, 59, "0"},
    {FilterField::Ra2Seconds, "0.00", 0, 59.99, "0.00"},
    {FilterField::Dec2Degrees, "0", 0, 90, "0"},
    {FilterField::Dec2Arcminutes, "10", 0, 59, "0"},
    {FilterField::Dec2Arcseconds, "0.00", 0, 59.99, "0.00"},
}};

constexpr bool RulesInFieldOrder() {
  for (std::size_t i = 0; i < kFieldCount; ++i)
    if (IndexOf(kFieldRules[i].field) != i) return false;
  return true;
}
static_assert(RulesInFieldOrder(), "kFieldRules[i] is the rule of FilterField i");

constexpr const FieldRule& RuleOf(FilterField field) {
  return kFieldRules[IndexOf(field)];
}

// Whether a field's text has to be put back: its value lies outside the field's range. The
// comparisons are strict, so the ends themselves stay; a put-back text never has to.
bool IsOutOfRange(const FieldRule& rule, std::string_view text);

// The texts of the fourteen fields, in the order of FilterField.
using FieldTexts = std::array<std::string, kFieldCount>;

// The texts the fields hold when the dialog is created.
FieldTexts DefaultFieldTexts();

// The query window that the fields and the two "South" boxes stand for, computed as "Ok!" does
// before its acceptance test: raLower from corner 1's right ascension, decLower from its
// declination (negated when `south1`), raUpper and decUpper likewise from corner 2 (decUpper
// negated when `south2`), faintLimit from the maximum magnitude and brightLimit from the
// minimum.
QueryWindow ComputeQueryWindow(const FieldTexts& texts, bool south1, bool south2);

}  // namespace zarnak
