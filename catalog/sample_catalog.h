// Writing zone files in the catalogue disc's own layout, for the sample catalogue, the tests'
// fixtures and the benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "catalog/zone_files.h"

namespace zarnak {

// The 12 bytes of a star record, big-endian.
std::string EncodeZoneRecord(const ZoneRecord& record);

// One 30-byte index line as the disc has it: "%5.2f%12d%12d" and a line feed (the bin's start
// in hours, the number of its first record counted from 1, its record count).
std::string AccLine(int bin, std::uint32_t firstRecord, std::uint32_t count);

// The 96 index lines for records sorted by right ascension. A bin without stars points at the
// next record after it (one past the end for the bins after the last star).
std::string BuildIndex(const std::vector<ZoneRecord>& sortedRecords);

// Writes zoneNNNN.cat and zoneNNNN.acc into `folder`; the records must be sorted by RA.
// Returns false with `error` set when a file cannot be written.
bool WriteZoneFiles(const std::string& folder, int zone, const std::vector<ZoneRecord>& records,
                    std::string& error);

// A magnitude word: quality digit, field number, blue and red magnitude in tenths, negative
// (two's complement) for a star flagged as correlated with a GSC or ACT entry.
inline std::uint32_t MagnitudeWord(std::uint32_t quality, std::uint32_t field,
                                   std::uint32_t blueTenths, std::uint32_t redTenths,
                                   bool flagged = false) {
  const std::uint32_t digits =
      quality * 1'000'000'000u + field * 1'000'000u + blueTenths * 1000u + redTenths;
  return flagged ? 0u - digits : digits;
}

// The records of one zone of a synthetic sky with `totalStars` stars spread evenly over the
// sphere, sorted by right ascension. Deterministic for a seed. Stars brighter than red 12.0 are
// flagged, as the bright stars of the real catalogues mostly are.
std::vector<ZoneRecord> SampleZone(int zone, std::uint64_t totalStars, std::uint64_t seed);

}  // namespace zarnak
