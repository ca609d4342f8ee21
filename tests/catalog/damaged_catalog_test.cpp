// Damaged catalogues: a search over a good zone, then a damaged one, then another good one. Each
// damage ends either in an error that names the damaged file, with the search stopped there, or
// in a clean end of the damaged zone's scan, with the search going on. Either way the rows listed
// before stay, the counter shows the list, and the busy pointer and banner are undone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "catalog/search.h"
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

// The damaged zone, 975 (declination +7.5 to +15 deg), holds these stars, in this order; a
// search from 0 h to 1 h lists the first four and ends at the fifth.
const double kDamagedZoneHours[] = {0.05, 0.1, 0.2, 0.5, 1.5};

std::vector<ZoneRecord> DamagedZoneStars() {
  std::vector<ZoneRecord> stars;
  for (double hours : kDamagedZoneHours) stars.push_back(Star(RaOfHours(hours), SpdOfDec(8)));
  return stars;
}

std::string Records(const std::vector<ZoneRecord>& records) {
  std::string bytes;
  for (const ZoneRecord& r : records) bytes += EncodeZoneRecord(r);
  return bytes;
}

// An index whose every line gives `first` as the bin's first record.
std::string IndexPointingAt(std::uint32_t first) {
  std::string index;
  for (int bin = 0; bin < kRaBins; ++bin) index += AccLine(bin, first, 1);
  return index;
}

// Replaces characters 6 to 17 of line 1 (bin 0) of the damaged zone's index with `field`,
// right-aligned as the disc writes it.
std::function<void(const TempDir&)> FirstRecordField(std::string field) {
  field.insert(0, kAccNumberWidth - field.size(), ' ');
  return [field](const TempDir& dir) {
    std::string index = dir.Read("zone0975.acc");
    index.replace(kAccFirstOffset, kAccNumberWidth, field);
    dir.Write("zone0975.acc", index);
  };
}

// Replaces `size` bytes of the damaged zone's index at `offset`.
std::function<void(const TempDir&)> IndexBytes(std::size_t offset, std::string bytes) {
  return [offset, bytes](const TempDir& dir) {
    std::string index = dir.Read("zone0975.acc");
    index.replace(offset, bytes.size(), bytes);
    dir.Write("zone0975.acc", index);
  };
}

// The damaged zone's star file as `records`, under the index the disc would give them.
std::function<void(const TempDir&)> StarsUnderTheirIndex(std::vector<ZoneRecord> records,
                                                         std::string padding = "") {
  return [records, padding](const TempDir& d) {
    d.Write("zone0975.cat", Records(records) + padding);
    d.Write("zone0975.acc", BuildIndex(records));
  };
}

std::function<void(const TempDir&)> Truncate(const char* name, std::size_t size) {
  return [name, size](const TempDir& dir) { dir.Write(name, dir.Read(name).substr(0, size)); };
}

std::function<void(const TempDir&)> Remove(const char* name) {
  return [name](const TempDir& dir) { std::filesystem::remove(dir.File(name)); };
}

std::function<void(const TempDir&)> MakeFolder(const char* name) {
  return [name](const TempDir& dir) {
    std::filesystem::remove(dir.File(name));
    std::filesystem::create_directory(dir.File(name));
  };
}

#ifndef _WIN32
std::function<void(const TempDir&)> LinkTo(const char* name, const char* target) {
  return [name, target](const TempDir& dir) {
    std::filesystem::remove(dir.File(name));
    std::filesystem::create_symlink(target, dir.File(name));
  };
}

std::function<void(const TempDir&)> MakePipe(const char* name) {
  return [name](const TempDir& dir) {
    std::filesystem::remove(dir.File(name));
    ASSERT_EQ(::mkfifo(dir.File(name).c_str(), 0600), 0);
  };
}
#endif

std::function<void(const TempDir&)> CopyFile(const char* from, const char* to) {
  return [from, to](const TempDir& dir) { dir.Write(to, dir.Read(from)); };
}

std::function<void(const TempDir&)> WriteFile(const char* name, std::string bytes) {
  return [name, bytes](const TempDir& dir) { dir.Write(name, bytes); };
}

std::vector<std::string> ExpectedEvents(const std::vector<std::size_t>& counts) {
  std::vector<std::string> events;
  std::size_t before = 0;
  for (std::size_t count : counts) {
    events.push_back("zone " + std::to_string(count - before));
    events.push_back("counter " + CounterCaption(count));
    before = count;
  }
  return events;
}

struct Case {
  const char* name;
  std::function<void(const TempDir&)> damage;
  // An error: the damaged file and words of its message. Empty for a clean end of the zone.
  const char* errorFile;
  std::string says;
  // The right ascensions (h) listed from the damaged zone: up to the failure for an error.
  std::vector<double> listedHours = {};
  double raLower = 0;                       // the search runs from here to 1 h
  std::uint64_t failReadAt = kNoReadFault;  // reads of the star files fail at this byte
  // Done once every zone is open, before any is read: a file changed while it is read.
  std::function<void(const TempDir&)> whileSearching = {};
};

// Each case on the calling thread alone, and on several threads scanning runs of a record or
// two: the same rows, in the same order, the same events and the same outcome.
const SearchOptions kWays[] = {
    {.workers = 0}, {.workers = 3, .partRecords = 1}, {.workers = 2, .partRecords = 2}, {}};

void Check(const Case& c, SearchOptions way) {
  TempDir dir;
  // Zone 900 before and zone 1050 after each hold one star at 0.75 h.
  WriteZone(dir, 900, {Star(RaOfHours(0.75), SpdOfDec(1))});
  WriteZone(dir, 975, DamagedZoneStars());
  WriteZone(dir, 1050, {Star(RaOfHours(0.75), SpdOfDec(16))});
  c.damage(dir);
  const auto before = std::filesystem::directory_iterator(dir.path());
  const std::size_t filesBefore =
      static_cast<std::size_t>(std::distance(before, std::filesystem::directory_iterator()));

  RecordingSink sink;
  way.failReadAt = c.failReadAt;
  if (c.whileSearching) way.afterOpen = [&] { c.whileSearching(dir); };
  const SearchOutcome outcome = ReadCatalog({c.raLower, 1, 0, 20, 25, -2}, dir.str(), sink, way);

  const bool clean = *c.errorFile == '\0';
  ASSERT_EQ(outcome.ok(), clean) << outcome.message;
  std::vector<std::uint32_t> expected = {RaOfHours(0.75)};
  for (double hours : c.listedHours)
    if (hours >= c.raLower) expected.push_back(RaOfHours(hours));
  if (clean) {
    EXPECT_EQ(outcome.file, "");
    expected.push_back(RaOfHours(0.75));  // zone 1050 is read too
    EXPECT_EQ(sink.events, ExpectedEvents({1, expected.size() - 1, expected.size()}));
  } else {
    EXPECT_EQ(outcome.file, dir.File(c.errorFile));
    EXPECT_NE(outcome.message.find(dir.File(c.errorFile)), std::string::npos) << outcome.message;
    EXPECT_NE(outcome.message.find(c.says), std::string::npos) << outcome.message;
    for (char ch : outcome.message) EXPECT_TRUE(ch >= 0x20 && ch < 0x7f) << outcome.message;
    // The search stopped at the damaged zone; zone 900's row, and the damaged zone's rows
    // before the failure, stay and are counted.
    EXPECT_EQ(sink.events, ExpectedEvents({1, expected.size()}));
  }
  std::vector<std::uint32_t> listed;
  for (std::size_t i = 0; i < sink.rows.size(); ++i) listed.push_back(sink.rows[i].ra);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(sink.captions.back(), CounterCaption(sink.rows.size()));
  // Nothing was created, not even a missing file.
  const auto after = std::filesystem::directory_iterator(dir.path());
  EXPECT_EQ(static_cast<std::size_t>(std::distance(after, std::filesystem::directory_iterator())),
            filesBefore);
}

TEST(DamagedCatalog, EndsInANamedErrorOrACleanEndOfTheZone) {
  const std::string blanks(kAccNumberWidth, ' ');
  const std::string zeroRecords(10 * kZoneRecordSize, '\0');
  std::vector<ZoneRecord> fourStars = DamagedZoneStars();
  fourStars.pop_back();
  const Case cases[] = {
      {"undamaged", [](const TempDir&) {}, "", "", {0.05, 0.1, 0.2, 0.5}},
      {"missing index", Remove("zone0975.acc"), "zone0975.acc", "Cannot open the index file"},
      {"missing star file", Remove("zone0975.cat"), "zone0975.cat", "Cannot open the zone file"},
      {"missing both",
       [](const TempDir& d) {
         Remove("zone0975.acc")(d);
         Remove("zone0975.cat")(d);
       },
       "zone0975.cat", zarnak::testing::SystemReason(zarnak::testing::Cause::NoSuchFile)},
      {"empty index", WriteFile("zone0975.acc", ""), "zone0975.acc", "it ends before line 1 "},
      {"index of two lines, bin 2",
       Truncate("zone0975.acc", 2 * kAccLineSize),
       "zone0975.acc",
       "it ends before line 3 (right ascension 0h 30m)",
       {},
       0.5},
      {"index cut inside the first record field", Truncate("zone0975.acc", 15), "zone0975.acc",
       "it ends inside line 1 (right ascension 0h 0m)"},
      // Every field of a line is read whole: a line without its count is damaged.
      {"index cut after the first record field", Truncate("zone0975.acc", 17), "zone0975.acc",
       "it ends inside line 1 "},
      {"field blank", FirstRecordField(blanks), "zone0975.acc",
       "line 1 gives no first record number (characters 6 to 17 read \"            \")"},
      {"field 0", FirstRecordField("0"), "zone0975.acc", "read \"           0\""},
      {"field 0000000", FirstRecordField("0000000"), "zone0975.acc", "read \"     0000000\""},
      {"field letters", FirstRecordField("abcdefg"), "zone0975.acc", "read \"     abcdefg\""},
      {"field minus one", FirstRecordField("-1"), "zone0975.acc", "read \"          -1\""},
      {"field control bytes, shown as ?", FirstRecordField(std::string("\0\x01\t\n\r\x7f\xff", 7)),
       "zone0975.acc", "read \"     ???????\""},
      // A field that is not blanks then digits to its end does not read as a number at all.
      {"field digits then letters", FirstRecordField("3ab"), "zone0975.acc",
       "line 1 gives no first record number (characters 6 to 17 read \"         3ab\")"},
      {"field with blanks between digits", FirstRecordField("0 0 2"), "zone0975.acc",
       "read \"       0 0 2\""},
      {"field 1 then a letter", FirstRecordField("1x"), "zone0975.acc", "read \"          1x\""},
      {"field in floating point", FirstRecordField("1.0) "), "zone0975.acc",
       "read \"       1.0) \""},
      {"field with an exponent", FirstRecordField("1e0"), "zone0975.acc", "read \"         1e0\""},
      {"hours of another bin", IndexBytes(0, " 0.25"), "zone0975.acc",
       "line 1 does not begin with the hours of its bin, \" 0.00\" (characters 1 to 5 read "
       "\" 0.25\")"},
      {"count not a number", IndexBytes(kAccCountOffset, "         4.0"), "zone0975.acc",
       "line 1 gives no count of records (characters 18 to 29 read \"         4.0\")"},
      // A first record more than one past the last record is damage too: the index's when its
      // last line agrees with the star file.
      {"field 9999999", FirstRecordField("9999999"), "zone0975.acc",
       "line 1 gives first record 9999999 (characters 6 to 17 read \"     9999999\"), beyond the "
       "end of the zone file"},
      {"field two past the end", FirstRecordField("7"), "zone0975.acc",
       "gives first record 7 (characters 6 to 17 read \"           7\"), beyond the end of the "
       "zone file"},
      // The index points at the stars of its bins: a first star before the bin, or one after
      // the first star, is an index that is damaged or belongs to another zone.
      {"first record one past the end", WriteFile("zone0975.acc", IndexPointingAt(6)),
       "zone0975.acc",
       "line 1 gives first record 6 (characters 6 to 17 read \"           6\"), but in the zone "
       "file"},
      {"index of another zone", CopyFile("zone0900.acc", "zone0975.acc"), "zone0975.acc",
       "damaged or belongs to another zone: line 6 gives first record 2 (characters 6 to 17 "
       "read \"           2\"), but in the zone file"},
      {"index of another zone, from 0h 30m",
       CopyFile("zone0900.acc", "zone0975.acc"),
       "zone0975.acc",
       "line 3 gives first record 1 (characters 6 to 17 read \"           1\"), but in the zone "
       "file",
       {},
       0.5},
      {"index of a zone whose bin starts later",
       WriteFile("zone0975.acc", BuildIndex({Star(RaOfHours(0.75), SpdOfDec(8))})),
       "zone0975.acc",
       "its star lies at right ascension 0h 03m 00.00s, before the bin's start 0h 45m",
       {},
       0.75},
      // An index that agrees with itself and promises more records than the star file holds:
      // the star file is cut, or is not the index's.
      {"first record two past the end", WriteFile("zone0975.acc", IndexPointingAt(7)),
       "zone0975.cat", "is damaged or does not match its index " /* the index's name follows */},
      {"first record far past the end", WriteFile("zone0975.acc", IndexPointingAt(1000)),
       "zone0975.cat", "it holds 60 bytes, 5 records, the index promises 1000 records."},
      {"eight-digit first record past the end",
       WriteFile("zone0975.acc", IndexPointingAt(20'000'000)), "zone0975.cat",
       "the index promises 20000000 records."},
      // A star file of a length that is not whole records is damaged; the stars before the cut
      // are listed first.
      {"star file of 5 bytes", Truncate("zone0975.cat", 5), "zone0975.cat",
       "is damaged: its length (5 bytes, 0 records) is not a whole number of 12-byte records."},
      {"star file of 5 bytes, first record 2",
       [](const TempDir& d) {
         Truncate("zone0975.cat", 5)(d);
         d.Write("zone0975.acc", IndexPointingAt(2));
       },
       "zone0975.cat", "its length (5 bytes, 0 records)"},
      {"star file cut inside record 3",
       Truncate("zone0975.cat", 2 * kZoneRecordSize + 7),
       "zone0975.cat",
       "its length (31 bytes, 2 records) is not a whole number of 12-byte records.",
       {0.05, 0.1}},
      {"star file cut before the end star",
       Truncate("zone0975.cat", 4 * kZoneRecordSize),
       "zone0975.cat",
       "it holds 48 bytes, 4 records, the index promises 5 records.",
       {0.05, 0.1, 0.2, 0.5}},
      {"empty star file", WriteFile("zone0975.cat", ""), "zone0975.cat",
       "it holds 0 bytes, 0 records, the index promises 5 records."},
      // Cut while it is read: the file ended before the records it held when it was opened.
      {"star file cut while it is read",
       [](const TempDir&) {},
       "zone0975.cat",
       "is damaged or was changed while it was read: it ends at byte 24, but it held 60 bytes, 5 "
       "records when it was opened.",
       {0.05, 0.1},
       0,
       kNoReadFault,
       [](const TempDir& d) {
         std::filesystem::resize_file(d.File("zone0975.cat"), 2 * kZoneRecordSize);
       }},
      {"star file emptied while it is read",
       [](const TempDir&) {},
       "zone0975.cat",
       "it ends at byte 0, but it held 60 bytes",
       {},
       0,
       kNoReadFault,
       [](const TempDir& d) { std::filesystem::resize_file(d.File("zone0975.cat"), 0); }},
      // A record outside the zone's band of declination (zeros, at the south pole) is damage,
      // reported after the stars before it.
      {"padded zone",
       StarsUnderTheirIndex(fourStars, zeroRecords),
       "zone0975.cat",
       "is damaged: record 5 lies at declination -90.00000 deg, outside the zone's band of +7.5 "
       "to +15.0 deg.",
       {0.05, 0.1, 0.2, 0.5}},
      // Damage past the star that ends the zone's scan is not read, on any number of threads,
      // and the zones after it are read (a run past the end may fail before the run that ends
      // the zone's scan is done).
      {"padded after the end star",
       StarsUnderTheirIndex(DamagedZoneStars(), zeroRecords),
       "",
       "",
       {0.05, 0.1, 0.2, 0.5}},
      {"record 3 zeroed",
       [zeroRecords](const TempDir& d) {
         std::string stars = d.Read("zone0975.cat");
         stars.replace(2 * kZoneRecordSize, kZoneRecordSize, zeroRecords, 0, kZoneRecordSize);
         d.Write("zone0975.cat", stars);
       },
       "zone0975.cat",
       "record 3 lies at declination -90.00000 deg",
       {0.05, 0.1}},
      {"record 2 in the zone to the north",
       StarsUnderTheirIndex({Star(RaOfHours(0.05), SpdOfDec(8)), Star(RaOfHours(0.1), SpdOfDec(15)),
                             Star(RaOfHours(1.5), SpdOfDec(8))}),
       "zone0975.cat",
       "record 2 lies at declination +15.00000 deg, outside the zone's band of +7.5 to +15.0 deg.",
       {0.05}},
      // A folder is refused when opened, in the program's own words on every system.
      {"star file is a folder", MakeFolder("zone0975.cat"), "zone0975.cat",
       "zone0975.cat: It is a folder, not a file."},
      {"index is a folder", MakeFolder("zone0975.acc"), "zone0975.acc",
       "zone0975.acc: It is a folder, not a file."},
#ifndef _WIN32
      // A pipe or a device never ends: it is refused when opened, and opening does not wait.
      {"star file is a link to /dev/zero",
       LinkTo("zone0975.cat", "/dev/zero"),
       "zone0975.cat",
       "Cannot open the zone file",
       {}},
      {"index is a link to /dev/zero",
       LinkTo("zone0975.acc", "/dev/zero"),
       "zone0975.acc",
       "Cannot open the index file",
       {}},
      {"star file is a pipe", MakePipe("zone0975.cat"), "zone0975.cat", "Not a regular file", {}},
      {"index is a pipe", MakePipe("zone0975.acc"), "zone0975.acc", "Not a regular file", {}},
#endif
      // A read error inside the damaged zone (zone 900 ends before it): the stars read before it
      // are listed, and the message gives the byte that failed.
      {"read error in record 3",
       [](const TempDir&) {},
       "zone0975.cat",
       "Cannot read the zone file",
       {0.05, 0.1},
       0,
       30},
      {"read error at the start of record 2",
       [](const TempDir&) {},
       "zone0975.cat",
       "at byte 12: Input/output error.",
       {0.05},
       0,
       12},
      {"read error in the end star",
       [](const TempDir&) {},
       "zone0975.cat",
       "at byte 50: Input/output error.",
       {0.05, 0.1, 0.2, 0.5},
       0,
       50},
      {"read error after the end star",
       [](const TempDir&) {},
       "",
       "",
       {0.05, 0.1, 0.2, 0.5},
       0,
       60},
      {"unsorted, stops at the first star beyond 1 h",
       StarsUnderTheirIndex({Star(RaOfHours(0.5), SpdOfDec(8)), Star(RaOfHours(1.5), SpdOfDec(8)),
                             Star(RaOfHours(0.2), SpdOfDec(8))}),
       "",
       "",
       {0.5}},
      {"unsorted, none beyond 1 h: ends at the end of the file",
       StarsUnderTheirIndex({Star(RaOfHours(0.9), SpdOfDec(8)), Star(RaOfHours(0.1), SpdOfDec(8)),
                             Star(RaOfHours(0.5), SpdOfDec(8)), Star(RaOfHours(0), SpdOfDec(8))}),
       "",
       "",
       {0.9, 0.1, 0.5, 0}},
  };
  for (const Case& c : cases)
    for (const SearchOptions& way : kWays) {
      SCOPED_TRACE(c.name);
      SCOPED_TRACE("workers " + std::to_string(way.workers) + ", runs of " +
                   std::to_string(way.partRecords));
      Check(c, way);
    }
}

}  // namespace
}  // namespace zarnak
