/*
 * Writes star records out as zone files and makes the records of a random sky. SampleZone returns
 * a zone's records in right ascension order; WriteZoneFiles encodes such a vector into the star
 * file and derives the index from the same vector, so the index's record numbers match the places
 * in the star file. The writing side neither sorts nor checks the order, so the caller has to keep
 * it.
 */
#include "catalog/sample_catalog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>

namespace zarnak {

std::string EncodeZoneRecord(const ZoneRecord& r) {
  std::string bytes(kZoneRecordSize, '\0');
  const std::uint32_t fields[3] = {r.ra, r.spd, r.mag};
  // The shifts put the highest byte first whatever the machine's own byte order: 0x01020304
  // becomes 01 02 03 04.
  for (int f = 0; f < 3; ++f)
    for (int b = 0; b < 4; ++b)
      bytes[static_cast<std::size_t>(f * 4 + b)] =
          static_cast<char>((fields[f] >> (24 - 8 * b)) & 0xff);
  return bytes;
}

std::string AccLine(int bin, std::uint32_t firstRecord, std::uint32_t count) {
  char line[64];
  std::snprintf(line, sizeof line, "%5.2f%12u%12u\n", bin * 0.25, firstRecord, count);
  return std::string(line, kAccLineSize);
}

std::string BuildIndex(const std::vector<ZoneRecord>& records) {
  std::string index;
  std::size_t next = 0;
  for (int bin = 0; bin < kRaBins; ++bin) {
    const std::uint64_t binEnd = std::uint64_t{kRaUnitsPerHour} * (bin + 1) / 4;
    // `next` runs on from bin to bin, so one pass serves them all: with two stars in bin 0, none
    // in bin 1 and one in bin 2, the lines give first record and count as 1 and 2, 3 and 0, 3 and
    // 1.
    const std::size_t first = next;
    while (next < records.size() && records[next].ra < binEnd) ++next;
    index += AccLine(bin, static_cast<std::uint32_t>(first + 1),
                     static_cast<std::uint32_t>(next - first));
  }
  return index;
}

bool WriteZoneFiles(const std::string& folder, int zone, const std::vector<ZoneRecord>& records,
                    std::string& error) {
  const std::string catPath = ZoneFilePath(folder, zone, ".cat");
  std::ofstream cat(PathOfUtf8(catPath), std::ios::binary | std::ios::trunc);
  std::vector<char> buffer;
  buffer.reserve(std::size_t{1} << 22);
  for (const ZoneRecord& r : records) {
    const std::string bytes = EncodeZoneRecord(r);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
    if (buffer.size() >= (std::size_t{1} << 22)) {
      cat.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
      buffer.clear();
    }
  }
  cat.write(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  cat.close();
  const std::string accPath = ZoneFilePath(folder, zone, ".acc");
  std::ofstream acc(PathOfUtf8(accPath), std::ios::binary | std::ios::trunc);
  acc << BuildIndex(records);
  acc.close();
  // Tested after both closes, since buffered bytes may reach the file only then, and a failed
  // close marks its stream.
  if (!cat || !acc) {
    error = "cannot write " + (!cat ? catPath : accPath) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::vector<ZoneRecord> SampleZone(int zone, std::uint64_t totalStars, std::uint64_t seed) {
  constexpr double kPi = 3.14159265358979323846;
  // Sine of the declination of the zone's edges: stars per zone follow the area of its band.
  const double lowDec = zone / 10.0 - 90.0, highDec = lowDec + 7.5;
  const double lowSin = std::sin(lowDec * kPi / 180), highSin = std::sin(highDec * kPi / 180);
  // Running totals are rounded, not each zone's count, so neighbours share an edge and no star is
  // lost or doubled between them: of 1000 stars, 4 lie below -82.5 degrees and 17 below -75, which
  // gives zone 75 its 13.
  const auto cumulative = [&](double sinDec) {
    return static_cast<std::uint64_t>(std::llround((sinDec + 1) / 2 * totalStars));
  };
  const std::uint64_t count = cumulative(highSin) - cumulative(lowSin);

  std::mt19937_64 random(seed * 1'000'003u + static_cast<std::uint64_t>(zone));
  std::uniform_int_distribution<std::uint32_t> ra(0, 24 * kRaUnitsPerHour - 1);
  std::uniform_real_distribution<double> sinDec(lowSin, highSin);
  std::normal_distribution<double> red(16.5, 2.0);
  std::uniform_int_distribution<std::uint32_t> colour(0, 25);
  std::uniform_int_distribution<std::uint32_t> field(1, 937);
  std::uniform_int_distribution<std::uint32_t> quality(0, 3);
  std::uniform_int_distribution<int> percent(0, 99);

  constexpr std::uint32_t kFlaggedBelowTenths = 120;
  std::vector<ZoneRecord> records(count);
  const std::uint32_t spdLow = static_cast<std::uint32_t>(zone) * 36'000u;  // tenths of a degree
  const std::uint32_t spdHigh = spdLow + 75u * 36'000u - 1;
  for (ZoneRecord& r : records) {
    r.ra = ra(random);
    const double dec = std::asin(sinDec(random)) * 180 / kPi;
    const auto spd = static_cast<std::uint32_t>(std::llround((dec + 90) * kSpdUnitsPerDegree));
    // Rounding can reach the upper edge, which belongs to the next zone: in zone 0, 2,700,000
    // becomes 2,699,999. The search reports a record outside its zone's band as damage.
    r.spd = std::clamp(spd, spdLow, spdHigh);
    auto redTenths = static_cast<std::uint32_t>(std::clamp(red(random), 3.0, 24.0) * 10);
    std::uint32_t blueTenths = std::min<std::uint32_t>(redTenths + colour(random) * 2, 999);
    // A few stars have an unreliable magnitude, shown as "--,-".
    if (percent(random) < 2) blueTenths = 999;
    if (percent(random) < 1) redTenths = 260 + colour(random);
    // The flag goes by the final red value: 119 tenths is flagged, 120 is not.
    r.mag = MagnitudeWord(quality(random), field(random), blueTenths, redTenths,
                          redTenths < kFlaggedBelowTenths);
  }
  std::sort(records.begin(), records.end(),
            [](const ZoneRecord& a, const ZoneRecord& b) { return a.ra < b.ra; });
  return records;
}

}  // namespace zarnak
