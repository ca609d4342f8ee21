// Small catalogues written by the tests themselves, and a result sink that records what the
// search did to it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "tests/support/temp_dir.h"
#include "tools/sample_catalog.h"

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

class RecordingSink : public ResultSink {
 public:
  void ZoneDone(RowStore&& zoneRows) override {
    events.push_back("zone " + std::to_string(zoneRows.size()));
    rows.Append(std::move(zoneRows));
  }
  std::size_t RowCount() const override { return rows.size(); }
  void SetCounterCaption(const std::string& caption) override {
    captions.push_back(caption);
    events.push_back("counter " + caption);
  }
  void ShowSearchingBanner(bool visible) override {
    bannerVisible = visible;
    events.push_back(visible ? "banner on" : "banner off");
  }
  void SetBusyPointer(bool busy) override {
    this->busy = busy;
    events.push_back(busy ? "busy" : "idle");
  }
  void Beep() override { events.push_back("beep"); }

  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < rows.size(); ++i)
      texts.push_back(FormatStarRow(DecodeZoneRecord(rows[i])));
    return texts;
  }

  RowStore rows;
  std::vector<std::string> captions;
  std::vector<std::string> events;
  bool bannerVisible = false;
  bool busy = false;
};

}  // namespace zarnak::testing
