// Finding listed records again in the catalogue they were read from: a list that keeps only each
// star's 12-byte record (the window's) learns each star's zone and record number from the zone
// files, when it needs them (a table that names its stars).
//
// A record's zone follows from its south polar distance; its number from where it lies in the
// zone's star file, sorted by right ascension: the index gives the bin of its right ascension,
// a bisection over the bin the first record at that right ascension, and the records from there
// are compared whole, so stars of equal right ascension are told apart. The stars of a list come
// in the catalogue's order within a zone, so the records are read a block at a time and the
// next star is mostly found in the block of the last one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalog/zone_files.h"
#include "catalog/zone_reader.h"

namespace zarnak {

class RecordPlaces {
 public:
  // Reads the zone files under `catalogRoot` (as the search names them) when first asked.
  explicit RecordPlaces(std::string catalogRoot);
  ~RecordPlaces();
  RecordPlaces(const RecordPlaces&) = delete;
  RecordPlaces& operator=(const RecordPlaces&) = delete;

  // The star file of `zone` must hold `bytes` bytes, as it did when its records were listed;
  // a file of another length is taken as changed since, and none of its records is found.
  void ExpectStarFileSize(int zone, std::uint64_t bytes);

  // The number (counted from 1) in its zone's star file of `record`: of the records equal to it
  // in every byte, the one after `equalBefore` of them. Nothing when it is not there, or when
  // the zone's files cannot be opened, read or trusted (the catalogue changed since the list
  // was made): never the number of another record.
  std::optional<std::uint32_t> NumberOf(const ZoneRecord& record, std::uint32_t equalBefore = 0);

 private:
  struct Zone;
  Zone* Opened(int zone);
  // Loads the block of records in which the first one at or after `ra` begins, found by the
  // index and a bisection; false when the zone cannot be read or its index is not to be trusted.
  bool Seek(Zone& zone, std::uint32_t ra);
  // Appends the next block of records after those loaded; false when a read fails.
  bool Extend(Zone& zone);
  bool Load(Zone& zone, std::uint64_t begin, std::uint64_t end, bool append);

  std::string root_;
  std::array<std::optional<std::uint64_t>, kZoneCount> expectedSizes_{};
  std::array<std::unique_ptr<Zone>, kZoneCount> zones_;
};

}  // namespace zarnak
