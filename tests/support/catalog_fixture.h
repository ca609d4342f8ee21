// Small catalogues written by the tests themselves, and a recorder of what a search hands on.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/sample_catalog.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {

// A star from its position in whole units and its magnitudes in tenths.
inline ZoneRecord Star(std::uint32_t ra, std::uint32_t spd, std::uint32_t blueTenths = 150,
                       std::uint32_t redTenths = 140) {
  return {ra, spd, MagnitudeWord(1, 42, blueTenths, redTenths)};
}
// SPD field of a declination given in whole 0.01 arcsec from the equator.
inline std::uint32_t SpdOfDec(double degrees) {
  return static_cast<std::uint32_t>(kSpdOfEquator + degrees * kSpdUnitsPerDegree);
}
inline std::uint32_t RaOfHours(double hours) {
  return static_cast<std::uint32_t>(hours * kRaUnitsPerHour);
}

// Writes one zone of a fixture catalogue; records are sorted here.
inline void WriteZone(const TempDir& dir, int zone, std::vector<ZoneRecord> records) {
  std::stable_sort(records.begin(), records.end(),
                   [](const ZoneRecord& a, const ZoneRecord& b) { return a.ra < b.ra; });
  std::string error;
  ASSERT_TRUE(WriteZoneFiles(dir.str(), zone, records, error)) << error;
}

// Records what a search hands on: each zone's rows in turn ("zone N") and the counter as the
// window rewrites it after each zone ("counter Matching entries: N").
class RecordingSink {
 public:
  RecordingSink() = default;
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  void ZoneDone(RowStore&& zoneRows) {
    events.push_back("zone " + std::to_string(zoneRows.size()));
    rows.Append(std::move(zoneRows));
    captions.push_back(CounterCaption(rows.size()));
    events.push_back("counter " + captions.back());
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rows.size(); ++i)
      texts.push_back(FormatStarRow(DecodeZoneRecord(rows[i])));
    return texts;
  }

  RowStore rows;
  std::vector<std::string> captions;
  std::vector<std::string> events;
};

// The search, its zones handed to `sink` (found by argument-dependent lookup beside
// zarnak::ReadCatalog, so tests call both alike).
inline SearchOutcome ReadCatalog(const QueryWindow& query, const std::string& catalogRoot,
                                 RecordingSink& sink, const SearchOptions& options = {}) {
  return zarnak::ReadCatalog(
      query, catalogRoot, [&sink](RowStore&& zoneRows) { sink.ZoneDone(std::move(zoneRows)); },
      options);
}

}  // namespace zarnak::testing
