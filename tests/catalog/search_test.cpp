#include "catalog/search.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

#include "tests/support/catalog_fixture.h"
#include "tests/support/system_reason.h"

namespace zarnak {
namespace {

using testing::RaOfHours;
using testing::RecordingSink;
using testing::SpdOfDec;
using testing::Star;
using testing::TempDir;
using testing::WriteZone;

QueryWindow Window(double ra1, double ra2, double dec1, double dec2, double faint = 25,
                   double bright = -2) {
  return {ra1, ra2, dec1, dec2, faint, bright};
}

// Each zone holds one star at its middle declination, at 1 h, so a search from 0 h to 2 h
// over all declinations lists exactly one row per zone read.
void WriteOneStarPerZone(const TempDir& dir) {
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
    WriteZone(dir, zone,
              {Star(RaOfHours(1), static_cast<std::uint32_t>(zone) * 36'000 + 1'000'000)});
}
std::vector<int> ZonesListed(const RecordingSink& sink) {
  std::vector<int> zones;
  for (std::size_t i = 0; i < sink.rows.size(); ++i)
    zones.push_back(static_cast<int>(sink.rows[i].spd / 36'000 / 75 * 75));
  return zones;
}

TEST(ReadCatalog, ReadsTheZonesTheDeclinationRangeTouches) {
  TempDir dir;
  WriteOneStarPerZone(dir);
  const struct {
    double dec1, dec2;
    std::vector<int> zones;
  } cases[] = {
      {90, 90, {}},            // first zone 1800: nothing is read
      {80, 90, {1650, 1725}},  // +90 as the upper end reads 1725
      {-7.5, -7.5, {825}},    {-10, 10, {750, 825, 900, 975}},
      {0, 0, {900}},          {10, -10, {}},  // first zone after the last
      {-200, -85, {0}},                       // beyond the south pole: the zones that exist
      {85, 300, {1725}},
  };
  for (const auto& c : cases) {
    RecordingSink sink;
    const SearchOutcome outcome = ReadCatalog(Window(0, 2, c.dec1, c.dec2), dir.str(), sink);
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    // The star of each zone lies at its middle; keep only the zones whose star is in range.
    std::vector<int> expected;
    for (int zone : c.zones) {
      const double dec = (zone * 36'000 + 1'000'000) / 360'000.0 - 90;
      if (dec >= c.dec1 && dec <= c.dec2) expected.push_back(zone);
    }
    EXPECT_EQ(ZonesListed(sink), expected) << c.dec1 << " " << c.dec2;
    EXPECT_EQ(sink.captions.size(), c.zones.size()) << c.dec1 << " " << c.dec2;
  }
}

// The search frames nothing itself (the window shows the banner, the hourglass and beeps): it
// hands on each zone's rows in turn, and nothing when no zone is read.
TEST(ReadCatalog, HandsOnEachZonesRowsInOrder) {
  TempDir dir;
  WriteZone(dir, 825, {Star(RaOfHours(1), SpdOfDec(-5))});
  WriteZone(dir, 900, {Star(RaOfHours(1), SpdOfDec(1)), Star(RaOfHours(1.5), SpdOfDec(2))});
  RecordingSink sink;
  ASSERT_TRUE(ReadCatalog(Window(0, 2, -5, 5), dir.str(), sink).ok());
  const std::vector<std::string> expected = {"zone 1", "counter Matching entries: 1", "zone 2",
                                             "counter Matching entries: 3"};
  EXPECT_EQ(sink.events, expected);

  RecordingSink none;
  ASSERT_TRUE(ReadCatalog(Window(0, 2, 90, 90), dir.str(), none).ok());
  EXPECT_TRUE(none.events.empty());
}

TEST(ReadCatalog, BoundsAreInclusive) {
  TempDir dir;
  const std::uint32_t ra1 = RaOfHours(1), ra2 = RaOfHours(2);
  const std::uint32_t dec1 = SpdOfDec(1), dec2 = SpdOfDec(2);
  WriteZone(dir, 900,
            {
                Star(ra1 - 1, dec1 + 10),  // before raLower
                Star(ra1, dec1 + 10),      // on raLower
                Star(ra1 + 5, dec1),       // on decLower
                Star(ra1 + 6, dec1 - 1),   // below decLower
                Star(ra1 + 7, dec2),       // on decUpper
                Star(ra1 + 8, dec2 + 1),   // above decUpper
                Star(ra2, dec1 + 10),      // on raUpper
                Star(ra2 + 1, dec1 + 10),  // ends the scan, not listed
                Star(ra2 + 2, dec1 + 10),  // never read
            });
  RecordingSink sink;
  ASSERT_TRUE(ReadCatalog(Window(1, 2, 1, 2), dir.str(), sink).ok());
  ASSERT_EQ(sink.rows.size(), 4u);
  EXPECT_EQ(sink.rows[0].ra, ra1);
  EXPECT_EQ(sink.rows[1].spd, dec1);
  EXPECT_EQ(sink.rows[2].spd, dec2);
  EXPECT_EQ(sink.rows[3].ra, ra2);
  EXPECT_EQ(sink.captions.back(), "Matching entries: 4");
}

TEST(ReadCatalog, MagnitudeBandDropsOnlyStarsWithBothMagnitudesOnOneSide) {
  const struct {
    double faint, bright;
    std::uint32_t blue, red;
    bool listed;
  } cases[] = {
      {25, -2, 999, 150, true},  {25, -2, 260, 255, false}, {15, 10, 160, 90, true},
      {15, 10, 160, 155, false}, {15, 10, 150, 100, true},  {15, 10, 90, 95, false},
      {15, 10, 151, 99, true},   {15, 15, 150, 150, true},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteZone(dir, 900, {Star(RaOfHours(1), SpdOfDec(1), c.blue, c.red)});
    RecordingSink sink;
    ASSERT_TRUE(ReadCatalog(Window(0, 2, 0, 2, c.faint, c.bright), dir.str(), sink).ok());
    EXPECT_EQ(sink.rows.size(), c.listed ? 1u : 0u) << c.blue << " " << c.red;
  }
}

// A flagged star (negative magnitude word) is listed by the magnitudes of the word's absolute
// value. The word -15 175 is blue 1.5, red 17.5; read unsigned it would be 95.2 and 12.1.
TEST(ReadCatalog, FlaggedStarsAreListedByTheMagnitudesOfTheAbsoluteValue) {
  const struct {
    std::uint32_t mag;
    double faint, bright;
    bool listed;
  } cases[] = {
      {0u - 15'175u, 25, -2, true},
      {0u - 15'175u, 10, 0, true},    // 1.5 is within 0 to 10
      {0u - 15'175u, 25, 20, false},  // neither 1.5 nor 17.5 reaches 20
      {0u - 15'175u, 1, 0, false},    // both above 1
      {0xffffffffu, 0.05, 0, true},   // -1: 0.0 and 0.1
      {0xffffffffu, 25, 0.2, false},
      {0x80000000u, 25, -2, false},  // INT32_MIN: 48.3 and 64.8, both fainter than 25
      {0x80000000u, 50, 48.3, true},
      {0u - 1'042'150'175u, 16, 15, true},  // quality 1, field 042, 15.0 and 17.5
      {15'175u, 10, 0, true},               // the same digits unflagged
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteZone(dir, 900, {ZoneRecord{RaOfHours(1), SpdOfDec(1), c.mag}});
    RecordingSink sink;
    ASSERT_TRUE(ReadCatalog(Window(0, 2, 0, 2, c.faint, c.bright), dir.str(), sink).ok());
    EXPECT_EQ(sink.rows.size(), c.listed ? 1u : 0u) << c.mag << " " << c.faint << " " << c.bright;
  }
}

// A zone of the larger catalogues has first records of eight digits. The star file is sparse
// up to the bin's first record; a decoy star lies where the last seven digits alone point.
TEST(ReadCatalog, FirstRecordsOfEightDigits) {
  for (std::uint32_t first : {20'000'000u, 12'345'678u}) {
    TempDir dir;
    std::string index;
    for (int bin = 0; bin < kRaBins; ++bin)
      index += AccLine(bin, bin < 4 ? 1 : bin == 4 ? first : first + 3, bin == 4 ? 3 : 0);
    dir.Write("zone0900.acc", index);
    {
      std::ofstream cat(dir.File("zone0900.cat"), std::ios::binary);
      const auto put = [&](std::uint64_t record, const ZoneRecord& star) {
        cat.seekp(static_cast<std::streamoff>((record - 1) * kZoneRecordSize));
        cat << EncodeZoneRecord(star);
      };
      if (first % 10'000'000 != 0) put(first % 10'000'000, Star(RaOfHours(1.05), SpdOfDec(1)));
      for (std::uint32_t i = 0; i < 3; ++i)
        put(first + i, Star(RaOfHours(1.1 + 0.1 * i), SpdOfDec(1)));
      ASSERT_TRUE(cat.good());
    }
    RecordingSink sink;
    const SearchOutcome outcome = ReadCatalog(Window(1, 2, 0, 2), dir.str(), sink);
    ASSERT_TRUE(outcome.ok()) << outcome.message;
    ASSERT_EQ(sink.rows.size(), 3u) << first;
    EXPECT_EQ(sink.rows[0].ra, RaOfHours(1.1)) << first;
  }
}

TEST(ReadCatalog, StartsAtTheBinOfRaLowerAndStopsBeyondRaUpper) {
  TempDir dir;
  // Two stars in bin 4 (1 h to 1.25 h), one of them before raLower; one star per hour after.
  std::vector<ZoneRecord> stars = {Star(RaOfHours(0.5), SpdOfDec(1)),
                                   Star(RaOfHours(1.01), SpdOfDec(1)),
                                   Star(RaOfHours(1.2), SpdOfDec(1))};
  for (int h = 2; h < 24; ++h) stars.push_back(Star(RaOfHours(h), SpdOfDec(1)));
  WriteZone(dir, 900, stars);
  RecordingSink sink;
  ASSERT_TRUE(ReadCatalog(Window(1.1, 3, 0, 2), dir.str(), sink).ok());
  ASSERT_EQ(sink.rows.size(), 3u);
  EXPECT_EQ(sink.Texts()[0].substr(0, 20), "01h  12m  00.00s    ");

  // All zero: only zone 900 from bin 0; the scan ends at the first star above 0 h. With both
  // limits 0 only stars of magnitude 0.0 pass the band.
  TempDir zero;
  WriteZone(zero, 900,
            {Star(0, kSpdOfEquator, 0, 0), Star(0, kSpdOfEquator, 0, 10),
             Star(0, kSpdOfEquator, 10, 10), Star(1, kSpdOfEquator, 0, 0)});
  RecordingSink zeros;
  ASSERT_TRUE(ReadCatalog(QueryWindow{}, zero.str(), zeros).ok());
  EXPECT_EQ(zeros.rows.size(), 2u);
  EXPECT_EQ(zeros.captions, (std::vector<std::string>{"Matching entries: 2"}));
}

TEST(ReadCatalog, SuccessiveSearchesAccumulate) {
  TempDir dir;
  WriteZone(dir, 900, {Star(RaOfHours(1), SpdOfDec(1))});
  RecordingSink sink;
  ASSERT_TRUE(ReadCatalog(Window(0, 2, 0, 2), dir.str(), sink).ok());
  ASSERT_TRUE(ReadCatalog(Window(0, 2, 0, 2), dir.str(), sink).ok());
  EXPECT_EQ(sink.rows.size(), 2u);
  EXPECT_EQ(sink.captions.back(), "Matching entries: 2");
}

TEST(ReadCatalog, ScanEndsAtTheEndOfTheStarFile) {
  TempDir dir;
  std::vector<ZoneRecord> stars;
  for (int i = 0; i < 200'000; ++i) stars.push_back(Star(RaOfHours(23) + i, SpdOfDec(1)));
  WriteZone(dir, 900, stars);
  RecordingSink whole;
  const SearchOutcome read = ReadCatalog(Window(22, 24, 0, 2), dir.str(), whole);
  ASSERT_TRUE(read.ok()) << read.message;
  EXPECT_EQ(whole.rows.size(), 200'000u);
  // A short last record is damage, reported after the whole records before it.
  {
    std::ofstream cat(dir.File("zone0900.cat"), std::ios::binary | std::ios::app);
    cat.write("\x07\x00\x00\x00\x01", 5);
  }
  RecordingSink sink;
  const SearchOutcome outcome = ReadCatalog(Window(22, 24, 0, 2), dir.str(), sink);
  EXPECT_EQ(outcome.status, SearchStatus::DamagedStarFile);
  EXPECT_EQ(outcome.message, "The zone file " + dir.File("zone0900.cat") +
                                 " is damaged: its length (2400005 bytes, 200000 records) is not "
                                 "a whole number of 12-byte records.");
  EXPECT_EQ(sink.rows.size(), 200'000u);
}

TEST(ReadCatalog, RaLowerOfTwentyFourHoursListsNothingWithoutError) {
  TempDir dir;
  WriteZone(dir, 900, {Star(RaOfHours(23.9), SpdOfDec(1))});
  for (double ra : {24.0, 24.5, 1e9}) {
    RecordingSink sink;
    const SearchOutcome outcome = ReadCatalog(Window(ra, ra + 1, 0, 2), dir.str(), sink);
    EXPECT_TRUE(outcome.ok()) << outcome.message;
    EXPECT_EQ(sink.rows.size(), 0u);
    EXPECT_EQ(sink.captions, (std::vector<std::string>{"Matching entries: 0"}));
  }
}

// Damaged or missing files: the search stops at the file, names it, keeps the rows before it.
TEST(ReadCatalog, StopsAtAFileThatCannotServe) {
  const struct {
    const char* name;
    std::function<void(const TempDir&)> damage;
    const char* file;
    const char* says;
  } cases[] = {
      {"missing star file",
       [](const TempDir& d) { std::filesystem::remove(d.File("zone0975.cat")); }, "zone0975.cat",
       "Cannot open the zone file"},
      {"missing index", [](const TempDir& d) { std::filesystem::remove(d.File("zone0975.acc")); },
       "zone0975.acc", "Cannot open the index file"},
      {"empty index", [](const TempDir& d) { d.Write("zone0975.acc", ""); }, "zone0975.acc",
       "ends before line 1"},
      {"blank first record",
       [](const TempDir& d) { d.Write("zone0975.acc", " 0.00" + std::string(24, ' ') + "\n"); },
       "zone0975.acc", "gives no first record number (characters 6 to 17 read \"            \")"},
      {"zero first record",
       [](const TempDir& d) { d.Write("zone0975.acc", " 0.00           0           1\n"); },
       "zone0975.acc", "line 1 gives no first record number"},
      {"star file is a folder",
       [](const TempDir& d) {
         std::filesystem::remove(d.File("zone0975.cat"));
         std::filesystem::create_directory(d.File("zone0975.cat"));
       },
       "zone0975.cat", "Cannot open the zone file"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteZone(dir, 900, {Star(RaOfHours(0.1), SpdOfDec(1))});
    WriteZone(dir, 975, {Star(RaOfHours(0.1), SpdOfDec(8))});
    WriteZone(dir, 1050, {Star(RaOfHours(0.1), SpdOfDec(16))});
    c.damage(dir);
    RecordingSink sink;
    const SearchOutcome outcome = ReadCatalog(Window(0, 1, 0, 20), dir.str(), sink);
    EXPECT_FALSE(outcome.ok()) << c.name;
    EXPECT_EQ(outcome.file, dir.File(c.file)) << c.name;
    EXPECT_NE(outcome.message.find(dir.File(c.file)), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    EXPECT_EQ(sink.rows.size(), 1u) << c.name;  // zone 900's star stays
    EXPECT_EQ(sink.captions.back(), "Matching entries: 1") << c.name;
  }
}

TEST(ReadCatalog, NeverCreatesAMissingFile) {
  TempDir dir;
  RecordingSink sink;
  const SearchOutcome outcome = ReadCatalog(Window(0, 1, 0, 1), dir.File("no-disc"), sink);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(
      outcome.message.find(zarnak::testing::SystemReason(zarnak::testing::Cause::NoSuchFolder)),
      std::string::npos)
      << outcome.message;
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// A first record more than one past the last record is damage: the index names it when its
// last line agrees with the star file.
TEST(ReadCatalog, FirstRecordBeyondTheStarFileIsADamagedIndex) {
  TempDir dir;
  WriteZone(dir, 900, {Star(RaOfHours(0.1), SpdOfDec(1))});
  std::string index;
  for (int bin = 0; bin + 1 < kRaBins; ++bin) index += AccLine(bin, 9'999'999, 0);
  index += AccLine(kRaBins - 1, 2, 0);
  dir.Write("zone0900.acc", index);
  RecordingSink sink;
  const SearchOutcome outcome = ReadCatalog(Window(0, 1, 0, 1), dir.str(), sink);
  EXPECT_EQ(outcome.status, SearchStatus::DamagedIndex);
  EXPECT_EQ(outcome.file, dir.File("zone0900.acc"));
  EXPECT_EQ(outcome.message, "The index file " + dir.File("zone0900.acc") +
                                 " is damaged: line 1 gives first record 9999999 (characters 6 "
                                 "to 17 read \"     9999999\"), beyond the end of the zone file " +
                                 dir.File("zone0900.cat") + " (1 records).");
  EXPECT_EQ(sink.rows.size(), 0u);
}

// A read that fails at byte 100 000 of a zone file: the message gives that byte, and the 8 333
// whole records before it are listed (not the last chunk dropped).
TEST(ReadCatalog, AReadErrorIsReportedWhereItHappenedWithTheStarsBeforeIt) {
  TempDir dir;
  std::vector<ZoneRecord> stars;
  for (std::uint32_t i = 0; i < 20'000; ++i) stars.push_back(Star(RaOfHours(1) + i, SpdOfDec(1)));
  WriteZone(dir, 900, stars);
  for (const SearchOptions& way : {SearchOptions{.workers = 0}, SearchOptions{.workers = 4}}) {
    SearchOptions failing = way;
    failing.failReadAt = 100'000;
    RecordingSink sink;
    const SearchOutcome outcome = ReadCatalog(Window(0, 24, 0, 2), dir.str(), sink, failing);
    EXPECT_EQ(outcome.status, SearchStatus::CannotRead);
    EXPECT_EQ(outcome.message, "Cannot read the zone file " + dir.File("zone0900.cat") +
                                   " at byte 100000: Input/output error.");
    EXPECT_EQ(sink.rows.size(), 8'333u);
    EXPECT_EQ(sink.captions.back(), "Matching entries: 8333");
  }
}

// The scan on several threads, in runs of every size, lists exactly what one thread lists, in
// the same order, zone by zone, on sample skies of several sizes and seeds.
TEST(ReadCatalog, SeveralThreadsListExactlyWhatOneThreadLists) {
  const struct { std::uint64_t stars, seed; } skies[] = {{2'000, 1}, {60'000, 2}, {400'000, 3}};
  const QueryWindow windows[] = {
      Window(0, 24, -90, 90),         // the whole sky
      Window(5.5, 6.75, -20, 12.5),   // a box across zones
      Window(12, 13, 0, 7.49),        // one hour of one zone
      Window(0, 24, -90, 90, 12, 8),  // a narrow band of magnitudes
      Window(23.9, 24, 80, 90),       // the last bin, the last zones
      Window(3, 2, -90, 90),          // nothing: raUpper below raLower
  };
  const SearchOptions ways[] = {
      {.workers = 1}, {.workers = 3, .partRecords = 1'000}, {.workers = 7, .partRecords = 37}, {}};
  for (const auto& sky : skies) {
    TempDir dir;
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
      WriteZone(dir, zone, SampleZone(zone, sky.stars, sky.seed));
    for (const QueryWindow& q : windows) {
      RecordingSink one;
      ASSERT_TRUE(ReadCatalog(q, dir.str(), one, {.workers = 0}).ok());
      for (const SearchOptions& way : ways) {
        RecordingSink many;
        ASSERT_TRUE(ReadCatalog(q, dir.str(), many, way).ok());
        SCOPED_TRACE(std::to_string(sky.stars) + " stars, window " + std::to_string(q.raLower) +
                     " h, workers " + std::to_string(way.workers) + ", runs of " +
                     std::to_string(way.partRecords));
        EXPECT_EQ(many.events, one.events);
        ASSERT_EQ(many.rows.size(), one.rows.size());
        for (std::size_t i = 0; i < one.rows.size(); ++i)
          ASSERT_TRUE(many.rows[i].ra == one.rows[i].ra && many.rows[i].spd == one.rows[i].spd &&
                      many.rows[i].mag == one.rows[i].mag)
              << i;
      }
    }
  }
}

// The integer thresholds decide exactly as the double tests, on and one unit beside each bound.
TEST(SearchThresholds, AgreeWithTheDoubleTestsAtEveryBound) {
  std::mt19937_64 random(3);
  std::uniform_real_distribution<double> hours(-1, 25), degrees(-91, 91), mag(-3, 30);
  std::vector<QueryWindow> windows = {
      {},
      {0, 24, -90, 90, 25, -2},
      {1, 2, 1, 2, 15, 10},
      {24, 24, 90, 90, 0, 0},
      {2.0 / 60, 2.0 / 60, 10.0 / 60, 10.0 / 60, 25.05, -2.05},
      {1.0 / 3, 0.1, -0.5, -1e-9, 99.9, 99.9},
      {std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan(""), std::nan("")},
      {-1e300, 1e300, -1e300, 1e300, 1e300, -1e300},
  };
  for (int i = 0; i < 200; ++i)
    windows.push_back(
        {hours(random), hours(random), degrees(random), degrees(random), mag(random), mag(random)});
  for (const QueryWindow& q : windows) {
    const SearchThresholds t = SearchThresholds::For(q);
    std::vector<std::int64_t> ras = {0, 1, 129'599'999, 0xffffffff}, spds = {0, 64'800'000};
    for (std::int64_t b : {t.raMin, t.raMax, t.raEnd})
      for (std::int64_t d : {-1, 0, 1}) ras.push_back(b + d);
    for (std::int64_t b : {t.spdMin, t.spdMax})
      for (std::int64_t d : {-1, 0, 1}) spds.push_back(b + d);
    for (std::int64_t ra : ras) {
      if (ra < 0 || ra > 0xffffffff) continue;
      for (std::int64_t spd : spds) {
        if (spd < 0 || spd > 0xffffffff) continue;
        for (std::uint32_t mags : {0u, 150'175u, 250'251u, 999'999u, 100'099u, 0u - 15'175u,
                                   0xffffffffu, 0x80000000u, 0u - 1'042'150'175u}) {
          const ZoneRecord r{static_cast<std::uint32_t>(ra), static_cast<std::uint32_t>(spd), mags};
          const StarEntry star = DecodeZoneRecord(r);
          ASSERT_EQ(t.IsListed(r), IsListedExact(q, star)) << ra << " " << spd << " " << mags;
          ASSERT_EQ(t.EndsScan(r), EndsScanExact(q, star)) << ra;
        }
      }
    }
    for (std::uint32_t blue = 0; blue < 1000; blue += 7)
      for (std::uint32_t red = 0; red < 1000; red += 3) {
        const ZoneRecord r{
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.raMin, 0, 0xffffffff)),
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(t.spdMin, 0, 0xffffffff)),
            blue * 1000 + red};
        ASSERT_EQ(t.IsListed(r), IsListedExact(q, DecodeZoneRecord(r))) << blue << " " << red;
        const ZoneRecord flagged{r.ra, r.spd, 0u - r.mag};
        ASSERT_EQ(t.IsListed(flagged), IsListedExact(q, DecodeZoneRecord(flagged)))
            << blue << " " << red;
      }
  }
}

}  // namespace
}  // namespace zarnak
