// A star record to its row: any 12 bytes must give exactly 54 printable characters, in the
// row's columns, whose numbers read back to the decoded star.
//
// Input: the 12 bytes of a record, then optionally one byte choosing the decimal symbol.
#include <cmath>
#include <cstdio>
#include <string>

#include "catalog/star_row.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

int Digits(const std::string& row, std::size_t at, std::size_t count) {
  int value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    ZARNAK_FUZZ_CHECK(row[i] >= '0' && row[i] <= '9');
    value = value * 10 + (row[i] - '0');
  }
  return value;
}

// "SS.ss" at `at`, in hundredths.
int Hundredths(const std::string& row, std::size_t at, char decimal) {
  ZARNAK_FUZZ_CHECK(row[at + 2] == decimal);
  return Digits(row, at, 2) * 100 + Digits(row, at + 3, 2);
}

// "  BB.B  " or, above 25.0, "  --,-  ".
void CheckMagnitude(const std::string& field, double magnitude, char decimal) {
  if (magnitude > 25.0) {
    ZARNAK_FUZZ_CHECK(field == "  --,-  ");
    return;
  }
  char expected[16];
  std::snprintf(expected, sizeof expected, "  %04.1f  ", magnitude);
  expected[4] = decimal;
  ZARNAK_FUZZ_CHECK(field == expected);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kZoneRecordSize) return 0;
  const char decimal = size > kZoneRecordSize && (data[kZoneRecordSize] & 1) ? ',' : '.';
  const StarEntry star = DecodeZoneRecord(data);
  const std::string row = FormatStarRow(star, decimal);

  ZARNAK_FUZZ_CHECK(row.size() == kStarRowLength);
  ZARNAK_FUZZ_CHECK(fuzz::AllPrintable(row));
  char direct[kStarRowLength];
  FormatStarRowTo(direct, ParseZoneRecord(data), decimal);
  ZARNAK_FUZZ_CHECK(row == std::string(direct, kStarRowLength));

  // The fixed texts between the numbers.
  ZARNAK_FUZZ_CHECK(row.substr(2, 3) == "h  " && row.substr(7, 3) == "m  " &&
                    row.substr(15, 5) == "s    " && row.substr(23, 3) == "g  " &&
                    row.substr(28, 3) == "m  " && row.substr(36, 2) == "s ");

  // Right ascension: hours, minutes and seconds (rounded to hundredths) add up to the star's.
  // Hours of 100 or more only come from a damaged record and read "**".
  const int raMinutes = Digits(row, 5, 2);
  const int raSeconds = Hundredths(row, 10, decimal);
  ZARNAK_FUZZ_CHECK(raMinutes < 60 && raSeconds <= 6000);
  if (row.substr(0, 2) == "**") {
    ZARNAK_FUZZ_CHECK(star.raHours >= 100);
  } else {
    const double shown = Digits(row, 0, 2) * 3600.0 + raMinutes * 60.0 + raSeconds / 100.0;
    ZARNAK_FUZZ_CHECK(std::fabs(shown - star.raHours * 3600.0) <= 0.005 + 1e-6);
  }

  // Declination: the sign, then degrees, arcminutes and arcseconds, exact to 0.01".
  ZARNAK_FUZZ_CHECK(row[20] == (star.record.spd < kSpdOfEquator ? '-' : '+'));
  const int decMinutes = Digits(row, 26, 2);
  const int decSeconds = Hundredths(row, 31, decimal);
  ZARNAK_FUZZ_CHECK(decMinutes < 60 && decSeconds < 6000);
  if (row.substr(21, 2) == "**") {
    ZARNAK_FUZZ_CHECK(std::fabs(star.decDegrees) >= 100);
  } else {
    const double shown = Digits(row, 21, 2) * 3600.0 + decMinutes * 60.0 + decSeconds / 100.0;
    ZARNAK_FUZZ_CHECK(std::fabs(shown - std::fabs(star.decDegrees) * 3600.0) <= 1e-4);
  }

  CheckMagnitude(row.substr(38, 8), star.blueMag, decimal);
  CheckMagnitude(row.substr(46, 8), star.redMag, decimal);
  return 0;
}
