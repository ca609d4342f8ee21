/*
 * Pins down the fixed-width text row of a star, column by column. Row() puts three raw integers in
 * a record, decodes it and formats the result; RaPart, DecPart and MagPart then cut out their
 * columns, so a change in the width of an earlier field shifts what they return. The tables settle
 * rounding, signs and unreliable magnitudes, while two seeded random runs cover damaged records
 * and agreement with floating-point arithmetic. An hour of right ascension is 5'400'000 units, and
 * a degree of declination is 360'000 units counted from the south pole.
 */
#include "catalog/star_row.h"

#include <gtest/gtest.h>

#include <random>

namespace zarnak {
namespace {

std::string Row(std::uint32_t ra, std::uint32_t spd, std::uint32_t mag, char decimal = '.') {
  return FormatStarRow(DecodeZoneRecord(ZoneRecord{ra, spd, mag}), decimal);
}
// Columns 0 to 19, closing blanks included. A second is 1'500 units: 20'000'000 leaves 20'000
// after 3 h 42 m, which reads 13.33.
std::string RaPart(std::uint32_t ra) {
  return Row(ra, kSpdOfEquator, 0).substr(0, 20);
}
// Columns 20 to 37. An arcsecond is 100 units: 48'693'900 lies 16'293'900 north of the equator,
// which is 45 degrees, 15 minutes and 3'900 units, or 39.00.
std::string DecPart(std::uint32_t spd) {
  return Row(0, spd, 0).substr(20, 18);
}
// Columns 46 to 53, the red magnitude. The argument is the whole magnitude word, so a value below
// 1'000 leaves the blue digits at 000.
std::string MagPart(std::uint32_t tenths) {
  return Row(0, 0, tenths).substr(46, 8);
}

TEST(FormatStarRow, RightAscension) {
  const struct {
    std::uint32_t ra;
    const char* text;
  } cases[] = {
      {5'400'000, "01h  00m  00.00s    "},
      {20'000'000, "03h  42m  13.33s    "},
      {0, "00h  00m  00.00s    "},
      {129'599'999, "23h  59m  60.00s    "},  // last unit of the day: no carry
      {90'000 * 7, "00h  07m  00.00s    "},   // a whole minute reads 00.00 of it
      {5'400'000 * 5 + 90'000 * 59 + 89'992, "05h  59m  59.99s    "},
      {5'400'000 * 5 + 90'000 * 59 + 89'993, "05h  59m  60.00s    "},
      {90'000 + 89'999, "00h  01m  60.00s    "},
      {1'500 * 9 + 7, "00h  00m  09.00s    "},  // 9.004 s rounds down
      {1'500 * 9 + 8, "00h  00m  09.01s    "},  // 9.005 s and a third rounds up
  };
  for (const auto& c : cases) EXPECT_EQ(RaPart(c.ra), c.text) << c.ra;
}

// Just south of the equator the whole degrees are 0, so the minus sign has to come from the full
// value: 32'220'000 is 180'000 units short of the equator and reads -00g 30m.
TEST(FormatStarRow, Declination) {
  const struct {
    std::uint32_t spd;
    const char* text;
  } cases[] = {
      {32'400'000, "+00g  00m  00.00s "},  // the equator
      {32'220'000, "-00g  30m  00.00s "},  // between -1 and 0 deg
      {32'399'999, "-00g  00m  00.01s "},
      {32'400'001, "+00g  00m  00.01s "},
      {28'620'000, "-10g  30m  00.00s "},
      {48'693'900, "+45g  15m  39.00s "},
      {64'800'000, "+90g  00m  00.00s "},
      {0, "-90g  00m  00.00s "},
      {72'000, "-89g  48m  00.00s "},  // a whole arcminute south
      {32'400'000 + 360'000 * 12 + 6'000 * 59 + 5'999, "+12g  59m  59.99s "},
  };
  for (const auto& c : cases) EXPECT_EQ(DecPart(c.spd), c.text) << c.spd;
}

TEST(FormatStarRow, Magnitudes) {
  const struct {
    std::uint32_t tenths;
    const char* text;
  } cases[] = {{175, "  17.5  "}, {99, "  09.9  "},  {0, "  00.0  "},
               {250, "  25.0  "}, {251, "  --,-  "}, {999, "  --,-  "}};
  for (const auto& c : cases) EXPECT_EQ(MagPart(c.tenths), c.text) << c.tenths;
  // The last three decimal digits are red and the three before them blue, both in tenths: 150'175
  // splits into 150 and 175. A value of 250 still prints; 251 does not.
  EXPECT_EQ(Row(0, 0, 150'175).substr(38), "  15.0    17.5  ");
  EXPECT_EQ(Row(0, 0, 1'937'251'099).substr(38), "  --,-    09.9  ");  // higher digits unused
}

// A negative magnitude word (a flagged star) shows the magnitudes of its absolute value.
TEST(FormatStarRow, FlaggedStarsShowTheMagnitudesOfTheAbsoluteValue) {
  const struct {
    std::uint32_t mag;
    const char* text;
  } cases[] = {
      {0u - 15'175u, "  01.5    17.5  "},         // not 95.2 and 12.1
      {0xffffffffu, "  00.0    00.1  "},          // -1
      {0x80000000u, "  --,-    --,-  "},          // INT32_MIN: 48.3 and 64.8
      {0u - 1'042'150'175u, "  15.0    17.5  "},  // quality 1, field 042
      {0u - 2'147'251'099u, "  --,-    09.9  "},
  };
  for (const auto& c : cases) EXPECT_EQ(Row(0, 0, c.mag).substr(38), c.text) << c.mag;
}

TEST(FormatStarRow, WholeRowAndDecimalSymbol) {
  EXPECT_EQ(Row(20'000'000, 48'693'900, 12'150'175),
            "03h  42m  13.33s    +45g  15m  39.00s   15.0    17.5  ");
  EXPECT_EQ(Row(20'000'000, 48'693'900, 12'150'175, ','),
            "03h  42m  13,33s    +45g  15m  39,00s   15,0    17,5  ");
  // The unreliable text keeps its comma under any decimal symbol.
  EXPECT_EQ(Row(0, 0, 999'999, '.').substr(38), "  --,-    --,-  ");
}

// The regional settings' symbol as the rows take it: one plain byte, or else the point.
TEST(FormatStarRow, DecimalSymbolOfTheRegionalSettings) {
  struct Case {
    const char* name;
    std::string_view symbol;  // UTF-8
    char expected;
  };
  const Case cases[] = {
      {"point", ".", '.'},
      {"comma", ",", ','},
      {"Arabic decimal separator (Pashto, Persian)", "\u066b", '.'},
      {"Arabic comma", "\u060c", '.'},
      {"momayyez", "\u2396", '.'},
      {"a Latin-1 byte alone", "\xb7", '.'},
      {"nothing", "", '.'},
      {"a blank", " ", '.'},
      {"two plain bytes", ",,", '.'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RowDecimalSymbol(c.symbol), c.expected) << c.name;
    const std::string row = Row(20'000'000, 48'693'900, 12'150'175, RowDecimalSymbol(c.symbol));
    // The test holds whether char is signed or not: a byte above 0x7f is either negative and fails
    // the first half, or large and fails the second.
    for (char ch : row) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << c.name << ": " << row;
  }
}

// Any record, damaged ones included, gives 54 printable characters.
TEST(FormatStarRow, AlwaysFiftyFourPrintableCharacters) {
  std::mt19937 random(7);
  std::uniform_int_distribution<std::uint32_t> any;
  for (int i = 0; i < 20000; ++i) {
    // The first three rounds force both coordinates to the largest word, which random draws would
    // hardly ever reach.
    const ZoneRecord r{i < 3 ? 0xffffffffu : any(random), i < 3 ? 0xffffffffu : any(random),
                       any(random)};
    const std::string row = FormatStarRow(DecodeZoneRecord(r));
    ASSERT_EQ(row.size(), kStarRowLength);
    for (char c : row) ASSERT_TRUE(c >= 0x20 && c < 0x7f) << row;
  }
  // Hours or degrees that need more than two digits become asterisks, which keeps the width. Here
  // the hours are 795; the 1'967'295 units left over still give 21 m 51.53 s.
  EXPECT_EQ(Row(0xffffffffu, 0xffffffffu, 0).substr(0, 26), "**h  21m  51.53s    +**g  ");
}

// Away from whole minutes the integer parts agree with the double arithmetic of the row layout.
TEST(FormatStarRow, AgreesWithDoubleArithmeticAwayFromWholeMinutes) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::uint32_t> ra(0, 129'599'999), spd(0, 64'800'000);
  for (int i = 0; i < 20000; ++i) {
    const std::uint32_t r = ra(random), s = spd(random);
    // Close to a whole minute, truncating a double can land on either side of it, so those values
    // are left out. Elsewhere no tie in rounding can arise: half a hundredth of a second is 7.5
    // units, and declination units are exact hundredths.
    if (r % 90'000 < 10 || r % 90'000 > 89'990 || s % 6'000 < 10 || s % 6'000 > 5'990) continue;
    const StarEntry star = DecodeZoneRecord(ZoneRecord{r, s, 0});
    const double x = star.raHours;
    const double h = std::trunc(x), m = std::trunc((x - h) * 60), sec = (x - h - m / 60) * 3600;
    const double d = star.decDegrees;
    const double g = std::trunc(d), mr = std::trunc((d - g) * 60),
                 ds = std::fabs((d - g - mr / 60) * 3600);
    char expected[64];
    std::snprintf(expected, sizeof expected,
                  "%02.0fh  %02.0fm  %05.2fs    %s%02.0fg  %02.0fm  %05.2fs ", h, m, sec,
                  d < 0 ? "-" : "+", std::fabs(g), std::fabs(mr), ds);
    ASSERT_EQ(FormatStarRow(star).substr(0, 38), expected) << r << " " << s;
  }
}

}  // namespace
}  // namespace zarnak
