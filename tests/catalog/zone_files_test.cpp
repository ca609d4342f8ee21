#include "catalog/zone_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "catalog/sample_catalog.h"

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

// Characters 6 to 17 are read whole: blanks, then digits to the field's end.
TEST(ParseFirstRecordField, ReadsCharactersSixToSeventeenWhole) {
  const struct {
    const char* line;
    std::optional<std::uint64_t> n;
  } cases[] = {
      {" 0.00     1234567     1\n", 1234567},
      {"xxxxx           1yyyyyyyyyyyyy", 1},
      {"xxxxx        1234yyyyyyyyyyyyy", 1234},
      {" 0.00    20000000     19237\n", 20'000'000},
      {"23.75123456789012         0\n", 123'456'789'012},  // all twelve characters
      {"xxxxx           0yyyyyyyyyyyyy", 0},
      {"xxxxx    10000000", 10'000'000},  // the line may end after the field
      {"xxxxx            yyyyyyyyyyyyy", std::nullopt},
      {"xxxxx      12 34yyyyyyyyyyyyy", std::nullopt},  // a blank between digits
      {"xxxxx     12a4567yyyyyyyyyyyy", std::nullopt},  // a letter
      {"xxxxx       2000xyyyyyyyyyyyy", std::nullopt},
      {"xxxxx    2000.0) yyyyyyyyyyyy", std::nullopt},
      {"xxxxx         1e3yyyyyyyyyyyy", std::nullopt},
      {"xxxxx          -1yyyyyyyyyyyy", std::nullopt},
      {"xxxxx   3 1234567         0\n", std::nullopt},
      {"xxxxx1234 abcdefgyyyyyyyyyyyy", std::nullopt},
      {"xxxxx1234567 ", std::nullopt},  // ends inside the field
      {"short", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFirstRecordField(c.line), c.n) << c.line;
}

// A line reads when each of its three fields does, and its hours are its bin's.
TEST(ParseIndexLine, ReadsEachFieldWhole) {
  EXPECT_EQ(ParseIndexLine(AccLine(0, 1, 5), 0).value().first, 1u);
  EXPECT_EQ(ParseIndexLine(AccLine(95, 77, 5), 95).value().count, 5u);
  EXPECT_EQ(ParseIndexLine(" 6.00    99999999     1234567\n", 24).value().count, 1'234'567u);
  EXPECT_FALSE(ParseIndexLine(AccLine(1, 1, 5), 0));                // another bin's hours
  EXPECT_FALSE(ParseIndexLine(" 0.00           1       5x\n", 0));  // a count not whole
  EXPECT_FALSE(ParseIndexLine(" 0.00           1      5.0\n", 0));
  EXPECT_FALSE(ParseIndexLine(" 0.00           1", 0));  // no count
  EXPECT_FALSE(ParseIndexLine("0.00            1           5\n", 0));
  EXPECT_EQ(IndexHoursText(0), " 0.00");
  EXPECT_EQ(IndexHoursText(95), "23.75");
}

TEST(ZoneBandOf, HoldsTheZonesDeclinations) {
  EXPECT_TRUE(ZoneBandOf(0).Holds(0));
  EXPECT_TRUE(ZoneBandOf(0).Holds(75 * 36'000 - 1));
  EXPECT_FALSE(ZoneBandOf(0).Holds(75 * 36'000));
  EXPECT_FALSE(ZoneBandOf(975).Holds(0));
  EXPECT_TRUE(ZoneBandOf(975).Holds(975 * 36'000));
  EXPECT_FALSE(ZoneBandOf(975).Holds(975 * 36'000 - 1));
  EXPECT_TRUE(ZoneBandOf(kLastZone).Holds(180 * kSpdUnitsPerDegree));  // the north pole
  EXPECT_FALSE(ZoneBandOf(kLastZone).Holds(180 * kSpdUnitsPerDegree + 1));
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
    EXPECT_TRUE(ZoneBandOf(zone).Holds(static_cast<std::uint32_t>(zone + 30) * 36'000)) << zone;
}

TEST(ParseFirstRecordField, ReadsEveryNumberTheSampleCatalogueWrites) {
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
