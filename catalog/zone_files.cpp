/*
 * Maps sky positions to zone numbers and index bins, builds zone file paths, parses the text index
 * and decodes integer records into hours, degrees and magnitudes. Zone numbers count tenths of a
 * degree from the south pole, in steps of kZoneStep. Nothing here keeps state, and index text that
 * does not parse gives nullopt.
 */
#include "catalog/zone_files.h"

#include <cmath>
#include <cstdio>

namespace zarnak {

namespace {

// Truncate toward zero into an int, keeping far-out values (and NaN) in a range where the
// conversion is defined. Anything beyond +-1e6 is already far outside every zone and bin.
int TruncateClamped(double value) {
  // Negated so that NaN, which fails every comparison, lands here too.
  if (!(value > -1e6)) return std::isnan(value) ? 0 : -1'000'000;
  if (value > 1e6) return 1'000'000;
  return static_cast<int>(value);
}

}  // namespace

int ZoneOfDeclination(double declination) {
  // No cap at kLastZone: +90 gives 24 * kZoneStep.
  return TruncateClamped((declination + 90.0) / 7.5) * kZoneStep;
}

// Quarter-hour bins: 5.6 h gives 22.4, so bin 22, written " 5.50" in the index.
int RaBinOf(double raHours) {
  return TruncateClamped(raHours / 0.25);
}

std::string ZoneFilePath(std::string_view root, int zone, std::string_view extension,
                         char separator) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%04d", zone);
  std::string path;
  path.reserve(root.size() + 10 + extension.size());
  path.append(root);
  path.push_back(separator);
  path.append("zone");
  path.append(digits);
  path.append(extension);
  return path;
}

// Only leading spaces are allowed: "  42" gives 42, while "42 " and a blank field give nullopt.
std::optional<std::uint64_t> ParseIndexNumber(std::string_view field) {
  const std::size_t start = field.find_first_not_of(' ');
  if (start == std::string_view::npos) return std::nullopt;
  std::uint64_t value = 0;  // at most twelve digits: fits
  for (char c : field.substr(start)) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string IndexHoursText(int bin) {
  char text[16];
  std::snprintf(text, sizeof text, "%5.2f", bin * 0.25);
  return text;
}

std::optional<IndexLine> ParseIndexLine(std::string_view line, int bin) {
  // The length test comes first, as substr throws when its offset is past the end. Matching the
  // hours rejects a line belonging to another bin.
  if (line.size() < kAccFieldsSize || line.substr(0, kAccHoursWidth) != IndexHoursText(bin))
    return std::nullopt;
  const auto first = ParseIndexNumber(line.substr(kAccFirstOffset, kAccNumberWidth));
  const auto count = ParseIndexNumber(line.substr(kAccCountOffset, kAccNumberWidth));
  if (!first || !count) return std::nullopt;
  return IndexLine{*first, *count};
}

// Checks neither the hours nor the count, so a line ending before its count still parses.
std::optional<std::uint64_t> ParseFirstRecordField(std::string_view line) {
  if (line.size() < kAccCountOffset) return std::nullopt;
  return ParseIndexNumber(line.substr(kAccFirstOffset, kAccNumberWidth));
}

namespace {
constexpr std::uint32_t kSpdUnitsPerTenth = kSpdUnitsPerDegree / 10;
}  // namespace

ZoneBand ZoneBandOf(int zone) {
  ZoneBand band;
  band.low = static_cast<std::uint32_t>(zone) * kSpdUnitsPerTenth;
  // The last zone has one more value, the pole itself at 180 degrees.
  band.span = kZoneStep * kSpdUnitsPerTenth + (zone >= kLastZone ? 1 : 0);
  return band;
}

int ZoneOfSpd(std::uint32_t spd) {
  const int zone = static_cast<int>(spd / (kZoneStep * kSpdUnitsPerTenth)) * kZoneStep;
  // The pole would otherwise start a zone of its own.
  return std::min(zone, kLastZone);
}

StarEntry DecodeZoneRecord(const ZoneRecord& record) {
  StarEntry star;
  star.raHours = record.ra / 5'400'000.0;
  star.decDegrees = record.spd / 360'000.0 - 90.0;
  star.blueMag = BlueTenths(record.mag) / 10.0;
  star.redMag = RedTenths(record.mag) / 10.0;
  star.GscFlag = GscFlagOf(record.mag);
  star.Quality = static_cast<int>(QualityOf(record.mag));
  star.FieldNumber = static_cast<int>(FieldNumberOf(record.mag));
  // Row formatting works from these integers, not the rounded doubles.
  star.record = record;
  return star;
}

}  // namespace zarnak
