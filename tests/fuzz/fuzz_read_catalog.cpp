// A whole search over a catalogue of one zone whose index and star file are the fuzzer's: it
// must end, list exactly the stars that a plain reading of the rules lists (from the bin's first
// record, the double-precision tests on each star decoded plainly, magnitudes from the magnitude
// word's absolute value, up to the first star beyond raUpper or the end of the file), stop with an
// error naming the file where a zone file is missing, an index line it reads is damaged or
// disagrees with the stars it points at, the star file is not whole records or shorter than its
// index promises, or a record lies outside the zone, and leave the counter showing the list.
//
// Input, big-endian fields first, then the files:
//   1  flags: bit 0 leaves out the index file, bit 1 the star file; bit 2 takes the right
//      ascensions and magnitudes, bit 3 the declinations, as any doubles at all (8 bytes each)
//   raLower, raUpper: 4 bytes each, in the record's units (0.01"), up to 26 h
//   decLower, decUpper: 4 bytes each, in the record's units, kept inside zone 900
//   faintLimit, brightLimit: 2 bytes each, in tenths of a magnitude, signed
//   2  length of the index file; the rest of the input is the star file
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/search.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

constexpr int kZone = 900;  // declination 0 to +7.5 deg: the only zone with files
constexpr std::uint32_t kRaSpan = 26 * kRaUnitsPerHour;
constexpr std::uint32_t kZoneSpdSpan = 75 * kSpdUnitsPerDegree / 10;

// A star record decoded as the rules read: three big-endian fields; the magnitude word signed,
// its absolute value's last six digits BBBRRR.
StarEntry PlainStar(const unsigned char* b) {
  const auto field = [&](int at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v * 256 + b[at + i];
    return v;
  };
  StarEntry star;
  star.record = {field(0), field(4), field(8)};
  star.raHours = star.record.ra / 5'400'000.0;
  star.decDegrees = star.record.spd / 360'000.0 - 90.0;
  const std::int64_t word = static_cast<std::int32_t>(star.record.mag);
  const std::int64_t digits = word < 0 ? -word : word;
  star.blueMag = static_cast<double>(digits / 1000 % 1000) / 10.0;
  star.redMag = static_cast<double>(digits % 1000) / 10.0;
  return star;
}

// An index line as the rules read it: the hours its bin's, then the first record (1 or more)
// and the count, each blanks then digits to its field's last character.
struct PlainLine {
  std::uint64_t first = 0, count = 0;
};
std::optional<PlainLine> PlainIndexLine(std::string_view index, int bin) {
  const std::size_t at = kAccLineSize * static_cast<std::size_t>(bin);
  if (index.size() < at + 29) return std::nullopt;
  char hours[16];
  std::snprintf(hours, sizeof hours, "%5.2f", bin / 4.0);
  if (index.substr(at, 5) != hours) return std::nullopt;
  const auto first = fuzz::WholeNumber(index.substr(at + 5, 12));
  const auto count = fuzz::WholeNumber(index.substr(at + 17, 12));
  if (!first || *first < 1 || !count) return std::nullopt;
  return PlainLine{*first, *count};
}

// The index file's bytes, as the fuzzer wrote them.
std::string_view IndexBytes(const std::string&);

// Zone 900 holds south polar distances from 90 deg up to (not including) 97.5 deg.
bool InZone(const ZoneRecord& r) {
  return r.spd >= 900u * 36'000u && r.spd < 975u * 36'000u;
}

// The first record `first` of `bin` against the stars: the bin's first star not before the
// bin's start, the star before it before that; a record outside the zone is not looked at.
bool BinAgrees(std::string_view stars, int bin, std::uint64_t first) {
  const std::uint64_t start = static_cast<std::uint64_t>(bin) * (kRaUnitsPerHour / 4);
  const std::uint64_t records = stars.size() / kZoneRecordSize;
  const auto record = [&](std::uint64_t index) {
    return PlainStar(reinterpret_cast<const unsigned char*>(stars.data() + index * kZoneRecordSize))
        .record;
  };
  if (first - 1 < records && InZone(record(first - 1)) && record(first - 1).ra < start)
    return false;
  if (first >= 2 && first - 2 < records && InZone(record(first - 2)) &&
      record(first - 2).ra >= start)
    return false;
  return true;
}

struct Expected {
  std::vector<ZoneRecord> rows;
  std::string errorFile;  // empty when the search ends well
};

// The search as the rules read, one record at a time, on the decoded doubles.
Expected Search(const QueryWindow& query, const std::string& root, bool hasIndex, bool hasStars,
                std::string_view stars) {
  Expected expected;
  // The zones that exist in the declination range; +90 deg and beyond end at the last zone.
  const int first = std::max(kFirstZone, ZoneOfDeclination(query.decLower));
  const int last = std::min(kLastZone, ZoneOfDeclination(query.decUpper));
  for (int zone = first; zone <= last; zone += kZoneStep) {
    const std::string starPath = ZoneFilePath(root, zone, ".cat");
    const std::string indexPath = ZoneFilePath(root, zone, ".acc");
    if (zone != kZone || !hasStars) {
      expected.errorFile = starPath;
      return expected;
    }
    if (!hasIndex) {
      expected.errorFile = indexPath;
      return expected;
    }
    // A star file of a length that is not whole records is damaged whatever is read of it.
    const std::uint64_t records = stars.size() / kZoneRecordSize;
    bool starDamage = stars.size() % kZoneRecordSize != 0;
    const auto fail = [&](const std::string& file) {
      expected.errorFile = file;
      return expected;
    };
    // A right ascension below 0 h starts at the first bin; one of 24 h or more has no line.
    const int bin = std::max(0, RaBinOf(query.raLower));
    if (bin >= kRaBins) {
      if (starDamage) return fail(starPath);
      continue;
    }
    const std::string_view indexBytes = IndexBytes(indexPath);
    const std::optional<PlainLine> line = PlainIndexLine(indexBytes, bin);
    if (!line) return fail(indexPath);
    const std::optional<PlainLine> last = PlainIndexLine(indexBytes, kRaBins - 1);
    if (!last) return fail(indexPath);
    // The last line promises the star file's records.
    if (last->first - 1 + last->count > records) starDamage = true;
    if (line->first - 1 > records) return fail(starDamage ? starPath : indexPath);
    if (!BinAgrees(stars, bin, line->first)) return fail(indexPath);
    const int endBin = std::clamp(RaBinOf(query.raUpper) + 1, 0, kRaBins);
    if (endBin > bin && endBin < kRaBins) {
      const std::optional<PlainLine> end = PlainIndexLine(indexBytes, endBin);
      if (!end || end->first < line->first) return fail(indexPath);
      if (end->first - 1 <= records || !starDamage)
        if (end->first - 1 > records || !BinAgrees(stars, endBin, end->first))
          return fail(indexPath);
    }
    for (std::uint64_t offset = std::uint64_t{line->first - 1} * kZoneRecordSize;
         offset + kZoneRecordSize <= stars.size(); offset += kZoneRecordSize) {
      const StarEntry star =
          PlainStar(reinterpret_cast<const unsigned char*>(stars.data() + offset));
      if (!InZone(star.record)) return fail(starPath);
      if (EndsScanExact(query, star)) break;
      if (IsListedExact(query, star)) expected.rows.push_back(star.record);
    }
    if (starDamage) return fail(starPath);
  }
  return expected;
}

void Check(const QueryWindow& query, const std::string& root, const SearchOptions& options,
           const Expected& expected);

std::string_view currentIndex;
std::string_view IndexBytes(const std::string&) {
  return currentIndex;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::InputReader input(data, size);
  const std::uint32_t flags = input.Take(1);
  const bool hasIndex = (flags & 1) == 0, hasStars = (flags & 2) == 0;
  const bool anyRa = (flags & 4) != 0, anyDec = (flags & 8) != 0;
  const auto ra = [&] {
    if (anyRa) return input.TakeDouble();
    return DecodeZoneRecord(ZoneRecord{input.Take(4) % kRaSpan, 0, 0}).raHours;
  };
  const auto dec = [&] {
    if (anyDec) return input.TakeDouble();
    const std::uint32_t spd = kSpdOfEquator + input.Take(4) % kZoneSpdSpan;
    return DecodeZoneRecord(ZoneRecord{0, spd, 0}).decDegrees;
  };
  const auto magnitude = [&] {
    if (anyRa) return input.TakeDouble();
    return static_cast<std::int16_t>(input.Take(2)) / 10.0;
  };
  QueryWindow query;
  query.raLower = ra();
  query.raUpper = ra();
  query.decLower = dec();
  query.decUpper = dec();
  query.faintLimit = magnitude();
  query.brightLimit = magnitude();
  const std::size_t indexSize = std::min<std::size_t>(input.Take(2), input.rest_size());
  const std::uint8_t* indexBytes = input.rest();
  const std::string_view stars(reinterpret_cast<const char*>(indexBytes + indexSize),
                               input.rest_size() - indexSize);

  const std::string& root = fuzz::ScratchFolder();
  const std::string indexPath = ZoneFilePath(root, kZone, ".acc");
  const std::string starPath = ZoneFilePath(root, kZone, ".cat");
  ::unlink(indexPath.c_str());
  ::unlink(starPath.c_str());
  if (hasIndex) fuzz::WriteFile(indexPath, indexBytes, indexSize);
  currentIndex = std::string_view(reinterpret_cast<const char*>(indexBytes), indexSize);
  if (hasStars)
    fuzz::WriteFile(starPath, reinterpret_cast<const std::uint8_t*>(stars.data()), stars.size());

  // On the calling thread alone, and on three more with runs of a few records.
  const Expected expected = Search(query, root, hasIndex, hasStars, stars);
  for (const SearchOptions& options :
       {SearchOptions{.workers = 0}, SearchOptions{.workers = 3, .partRecords = 3}}) {
    Check(query, root, options, expected);
  }
  return 0;
}

namespace {

void Check(const QueryWindow& query, const std::string& root, const SearchOptions& options,
           const Expected& expected) {
  RowStore rows;
  const SearchOutcome outcome = ReadCatalog(query, root, AppendingTo(rows), options);

  ZARNAK_FUZZ_CHECK(outcome.ok() == expected.errorFile.empty());
  ZARNAK_FUZZ_CHECK(outcome.file == expected.errorFile);
  if (!outcome.ok()) {
    ZARNAK_FUZZ_CHECK(outcome.message.find(outcome.file) != std::string::npos);
    ZARNAK_FUZZ_CHECK(fuzz::AllPrintable(outcome.message));
  }
  ZARNAK_FUZZ_CHECK(rows.size() == expected.rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i)
    ZARNAK_FUZZ_CHECK(rows[i].ra == expected.rows[i].ra && rows[i].spd == expected.rows[i].spd &&
                      rows[i].mag == expected.rows[i].mag);
}

}  // namespace
