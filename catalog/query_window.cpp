/*
 * Turns the texts of the filter fields into a query window and tests fields and window against
 * their limits. ReadField takes the numeric part that NumericPartLength measures, and both
 * IsOutOfRange and ComputeQueryWindow read their fields through it. ComputeQueryWindow tests no
 * ranges itself, so its result still has to go through IsAcceptable.
 */
#include "catalog/query_window.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace zarnak {

namespace {
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
}  // namespace

std::size_t NumericPartLength(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  if (i < text.size() && text[i] == '-') ++i;
  bool digits = false, point = false;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i])) {
      digits = true;
    } else if (text[i] == '.' && !point) {
      // A second point ends the number: "1.2.3" gives length 3.
      point = true;
    } else {
      break;
    }
  }
  // The length includes leading blanks and the sign, so ReadField has to step over them again.
  return digits ? i : 0;
}

double ReadField(std::string_view text) {
  const std::size_t end = NumericPartLength(text);
  if (end == 0) return 0.0;
  std::size_t begin = 0;
  while (IsBlank(text[begin])) ++begin;
  const bool negative = text[begin] == '-';
  if (negative) ++begin;
  // from_chars wants at least one digit before a lone trailing point: "5." reads as "5".
  std::string_view number = text.substr(begin, end - begin);
  if (!number.empty() && number.back() == '.') number.remove_suffix(1);
  double value = 0.0;
  // Declared out here because `number` may point into it until the conversion is done.
  std::string padded;
  if (!number.empty() && number.front() == '.') {
    padded.assign(1, '0');
    padded.append(number);
    number = padded;
  }
  const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too many digits for a double: huge when a digit before the point is not 0, else tiny.
    const std::string_view whole = number.substr(0, number.find('.'));
    const bool huge = whole.find_first_not_of('0') != std::string_view::npos;
    value = huge ? std::numeric_limits<double>::infinity() : 0.0;
  }
  return negative ? -value : value;
}

// 12 h 30 m 36 s gives 12 + 0.5 + 0.01 = 12.51.
double CornerHours(double hours, double minutes, double seconds) {
  return hours + minutes / 60 + seconds / 3600;
}

// Only `south` sets the sign, and it applies to the whole sum: 0 degrees 30 minutes south gives
// -0.5, and a minus typed before the degrees is dropped.
double CornerDegrees(double degrees, double arcminutes, double arcseconds, bool south) {
  const double value = std::fabs(degrees) + arcminutes / 60 + arcseconds / 3600;
  return south ? -value : value;
}

// Equal corners and equal limits pass. A rectangle across 0 h, such as 23 h to 1 h, does not.
bool IsAcceptable(const QueryWindow& q) {
  return q.raUpper <= 24 && q.raUpper >= 0 && q.raLower <= 24 && q.raLower >= 0 &&
         q.decUpper <= 90 && q.decUpper >= -90 && q.decLower <= 90 && q.decLower >= -90 &&
         q.raUpper >= q.raLower && q.decUpper >= q.decLower && q.faintLimit >= q.brightLimit;
}

// An empty field reads as 0, which lies inside the range of every rule in kFieldRules, so it is
// not reported.
bool IsOutOfRange(const FieldRule& rule, std::string_view text) {
  const double value = ReadField(text);
  return value > rule.highest || value < rule.lowest;
}

FieldTexts DefaultFieldTexts() {
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) texts[i] = kFieldRules[i].defaultText;
  return texts;
}

// The default texts without south give raUpper 2 / 60 = 0.033 and decUpper 10 / 60 = 0.167, with
// both lower corners 0. With south2 set, decUpper turns negative, falls below decLower and
// IsAcceptable refuses the window.
QueryWindow ComputeQueryWindow(const FieldTexts& texts, bool south1, bool south2) {
  const auto value = [&texts](FilterField field) { return ReadField(texts[IndexOf(field)]); };
  using enum FilterField;
  QueryWindow query;
  query.raLower = CornerHours(value(Ra1Hours), value(Ra1Minutes), value(Ra1Seconds));
  query.decLower =
      CornerDegrees(value(Dec1Degrees), value(Dec1Arcminutes), value(Dec1Arcseconds), south1);
  query.raUpper = CornerHours(value(Ra2Hours), value(Ra2Minutes), value(Ra2Seconds));
  query.decUpper =
      CornerDegrees(value(Dec2Degrees), value(Dec2Arcminutes), value(Dec2Arcseconds), south2);
  query.faintLimit = value(MaximumMagnitude);
  query.brightLimit = value(MinimumMagnitude);
  return query;
}

}  // namespace zarnak
