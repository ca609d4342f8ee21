#include "catalog/zone_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tools/sample_catalog.h"

namespace zarnak {
namespace {

TEST(ZoneOfDeclination, MapsDeclinationToZone) {
  const struct {
    double dec;
    int zone;
  } cases[] = {
      {-90, 0},    {-82.5, 75},           {-82.5000001, 0},
      {-7.5, 825}, {-0.0001, 825},        {0, 900},
      {10, 975},   {82.5, 1725},          {89.99, 1725},
      {90, 1800},  {-1e300, -75'000'000}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneOfDeclination(c.dec), c.zone) << c.dec;
}

TEST(RaBinOf, MapsRightAscensionToIndexBin) {
  const struct {
    double ra;
    int bin;
  } cases[] = {{0, 0},   {0.2499, 0}, {0.25, 1},  {23.99, 95},
               {24, 96}, {24.9, 99},  {-0.3, -1}, {1e300, 1'000'000}};
  for (const auto& c : cases) EXPECT_EQ(RaBinOf(c.ra), c.bin) << c.ra;
}

TEST(ZoneFilePath, JoinsRootSeparatorAndFourDigitZone) {
  EXPECT_EQ(ZoneFilePath("e:", 75, ".cat", '\\'), "e:\\zone0075.cat");
  EXPECT_EQ(ZoneFilePath("e:", 0, ".acc", '\\'), "e:\\zone0000.acc");
  EXPECT_EQ(ZoneFilePath("/media/cdrom", 1725, ".acc", '/'), "/media/cdrom/zone1725.acc");
  EXPECT_EQ(ZoneFilePath("/data", 900, ".cat"),
            std::string("/data") + kPathSeparator + "zone0900.cat");
}

TEST(ParseFirstRecordField, ReadsCharactersElevenToSeventeen) {
  const struct {
    const char* line;
    std::optional<std::uint64_t> n;
  } cases[] = {
      {" 0.00     1234567     1\n", 1234567},       // digits fill the field exactly
      {"xxxxxxxxxx      1yyyyyyyyyyyyy", 1},        // six blanks and 1
      {"xxxxxxxxxx   1234yyyyyyyyyyyyy", 1234},     // three blanks and 1234
      {"xxxxxxxxxx 12 34yyyyyyyyyyyyy", 1234},      // blanks inside are skipped
      {"xxxxxxxxxx12a4567yyyyyyyyyyyy", 12},        // reading stops at a letter
      {"xxxxxxxxxx99999999999999999999", 9999999},  // only seven characters count
      {"xxxxxxxxxx       yyyyyyyyyyyyy", std::nullopt},
      {"xxxxxxxxxxabcdefgyyyyyyyyyyyyy", std::nullopt},
      {"xxxxxxxxxx-1     yyyyyyyyyyyyy", std::nullopt},
      {"xxxxxxxxxx      0yyyyyyyyyyyyy", 0},
      {"short", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFirstRecordField(c.line), c.n) << c.line;
}

// The larger catalogues' zones have first records of eight digits and more: the number, right-
// aligned in characters 6 to 17, goes on to the left of character 11 while there are digits.
TEST(ParseFirstRecordField, ReadsEightDigitsAndMoreIntoCharactersSixToTen) {
  const struct {
    const char* line;
    std::optional<std::uint64_t> n;
  } cases[] = {
      {" 0.00    20000000     19237\n", 20'000'000},  // seven zeros in 11 to 17
      {"23.75    12345678         0\n", 12'345'678},
      {" 6.00    99999999   1234567\n", 99'999'999},
      {"23.75123456789012         0\n", 123'456'789'012},  // all twelve characters
      {"23.75   3 1234567         0\n", 1'234'567},        // a blank ends the digits leftwards
      {"xxxxx   12 345678yyyyyyyyyyyyy", 345'678},         // a blank in character 11: no more
      {"xxxxx12345 abcdefyyyyyyyyyyyyy", std::nullopt},    // digits only left of the field
      {"xxxxx99999abcdefgyyyyyyyyyyyyy", std::nullopt},
      {"xxxxx1 2341234567yyyyyyyyyyyy", 2'341'234'567},
      {"xxxxx    10000000", 10'000'000},  // the line may end after the field
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFirstRecordField(c.line), c.n) << c.line;

  // The index lines the sample catalogue writes read back, whatever the number of digits.
  for (std::uint32_t n : {1u, 9'999'999u, 10'000'000u, 20'000'000u, 43'106'891u, 4'294'967'295u})
    EXPECT_EQ(ParseFirstRecordField(AccLine(7, n, 0)), n) << n;
}

// The index of a zone larger than ten million records, as zarnak-sample writes the zones of an
// A2.0-sized catalogue: every line reads back as the first record of its bin.
TEST(BuildIndex, LinesOfEightDigitsReadBack) {
  std::vector<ZoneRecord> records(10'000'000, ZoneRecord{0, 0, 0});
  records.push_back({kRaUnitsPerHour * 5 / 4, 0, 0});  // bin 5
  const std::string index = BuildIndex(records);
  ASSERT_EQ(index.size(), kRaBins * kAccLineSize);
  for (int bin = 0; bin < kRaBins; ++bin) {
    const std::uint64_t expected = bin == 0 ? 1 : bin <= 5 ? 10'000'001 : 10'000'002;
    EXPECT_EQ(
        ParseFirstRecordField(std::string_view(index).substr(bin * kAccLineSize, kAccLineSize)),
        expected)
        << bin;
  }
}

// The magnitude word is signed: a negative word flags the star, and the digits of its absolute
// value are QFFFBBBRRR.
TEST(DecodeZoneRecord, DecodesBigEndianFields) {
  const struct {
    unsigned char bytes[12];
    std::uint32_t ra, spd, mag;
    double raHours, decDegrees, blue, red;
    bool flag;
    int quality, field;
  } cases[] = {
      {{0x00, 0x52, 0x65, 0xC0, 0x01, 0xEE, 0x62, 0x80, 0x00, 0xB9, 0x65, 0x9F},
       5'400'000,
       32'400'000,
       12'150'175,
       1.0,
       0.0,
       15.0,
       17.5,
       false,
       0,
       12},
      {{0x01, 0x31, 0x2D, 0x00, 0x01, 0xB4, 0xB4, 0xE0, 0x00, 0x00, 0x00, 0xAF},
       20'000'000,
       28'620'000,
       175,
       20'000'000 / 5'400'000.0,
       -10.5,
       0.0,
       17.5,
       false,
       0,
       0},
      // -1: the absolute value 1 gives 00.0 and 00.1.
      {{0x00, 0x00, 0x00, 0x00, 0x03, 0xDC, 0xC5, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       0,
       64'800'000,
       4'294'967'295u,
       0.0,
       90.0,
       0.0,
       0.1,
       true,
       0,
       0},
      // -15 175, which read unsigned would be 4 294 952 121 (95.2 and 12.1).
      {{0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xC4, 0xB9},
       1,
       0,
       4'294'952'121u,
       1 / 5'400'000.0,
       -90.0,
       1.5,
       17.5,
       true,
       0,
       0},
      // -1 042 150 175: quality 1, field 042, blue 15.0, red 17.5.
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC1, 0xE2, 0x0C, 0xE1},
       0,
       0,
       0u - 1'042'150'175u,
       0.0,
       -90.0,
       15.0,
       17.5,
       true,
       1,
       42},
      // INT32_MIN: the absolute value 2 147 483 648.
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00},
       0,
       0,
       0x80000000u,
       0.0,
       -90.0,
       48.3,
       64.8,
       true,
       2,
       147},
      // INT32_MAX, the largest word read as it stands.
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x7F, 0xFF, 0xFF, 0xFF},
       0,
       0,
       0x7fffffffu,
       0.0,
       -90.0,
       48.3,
       64.7,
       false,
       2,
       147},
  };
  for (const auto& c : cases) {
    const StarEntry star = DecodeZoneRecord(c.bytes);
    EXPECT_EQ(star.record.ra, c.ra);
    EXPECT_EQ(star.record.spd, c.spd);
    EXPECT_EQ(star.record.mag, c.mag);
    EXPECT_EQ(star.raHours, c.raHours);
    EXPECT_EQ(star.decDegrees, c.decDegrees);
    EXPECT_EQ(star.blueMag, c.blue) << c.mag;
    EXPECT_EQ(star.redMag, c.red) << c.mag;
    EXPECT_EQ(star.GscFlag, c.flag) << c.mag;
    EXPECT_EQ(star.Quality, c.quality) << c.mag;
    EXPECT_EQ(star.FieldNumber, c.field) << c.mag;
  }
}

}  // namespace
}  // namespace zarnak
