#include "catalog/zone_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace zarnak {
namespace {

TEST(ZoneOfDeclination, MapsDeclinationToZone) {
  const struct {
    double dec;
    int zone;
  } cases[] = {
      {-90, 0},       {-82.5, 75},  {-82.5000001, 0}, {-7.5, 825}, {-0.0001, 825},
      {0, 900},       {10, 975},    {82.5, 1725},     {89.99, 1725}, {90, 1800},
      {-1e300, -75'000'000}, {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(ZoneOfDeclination(c.dec), c.zone) << c.dec;
}

TEST(RaBinOf, MapsRightAscensionToIndexBin) {
  const struct {
    double ra;
    int bin;
  } cases[] = {{0, 0}, {0.2499, 0}, {0.25, 1}, {23.99, 95}, {24, 96}, {24.9, 99}, {-0.3, -1},
               {1e300, 1'000'000}};
  for (const auto& c : cases) EXPECT_EQ(RaBinOf(c.ra), c.bin) << c.ra;
}

TEST(ZoneFilePath, JoinsRootSeparatorAndFourDigitZone) {
  EXPECT_EQ(ZoneFilePath("e:", 75, ".cat", '\\'), "e:\\zone0075.cat");
  EXPECT_EQ(ZoneFilePath("e:", 0, ".acc", '\\'), "e:\\zone0000.acc");
  EXPECT_EQ(ZoneFilePath("/media/cdrom", 1725, ".acc", '/'), "/media/cdrom/zone1725.acc");
  EXPECT_EQ(ZoneFilePath("/data", 900, ".cat"), std::string("/data") + kPathSeparator +
                                                    "zone0900.cat");
}

TEST(ParseFirstRecordField, ReadsCharactersElevenToSeventeen) {
  const struct {
    const char* line;
    std::optional<std::uint32_t> n;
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

TEST(DecodeZoneRecord, DecodesBigEndianFields) {
  const struct {
    unsigned char bytes[12];
    std::uint32_t ra, spd, mag;
    double raHours, decDegrees, blue, red;
  } cases[] = {
      {{0x00, 0x52, 0x65, 0xC0, 0x01, 0xEE, 0x62, 0x80, 0x00, 0xB9, 0x65, 0x9F},
       5'400'000, 32'400'000, 12'150'175, 1.0, 0.0, 15.0, 17.5},
      {{0x01, 0x31, 0x2D, 0x00, 0x01, 0xB4, 0xB4, 0xE0, 0x00, 0x00, 0x00, 0xAF},
       20'000'000, 28'620'000, 175, 20'000'000 / 5'400'000.0, -10.5, 0.0, 17.5},
      {{0x00, 0x00, 0x00, 0x00, 0x03, 0xDC, 0xC5, 0x00, 0xFF, 0xFF, 0xFF, 0xFF},
       0, 64'800'000, 4'294'967'295u, 0.0, 90.0, 96.7, 29.5},
  };
  for (const auto& c : cases) {
    const StarEntry star = DecodeZoneRecord(c.bytes);
    EXPECT_EQ(star.record.ra, c.ra);
    EXPECT_EQ(star.record.spd, c.spd);
    EXPECT_EQ(star.record.mag, c.mag);
    EXPECT_EQ(star.RaHours, c.raHours);
    EXPECT_EQ(star.DecDegrees, c.decDegrees);
    EXPECT_EQ(star.BlueMag, c.blue);
    EXPECT_EQ(star.RedMag, c.red);
  }
}

}  // namespace
}  // namespace zarnak
