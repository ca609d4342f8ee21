#include "catalog/zone_files.h"

#include <cmath>
#include <cstdio>

namespace zarnak {

namespace {

// Truncate toward zero into an int, keeping far-out values (and NaN) in a range where the
// conversion is defined. Anything beyond +-1e6 is already far outside every zone and bin.
int TruncateClamped(double value) {
  if (!(value > -1e6)) return std::isnan(value) ? 0 : -1'000'000;
  if (value > 1e6) return 1'000'000;
  return static_cast<int>(value);
}

}  // namespace

int ZoneOfDeclination(double declination) {
  return TruncateClamped((declination + 90.0) / 7.5) * kZoneStep;
}

int RaBinOf(double raHours) { return TruncateClamped(raHours / 0.25); }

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

std::optional<std::uint32_t> ParseFirstRecordField(std::string_view line) {
  if (line.size() <= kAccFieldOffset) return std::nullopt;
  const std::string_view field = line.substr(kAccFieldOffset, kAccFieldWidth);
  std::uint32_t value = 0;  // at most seven digits: fits
  bool anyDigit = false;
  for (char c : field) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    anyDigit = true;
  }
  if (!anyDigit) return std::nullopt;
  return value;
}

StarEntry DecodeZoneRecord(const ZoneRecord& record) {
  StarEntry star;
  star.RaHours = record.ra / 5'400'000.0;
  star.DecDegrees = record.spd / 360'000.0 - 90.0;
  star.BlueMag = BlueTenths(record.mag) / 10.0;
  star.RedMag = RedTenths(record.mag) / 10.0;
  star.record = record;
  return star;
}

}  // namespace zarnak
