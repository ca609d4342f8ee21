#include "catalog/cone_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <set>

#include "tests/support/catalog_fixture.h"

namespace zarnak {
namespace {

using testing::RaOfHours;
using testing::SpdOfDec;
using testing::Star;
using testing::TempDir;
using testing::WriteZone;

// A fixture sky: the synthetic sample spread over every zone, with extra stars crowding 0 h and
// both poles, the exact pole positions and a few stars of equal magnitude. Kept in memory as
// written, sorted by right ascension, so a test can walk every star.
class ConeSky {
 public:
  explicit ConeSky(const TempDir& dir, std::uint64_t stars = 40'000) {
    std::mt19937_64 random(7);
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
      std::vector<ZoneRecord> records = SampleZone(zone, stars, 11);
      const std::uint32_t spdLow = static_cast<std::uint32_t>(zone) * 36'000u;
      std::uniform_int_distribution<std::uint32_t> spd(spdLow, spdLow + 75u * 36'000u - 1);
      std::uniform_int_distribution<std::uint32_t> nearZero(0, 2'000'000);
      for (int i = 0; i < 200; ++i) {  // within 0.4 h either side of 0 h
        records.push_back(Star(nearZero(random), spd(random)));
        records.push_back(Star(24 * kRaUnitsPerHour - 1 - nearZero(random), spd(random)));
      }
      if (zone == kFirstZone) records.push_back(Star(RaOfHours(5), 0));  // the south pole
      if (zone == kLastZone) records.push_back(Star(RaOfHours(7), 64'800'000 - 1));
      std::stable_sort(records.begin(), records.end(),
                       [](const ZoneRecord& a, const ZoneRecord& b) { return a.ra < b.ra; });
      WriteZone(dir, zone, records);
      zones_[zone] = std::move(records);
    }
  }

  const std::map<int, std::vector<ZoneRecord>>& zones() const { return zones_; }

  // Every star of the sky within the cone and the band, by walking all of them.
  std::vector<ListedStar> BruteForce(const SkyCone& cone, const QueryWindow& band,
                                     std::uint32_t target = 0) const {
    std::vector<ListedStar> listed;
    for (const auto& [zone, records] : zones_)
      for (std::size_t i = 0; i < records.size(); ++i) {
        const StarEntry star = DecodeZoneRecord(records[i]);
        const double d = ConeDistanceArcmin(cone, star);
        const bool inBand = !(star.blueMag > band.faintLimit && star.redMag > band.faintLimit) &&
                            !(star.blueMag < band.brightLimit && star.redMag < band.brightLimit);
        if (d <= cone.radiusArcmin && inBand)
          listed.push_back({records[i], static_cast<std::uint32_t>(i + 1),
                            static_cast<std::uint16_t>(zone), target, d});
      }
    return listed;
  }

 private:
  std::map<int, std::vector<ZoneRecord>> zones_;
};

std::vector<std::string> Keys(const std::vector<ListedStar>& stars) {
  std::vector<std::string> keys;
  for (const ListedStar& s : stars)
    keys.push_back(std::to_string(s.target) + "/" + std::to_string(s.zone) + "-" +
                   std::to_string(s.number) + " d=" + std::to_string(s.distanceArcmin));
  return keys;
}

const QueryWindow kAnyMagnitude{0, 0, 0, 0, 25, -2};

TEST(ConeSearch, ListsExactlyTheStarsABruteForceScanFinds) {
  TempDir dir;
  const ConeSky sky(dir);
  struct Case {
    const char* name;
    SkyCone cone;
    QueryWindow band = kAnyMagnitude;
  } cases[] = {
      {"small, on the equator", {6.1, 3, 40}},
      {"across 0 h from above", {23.99, 10, 90}},
      {"across 0 h from below", {0.01, -45, 120}},
      {"centred on 0 h exactly", {0, 30, 60}},
      {"centred on 24 h", {24, -20, 45}},
      {"around the north pole", {3, 89.5, 60}},
      {"around the south pole", {17, -89.9, 30}},
      {"centred on the north pole", {0, 90, 10}},
      {"centred on the south pole", {12, -90, 15}},
      {"nearly reaching the pole", {9, 88, 119.9}},
      {"radius of 90 degrees", {4, 20, 5400}},
      {"radius of 180 degrees: the whole sky", {13, -7, 10800}},
      {"a zone edge", {2, -82.5, 60}},
      {"magnitude band", {23.9, 0, 300}, {0, 0, 0, 0, 16, 12}},
  };
  for (const Case& c : cases) {
    std::vector<ListedStar> found;
    const SearchOutcome outcome = SearchCones({c.cone}, c.band, dir.str(), found);
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.message;
    const std::vector<ListedStar> expected = sky.BruteForce(c.cone, c.band);
    EXPECT_EQ(Keys(found), Keys(expected)) << c.name;
    EXPECT_FALSE(expected.empty()) << c.name << ": the fixture has no star there";
  }
  // The whole sky with no magnitude left out: every star of the fixture.
  std::vector<ListedStar> all;
  ASSERT_TRUE(SearchCones({{13, -7, 10800}}, {0, 0, 0, 0, 99.9, 0}, dir.str(), all).ok());
  std::size_t total = 0;
  for (const auto& [zone, records] : sky.zones()) total += records.size();
  EXPECT_EQ(all.size(), total);
}

TEST(ConeSearch, AStarExactlyAtTheRadiusIsListedAndOneJustBeyondIsNot) {
  TempDir dir;
  const ConeSky sky(dir);
  std::mt19937_64 random(3);
  for (const auto& [zone, records] : sky.zones()) {
    std::uniform_int_distribution<std::size_t> pick(0, records.size() - 1);
    const StarEntry star = DecodeZoneRecord(records[pick(random)]);
    // A centre a little way off, across 0 h for some, and the star's own distance as radius.
    const double dec = std::clamp(star.decDegrees + 0.3, -90.0, 90.0);
    SkyCone cone{std::fmod(star.raHours + 23.95, 24.0), dec, 0};
    cone.radiusArcmin = ConeDistanceArcmin(cone, star);
    for (const double radius : {cone.radiusArcmin, std::nextafter(cone.radiusArcmin, 0.0)}) {
      cone.radiusArcmin = radius;
      std::vector<ListedStar> found;
      ASSERT_TRUE(SearchCones({cone}, kAnyMagnitude, dir.str(), found).ok());
      EXPECT_EQ(Keys(found), Keys(sky.BruteForce(cone, kAnyMagnitude))) << "zone " << zone;
      const bool listed = std::any_of(found.begin(), found.end(), [&](const ListedStar& s) {
        return s.record.ra == star.record.ra && s.record.spd == star.record.spd;
      });
      EXPECT_EQ(listed, radius == ConeDistanceArcmin(cone, star)) << "zone " << zone;
    }
  }
}

TEST(ConeSearch, ReadsOnlyTheZonesAndBinsTheConeCanHoldStarsIn) {
  struct Case {
    const char* name;
    SkyCone cone;
    std::vector<std::pair<int, std::vector<int>>> bins;  // zone, bins read in it
  } cases[] = {
      {"small", {6.1, 3, 10}, {{900, {24}}}},
      {"across 0 h", {23.99, 3, 10}, {{900, {0, 95}}}},
      {"across 0 h and a zone edge", {0.01, 0, 10}, {{825, {0, 95}}, {900, {0, 95}}}},
      {"a bin edge", {6, 3, 10}, {{900, {23, 24}}}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, std::vector<int>>> bins;
    for (const ZoneReach& reach : ConeReach(c.cone)) {
      if (bins.empty() || bins.back().first != reach.zone) bins.push_back({reach.zone, {}});
      for (int bin = reach.firstBin(); bin <= reach.lastBin(); ++bin)
        bins.back().second.push_back(bin);
    }
    EXPECT_EQ(bins, c.bins) << c.name;
  }
  // A cone holding a pole reaches every bin of the zones around it, and only those zones.
  const std::vector<ZoneReach> polar = ConeReach({3, 89, 90});
  ASSERT_EQ(polar.size(), 1u);
  EXPECT_EQ(polar[0].zone, 1725);
  EXPECT_EQ(polar[0].firstBin(), 0);
  EXPECT_EQ(polar[0].lastBin(), 95);
  const std::vector<ZoneReach> south = ConeReach({3, -80, 600});
  ASSERT_EQ(south.size(), 3u);  // zones 0, 75, 150
  EXPECT_EQ(south.back().zone, 150);
  EXPECT_EQ(south.back().lastBin() - south.back().firstBin(), 95);

  // The search reads what the reach says: one zone, one bin, a fraction of its records.
  TempDir dir;
  const ConeSky sky(dir);
  ScanCounts counts;
  std::vector<ListedStar> found;
  ASSERT_TRUE(SearchCones({{6.1, 3, 10}}, kAnyMagnitude, dir.str(), found, &counts).ok());
  EXPECT_EQ(counts.zonesOpened, 1u);
  EXPECT_EQ(counts.binsRead, 1u);
  EXPECT_LT(counts.recordsRead, sky.zones().at(900).size() / 40);
}

TEST(ConeSearch, ATargetListInOnePassFindsWhatOneConePerTargetFinds) {
  TempDir dir;
  const ConeSky sky(dir);
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> ra(0, 24), sinDec(-1, 1);
  std::vector<SkyCone> cones;
  for (int i = 0; i < 300; ++i)
    cones.push_back({ra(random), std::asin(sinDec(random)) * 180 / 3.14159265358979, 40});
  cones.push_back({23.999, 0, 60});  // across 0 h
  cones.push_back({1, 89.8, 30});    // holds the north pole
  cones.push_back(cones.front());    // the same target twice: listed twice
  std::vector<ListedStar> onePass;
  ScanCounts counts;
  ASSERT_TRUE(SearchCones(cones, kAnyMagnitude, dir.str(), onePass, &counts).ok());

  std::vector<ListedStar> separate;
  ScanCounts separateCounts;
  for (std::uint32_t t = 0; t < cones.size(); ++t) {
    std::vector<ListedStar> one;
    ASSERT_TRUE(SearchCones({cones[t]}, kAnyMagnitude, dir.str(), one, &separateCounts).ok());
    for (ListedStar& s : one) s.target = t;
    separate.insert(separate.end(), one.begin(), one.end());
  }
  // Grouped by target, each group in catalogue order, they are the same rows.
  std::stable_sort(onePass.begin(), onePass.end(),
                   [](const ListedStar& a, const ListedStar& b) { return a.target < b.target; });
  EXPECT_EQ(Keys(onePass), Keys(separate));
  // Each zone opened once, each bin read at most once.
  EXPECT_EQ(counts.zonesOpened, 24u);
  EXPECT_LE(counts.binsRead, 24u * 96u);
  EXPECT_LT(counts.binsRead, separateCounts.binsRead);
}

// On one thread, and on several scanning runs of a few records with only a few runs ahead of
// the one handed on: the same stars, each named by its record.
// Keeping a few stars of each cone, by distance or in catalogue order, keeps what sorting all of
// them and cutting each target's group keeps: the same stars in the same order, ties in
// catalogue order, and the count of all found.
TEST(ConeSearch, KeepsTheFirstStarsOfEachConeAsSortingAllOfThemWould) {
  TempDir dir;
  const ConeSky sky(dir);
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> ra(0, 24), sinDec(-1, 1);
  std::vector<SkyCone> cones;
  for (int i = 0; i < 200; ++i)
    cones.push_back({ra(random), std::asin(sinDec(random)) * 180 / 3.14159265358979, 50});
  cones.push_back(cones.front());
  std::vector<ListedStar> all;
  ASSERT_TRUE(SearchCones(cones, kAnyMagnitude, dir.str(), all).ok());
  // Stars at one distance from a centre tie: many stars of the sky share a magnitude.
  const auto byRed = [](const ListedStar& a, const ListedStar& b) {
    return RedTenths(a.record.mag) < RedTenths(b.record.mag);
  };
  for (const bool sorted : {true, false})
    for (const std::size_t limit : {std::size_t{1}, std::size_t{3}, std::size_t{40}}) {
      std::vector<ListedStar> expected = all;
      std::stable_sort(expected.begin(), expected.end(),
                       [&](const ListedStar& a, const ListedStar& b) {
                         if (a.target != b.target) return a.target < b.target;
                         return sorted && byRed(a, b);
                       });
      std::vector<ListedStar> cut;
      for (std::size_t i = 0, inGroup = 0; i < expected.size(); ++i) {
        inGroup = i > 0 && expected[i].target == expected[i - 1].target ? inGroup + 1 : 0;
        if (inGroup < limit) cut.push_back(expected[i]);
      }
      StarSelection keep;
      keep.perCone = limit;
      if (sorted) keep.before = byRed;
      SelectedStars selected(keep);
      ScanCounts counts;
      ASSERT_TRUE(SearchCones(
                      cones, kAnyMagnitude, dir.str(),
                      [&](std::vector<ListedStar>& stars) {
                        for (const ListedStar& s : stars) selected.Add(s);
                      },
                      &counts, keep)
                      .ok());
      std::vector<ListedStar> kept;
      selected.TakeSorted(kept);
      SCOPED_TRACE("limit " + std::to_string(limit) + (sorted ? ", by red magnitude" : ""));
      EXPECT_EQ(Keys(kept), Keys(cut));
      EXPECT_EQ(counts.starsFound, all.size());
      EXPECT_LT(kept.size(), all.size());
    }
}

TEST(ReadCatalogStars, NamesEachStarByItsRecordAndListsWhatReadCatalogLists) {
  TempDir dir;
  const ConeSky sky(dir);
  const QueryWindow windows[] = {
      {0, 24, -90, 90, 25, -2}, {5.5, 7.25, -10, 12.5, 18, 10}, {0, 0.5, 80, 90, 25, -2}};
  const SearchOptions ways[] = {{}, {.workers = 0}, {.workers = 3, .partRecords = 7}};
  for (const QueryWindow& window : windows)
    for (const SearchOptions& way : ways) {
      std::vector<ListedStar> stars;
      const StarBatch gather = [&stars](std::vector<ListedStar>& batch) {
        EXPECT_FALSE(batch.empty());
        stars.insert(stars.end(), batch.begin(), batch.end());
      };
      ASSERT_TRUE(ReadCatalogStars(window, dir.str(), gather, way).ok());
      testing::RecordingSink sink;
      ASSERT_TRUE(ReadCatalog(window, dir.str(), sink).ok());
      ASSERT_EQ(stars.size(), sink.rows.size());
      for (std::size_t i = 0; i < stars.size(); ++i) {
        const std::vector<ZoneRecord>& zone = sky.zones().at(stars[i].zone);
        ASSERT_GE(stars[i].number, 1u);
        ASSERT_LE(stars[i].number, zone.size());
        const ZoneRecord& atNumber = zone[stars[i].number - 1];
        EXPECT_EQ(atNumber.ra, stars[i].record.ra);
        EXPECT_EQ(atNumber.spd, stars[i].record.spd);
        EXPECT_EQ(sink.rows[i].ra, stars[i].record.ra);
        EXPECT_EQ(sink.rows[i].spd, stars[i].record.spd);
      }
    }
}

// A cone over many more records than one batch may come from hands its stars on in bounded
// batches as the zone is read, never the zone's whole list at once: for one cone and for a
// target list whose cones all overlap, every star in catalogue order within each target. The
// best of each cone, kept run by run, are those of the whole zone.
TEST(ConeSearch, HandsAZonesStarsOnInBatchesOfBoundedSize) {
  TempDir dir;
  const std::size_t count = 3 * kConeRunRecords + 123;
  std::vector<ZoneRecord> records;
  for (std::size_t i = 0; i < count; ++i)  // 6 h to 6.1 h, +3 to +4.5 deg: inside every cone
    records.push_back(Star(RaOfHours(6.0 + 0.1 * static_cast<double>(i) / count),
                           SpdOfDec(3.0 + 1.5 * static_cast<double>(i % 1000) / 1000)));
  WriteZone(dir, 900, records);
  struct Case {
    const char* name;
    std::vector<SkyCone> cones;
  } cases[] = {
      {"one cone", {{6.05, 3.75, 180}}},
      {"three overlapping targets", {{6.05, 3.75, 180}, {6.04, 3.7, 170}, {6.06, 3.8, 175}}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> batches;
    std::vector<std::vector<std::uint32_t>> numbers(c.cones.size());
    const SearchOutcome outcome =
        SearchCones(c.cones, kAnyMagnitude, dir.str(), [&](std::vector<ListedStar>& stars) {
          batches.push_back(stars.size());
          for (const ListedStar& s : stars) numbers.at(s.target).push_back(s.number);
        });
    ASSERT_TRUE(outcome.ok()) << c.name << ": " << outcome.message;
    EXPECT_GE(batches.size(), 4u) << c.name;
    for (std::size_t size : batches) EXPECT_LE(size, c.cones.size() * kConeRunRecords) << c.name;
    for (const std::vector<std::uint32_t>& found : numbers) {
      ASSERT_EQ(found.size(), count) << c.name;
      for (std::size_t i = 0; i < found.size(); ++i)
        ASSERT_EQ(found[i], i + 1) << c.name << ": star " << i;
    }
  }
  // The best of each cone over a zone of several runs: what sorting all of a cone's stars and
  // cutting keeps, by distance (ties in catalogue order) and in catalogue order alone.
  const std::vector<SkyCone> cones = {{6.05, 3.75, 180}, {6.04, 3.7, 170}, {6.061, 3.8, 30}};
  for (const bool byDistance : {true, false}) {
    StarSelection keep;
    keep.perCone = 7;
    if (byDistance)
      keep.before = [](const ListedStar& a, const ListedStar& b) {
        return a.distanceArcmin < b.distanceArcmin;
      };
    std::vector<ListedStar> kept;
    ScanCounts counts;
    const StarBatch gather = [&kept](std::vector<ListedStar>& batch) {
      kept.insert(kept.end(), batch.begin(), batch.end());
    };
    ASSERT_TRUE(SearchCones(cones, kAnyMagnitude, dir.str(), gather, &counts, keep).ok());
    std::vector<ListedStar> all;
    ASSERT_TRUE(SearchCones(cones, kAnyMagnitude, dir.str(), all).ok());
    EXPECT_EQ(counts.starsFound, all.size());
    std::stable_sort(all.begin(), all.end(), [&](const ListedStar& a, const ListedStar& b) {
      return a.target != b.target ? a.target < b.target : keep.Precedes(a, b);
    });
    std::vector<ListedStar> expected;
    for (std::size_t k = 0, inCone = 0; k < all.size(); ++k) {
      inCone = k > 0 && all[k].target == all[k - 1].target ? inCone + 1 : 0;
      if (inCone < keep.perCone) expected.push_back(all[k]);
    }
    EXPECT_EQ(Keys(kept), Keys(expected)) << (byDistance ? "by distance" : "in catalogue order");
  }
}

TEST(ConeSearch, AMissingZoneStopsTheSearchAndKeepsWhatWasFound) {
  TempDir dir;
  WriteZone(dir, 825, {Star(RaOfHours(5), SpdOfDec(-0.1))});
  // Zone 900 is missing: the cone reaches it.
  std::vector<ListedStar> found;
  const SearchOutcome outcome = SearchCones({{5, 0, 30}}, kAnyMagnitude, dir.str(), found);
  EXPECT_FALSE(outcome.ok());
  EXPECT_NE(outcome.message.find("zone0900.cat"), std::string::npos) << outcome.message;
  EXPECT_EQ(found.size(), 1u);
}

TEST(ConeSearch, DistanceIsAccurateForTinyAndNearlyOppositeSeparations) {
  struct Case {
    double ra1, dec1, ra2, dec2, degrees;
  } cases[] = {
      {0, 0, 0, 0, 0},           {0, 0, 12, 0, 180},
      {0, 90, 12, 89, 1},        {23.9999999, 0, 0.0000001, 0, 0.000003},
      {5, -90, 17, -90, 0},      {0, 0, 6, 0, 90},
      {0, 1e-9, 12, -1e-9, 180},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(AngularDistanceDegrees(c.ra1, c.dec1, c.ra2, c.dec2), c.degrees, 1e-10)
        << c.ra1 << " " << c.dec1 << " " << c.ra2 << " " << c.dec2;
}

}  // namespace
}  // namespace zarnak
