// zarnak-query --format fits: the table's bytes read here, on every system, against the star
// records (values, nulls, header, checksums); astropy's reading of it where Python is there;
// and the file replaced whole or left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

#include "catalog/cone_search.h"
#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace zarnak::testing {
namespace {

// FITS files are made of 2880-byte blocks, each holding 36 header cards of 80 bytes. Headers and
// data are both padded to a whole block.
constexpr std::size_t kBlock = 2880;

// The stars of the tests' catalogue, by zone in file order: magnitudes above 25.0, flagged
// stars, a star on each side of 0 h.
struct Sky {
  // Keyed by zone number. The vectors must stay in ascending right ascension: WriteZone sorts its
  // own copy, and At counts positions in these.
  std::map<int, std::vector<ZoneRecord>> zones;

  // Writes a file for every zone of the catalogue, not just the two with stars: zones[zone]
  // creates an empty list where there is none, and that is written as an empty zone.
  explicit Sky(const TempDir& dir) {
    // Magnitudes are in tenths, so 999 and 255 stand for 99.9 and 25.5, both above 25.0 and
    // expected as nulls. The third star lies just west of 0 h, so a cone around 0 h has to reach
    // across the wrap to find it.
    zones[825] = {{RaOfHours(0.001), SpdOfDec(-0.4), MagnitudeWord(1, 17, 160, 150)},
                  {RaOfHours(0.01), SpdOfDec(-0.1), MagnitudeWord(0, 3, 999, 200, true)},
                  {RaOfHours(23.995), SpdOfDec(-0.3), MagnitudeWord(2, 140, 255, 200)}};
    // The last star, at 6 h, is far outside any cone around 0 h; the target tests put their second
    // target exactly on it.
    zones[900] = {{RaOfHours(0.002), SpdOfDec(0.2), MagnitudeWord(2, 140, 150, 140, true)},
                  {RaOfHours(0.02), SpdOfDec(1.1), MagnitudeWord(1, 5, 20, 0)},
                  {RaOfHours(6), SpdOfDec(3), MagnitudeWord(1, 6, 120, 110)}};
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
      WriteZone(dir, zone, zones[zone]);
  }
  // An identifier is the zone in four digits, a dash and the star's number from 1: "0825-00000002"
  // gives zone 825 and index 1. An identifier of no star throws instead of returning some other
  // record.
  const ZoneRecord& At(const std::string& id) const {
    return zones.at(std::stoi(id.substr(0, 4))).at(std::stoul(id.substr(5)) - 1);
  }
};

// One header and data unit of a FITS file: its keywords' values (strings without their
// quotes and trailing blanks), HISTORY texts, and where it lies in the file.
struct Unit {
  // Filled from the cards that have "= " in columns 9 and 10. A keyword met twice keeps its last
  // value, which is why HISTORY texts are gathered apart.
  std::map<std::string, std::string> keys;
  std::vector<std::string> history;
  // Byte offsets from the start of the file. dataSize is the length without padding, so whoever
  // needs the end of the unit must round it up to a block.
  std::size_t start = 0, dataStart = 0, dataSize = 0;
  // Throws when the keyword is absent or its value does not begin with a number, so optional cards
  // are to be looked up with count first.
  long Long(const std::string& key) const { return std::stol(keys.at(key)); }
};

std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  return text;
}

// Takes a card of 80 characters whose value begins at offset 10, after the keyword and "= ". A
// quoted string runs to its closing quote and may contain a slash; any other value ends at the
// slash that opens the card's comment.
std::string CardValue(const std::string& card) {
  std::string rest = card.substr(10);
  const std::size_t first = rest.find_first_not_of(' ');
  if (first != std::string::npos && rest[first] == '\'') {
    std::string text;
    for (std::size_t i = first + 1; i < rest.size(); ++i) {
      // Inside a FITS string a quote is written twice. A quote followed by another is therefore
      // text, and the second is skipped below: 'O''Neil ' becomes O'Neil, its trailing blank
      // dropped after the loop.
      if (rest[i] == '\'' && (i + 1 >= rest.size() || rest[i + 1] != '\'')) break;
      if (rest[i] == '\'') ++i;
      text += rest[i];
    }
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
  }
  return Trimmed(rest.substr(0, rest.find('/')));
}

// Walks the file unit by unit: cards up to END, a jump to the next block, then the data with its
// padding. Its expectations check the structure as well, a header without END or bytes left over
// at the end of the file failing the calling test.
std::vector<Unit> ReadUnits(const std::string& bytes) {
  std::vector<Unit> units;
  std::size_t at = 0;
  while (at + kBlock <= bytes.size()) {
    Unit u;
    u.start = at;
    bool end = false;
    for (; !end && at + 80 <= bytes.size(); at += 80) {
      const std::string card = bytes.substr(at, 80);
      const std::string key = Trimmed(card.substr(0, 8));
      if (key == "END") end = true;
      if (key == "HISTORY") u.history.push_back(Trimmed(card.substr(8)));
      if (card.compare(8, 2, "= ") == 0) u.keys[key] = CardValue(card);
    }
    EXPECT_TRUE(end);
    // Rounds up to a block and leaves an exact multiple alone: an END card finishing at 800 moves
    // to 2880, one finishing at 2880 stays there.
    at = (at + kBlock - 1) / kBlock * kBlock;
    u.dataStart = at;
    // A unit that is not two-dimensional, such as the primary header in front of the table, is
    // taken to have no data. For a table NAXIS1 is the bytes in a row and NAXIS2 the number of
    // rows.
    if (u.keys.count("NAXIS") && u.Long("NAXIS") == 2)
      u.dataSize = static_cast<std::size_t>(u.Long("NAXIS1") * u.Long("NAXIS2"));
    // Skips the padding too: 250 bytes of rows advance by 2880, and no data by 0.
    at += (u.dataSize + kBlock - 1) / kBlock * kBlock;
    units.push_back(u);
  }
  EXPECT_EQ(at, bytes.size());
  return units;
}

// The 32-bit ones' complement sum of the bytes from `from` to `to`, as the checksum has it.
std::uint32_t OnesComplementSum(const std::string& bytes, std::size_t from, std::size_t to) {
  // The wider type leaves room for the carry of each addition. Words are read high byte first,
  // whatever the machine's own order, and a tail shorter than four bytes would be left out; the
  // callers pass whole blocks, which have none.
  std::uint64_t sum = 0;
  for (std::size_t i = from; i + 4 <= to; i += 4) {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data() + i);
    sum += std::uint64_t{b[0]} << 24 | std::uint64_t{b[1]} << 16 | std::uint64_t{b[2]} << 8 | b[3];
    // Adds the carry out of the top back in at the bottom, as ones' complement arithmetic asks:
    // 0xffffffff + 1 is 0x100000000, which folds to 1.
    sum = (sum & 0xffffffffu) + (sum >> 32);
  }
  return static_cast<std::uint32_t>(sum);
}

// A unit whose CHECKSUM holds sums to all ones, and its data to DATASUM.
void ExpectChecksumsHold(const std::string& bytes, const Unit& u) {
  // The padding after the data belongs to both sums, so the end is rounded up to the block.
  const std::size_t end = u.dataStart + (u.dataSize + kBlock - 1) / kBlock * kBlock;
  // The CHECKSUM card lies within the bytes summed. Its text is chosen to bring the total of the
  // whole unit to all ones, so a change in either header or data shows here.
  EXPECT_EQ(OnesComplementSum(bytes, u.start, end), 0xffffffffu) << u.keys.at("CHECKSUM");
  // DATASUM is a string card holding the sum in decimal, hence the comparison as text.
  EXPECT_EQ(u.keys.at("DATASUM"), std::to_string(OnesComplementSum(bytes, u.dataStart, end)));
}

// The table's rows as their columns' bytes, by TTYPE.
struct Table {
  // Keeps the columns in file order, which the maps below lose and which is needed to find where
  // each value starts.
  std::vector<std::string> names;
  std::map<std::string, std::string> forms;
  std::vector<std::map<std::string, std::string>> rows;
};

std::size_t Width(const std::string& form) {
  const char code = form.back();
  const std::size_t repeat = form.size() > 1 ? std::stoul(form.substr(0, form.size() - 1)) : 1;
  const std::size_t size = code == 'D' ? 8 : code == 'E' ? 4 : code == 'I' ? 2 : 1;
  return repeat * size;
}

// Cuts each row into raw bytes without interpreting them, so that the tests can tell a NaN, a NUL
// and a blank apart. A column's offset is the sum of the widths before it.
Table RowsOf(const std::string& bytes, const Unit& u) {
  Table t;
  // FITS numbers its columns from 1: TTYPE1 and TFORM1 describe the first.
  for (long c = 1; c <= u.Long("TFIELDS"); ++c) {
    t.names.push_back(u.keys.at("TTYPE" + std::to_string(c)));
    t.forms[t.names.back()] = u.keys.at("TFORM" + std::to_string(c));
  }
  for (long r = 0; r < u.Long("NAXIS2"); ++r) {
    // Each row is located from NAXIS1 rather than from the end of the row before, so a wrong
    // column width cannot shift the rows that follow.
    std::size_t at = u.dataStart + static_cast<std::size_t>(r * u.Long("NAXIS1"));
    std::map<std::string, std::string> row;
    for (const std::string& name : t.names) {
      row[name] = bytes.substr(at, Width(t.forms[name]));
      at += Width(t.forms[name]);
    }
    t.rows.push_back(row);
  }
  return t;
}

template <typename T>
T BigEndian(const std::string& bytes) {
  // Builds the number arithmetically from the high byte down, so the result does not depend on the
  // machine's byte order. The text must be exactly as long as T.
  std::uint64_t bits = 0;
  for (unsigned char b : bytes) bits = bits << 8 | b;
  T value;
  // The bits are first narrowed to the size of T and then copied, which keeps the pattern as it
  // is: the bytes 80 00 become 0x8000, read as an int16_t of -32768.
  if constexpr (sizeof(T) == 8) {
    std::memcpy(&value, &bits, 8);
  } else if constexpr (sizeof(T) == 4) {
    const auto narrow = static_cast<std::uint32_t>(bits);
    std::memcpy(&value, &narrow, 4);
  } else {
    const auto narrow = static_cast<std::uint16_t>(bits);
    std::memcpy(&value, &narrow, 2);
  }
  return value;
}

// The text must not be longer than the width: the difference is unsigned and would wrap to a huge
// count.
std::string Padded(const std::string& text, std::size_t width, char pad = ' ') {
  return text + std::string(width - text.size(), pad);
}

// Every value of a row's bytes against the star's record, exactly.
void ExpectBytesAreTheRecord(const std::map<std::string, std::string>& row, const ZoneRecord& r,
                             const SkyCone* cone, const std::string& what) {
  const StarEntry star = DecodeZoneRecord(r);
  // Positions are stored in units of 0.01 arcsec, 360000 to the degree. The same division is made
  // here, so the doubles can be compared exactly.
  EXPECT_EQ(BigEndian<double>(row.at("ra")), r.ra / 360000.0) << what;
  EXPECT_EQ(BigEndian<double>(row.at("dec")),
            static_cast<double>(std::int64_t{r.spd} - kSpdOfEquator) / 360000.0)
      << what;
  // A magnitude above 25.0 means none was measured and is expected as NaN. NaN equals nothing,
  // itself included, so it needs its own test; other values are compared as floats because the
  // column holds 4-byte reals.
  for (const auto& [name, mag] : {std::pair{"bmag", star.blueMag}, std::pair{"rmag", star.redMag}})
    if (mag > 25.0)
      EXPECT_TRUE(std::isnan(BigEndian<float>(row.at(name)))) << what << " " << name;
    else
      EXPECT_EQ(BigEndian<float>(row.at(name)), static_cast<float>(mag)) << what << " " << name;
  // A FITS logical is the letter T or F in a single byte.
  EXPECT_EQ(row.at("gsc"), star.GscFlag ? "T" : "F") << what;
  EXPECT_EQ(BigEndian<std::int16_t>(row.at("field")), star.FieldNumber) << what;
  EXPECT_EQ(BigEndian<std::int16_t>(row.at("q")), star.Quality) << what;
  // A null cone leaves the distance unchecked, as it must for a table without that column, where
  // at("dist") would throw. The distance is calculated rather than stored in the record, so it is
  // compared within a tolerance.
  if (cone) {
    EXPECT_NEAR(BigEndian<double>(row.at("dist")), ConeDistanceArcmin(*cone, star), 1e-9) << what;
  }
}

std::vector<std::string> Folder(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(TempDir::Utf8(entry.path().filename()));
  // Directory iteration has no fixed order; sorting makes the result comparable with a literal
  // list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(ZarnakQueryFits, TheTableHoldsTheRecordsValuesAndItsChecksumsHold) {
  TempDir dir;
  const Sky sky(dir);
  // The same cone as the command below asks for, the radius in arcminutes. ConeDistanceArcmin
  // takes it to work out the expected distances.
  const SkyCone cone{0, 0, 90};
  const QueryRun run = Query(dir, {"--catalog", dir.str(), "--ra", "0", "--dec", "0", "--radius",
                                   "90", "--format", "fits", "--output", dir.File("c.fits")});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  // Of the six stars the one at 6 h is out. The farthest of the others is 0.3 deg east and 1.1 deg
  // north, about 68 arcmin from the centre and so within the 90.
  EXPECT_EQ(run.err, "Matching entries: 5\n");
  const std::string bytes = dir.Read("c.fits");
  ASSERT_EQ(bytes.size() % kBlock, 0u);
  const std::vector<Unit> units = ReadUnits(bytes);
  // A FITS file opens with a primary unit, here without data; the table follows as an extension.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].keys.at("SIMPLE"), "T");
  for (const Unit& u : units) ExpectChecksumsHold(bytes, u);
  const Unit& t = units[1];
  EXPECT_EQ(t.keys.at("XTENSION"), "BINTABLE");
  EXPECT_EQ(t.keys.at("EXTNAME"), "STARS");
  EXPECT_EQ(t.keys.at("RADESYS"), "ICRS");
  EXPECT_EQ(t.keys.at("EQUINOX"), "2000.0");
  EXPECT_EQ(t.keys.at("QUERY"), "cone");
  // Read as a number, so that the check does not depend on how many digits the card is written
  // with.
  EXPECT_EQ(std::stod(t.keys.at("RADIUS")), 90.0);
  EXPECT_EQ(std::stod(t.keys.at("DEC_CEN")), 0.0);
  // A cone takes no magnitude band unless one is given: neither end has a card.
  EXPECT_EQ(t.keys.count("MAGFAINT"), 0u);
  EXPECT_EQ(t.keys.count("MAGBRITE"), 0u);
  EXPECT_EQ(t.keys.at("SORT"), "catalog");
  EXPECT_EQ(t.keys.count("DATE"), 0u);  // the same bytes on every system, on every day
  // The folder's name differs from run to run, so the text is matched by its beginning alone.
  EXPECT_TRUE(std::any_of(t.history.begin(), t.history.end(), [](const std::string& h) {
    return h.rfind("Catalogue folder: ", 0) == 0;
  }));
  const std::map<std::string, std::string> units_and_ucds = {{"TTYPE1", "id"},
                                                             {"TFORM1", "13A"},
                                                             {"TUCD1", "meta.id;meta.main"},
                                                             {"TTYPE2", "ra"},
                                                             {"TFORM2", "D"},
                                                             {"TUNIT2", "deg"},
                                                             {"TUCD2", "pos.eq.ra;meta.main"},
                                                             {"TUCD3", "pos.eq.dec;meta.main"},
                                                             {"TFORM4", "E"},
                                                             {"TUNIT4", "mag"},
                                                             {"TUCD5", "phot.mag;em.opt.R"},
                                                             {"TFORM6", "L"},
                                                             {"TFORM7", "I"},
                                                             {"TNULL7", "-32768"},
                                                             {"TTYPE8", "q"},
                                                             {"TTYPE9", "dist"},
                                                             {"TUNIT9", "arcmin"},
                                                             {"TUCD9", "pos.angDistance"}};
  // A missing card makes at() throw, which gtest reports as a failure of this test.
  for (const auto& [key, value] : units_and_ucds) EXPECT_EQ(t.keys.at(key), value) << key;
  const Table table = RowsOf(bytes, t);
  std::vector<std::string> ids;
  for (const auto& row : table.rows) {
    ids.push_back(row.at("id"));
    ExpectBytesAreTheRecord(row, sky.At(row.at("id")), &cone, row.at("id"));
  }
  // Zone by zone, and within a zone in file order. 0825-00000003, at 23.995 h, shows that the cone
  // reaches across 0 h.
  const std::vector<std::string> expected = {"0825-00000001", "0825-00000002", "0825-00000003",
                                             "0900-00000001", "0900-00000002"};
  EXPECT_EQ(ids, expected);

  // A rectangle, sorted and limited: the same columns without dist.
  const QueryRun sorted = Query(
      dir, {"--catalog", dir.str(), "--ra1", "0", "--ra2", "24", "--dec1", "-1", "--dec2", "5",
            "--sort", "rmag", "--limit", "3", "--format", "fits", "--output", dir.File("r.fits")});
  ASSERT_EQ(sorted.status, 0) << sorted.err;
  const std::string rect = dir.Read("r.fits");
  const std::vector<Unit> rectUnits = ReadUnits(rect);
  ASSERT_EQ(rectUnits.size(), 2u);
  for (const Unit& u : rectUnits) ExpectChecksumsHold(rect, u);
  EXPECT_EQ(rectUnits[1].keys.at("QUERY"), "rectangle");
  EXPECT_EQ(rectUnits[1].keys.at("LIMIT"), "3");
  EXPECT_EQ(rectUnits[1].keys.at("SORT"), "rmag");
  // The nine columns of the cone's table less dist, since a rectangle has no centre to measure
  // from.
  EXPECT_EQ(rectUnits[1].Long("TFIELDS"), 8);
  ids.clear();
  for (const auto& row : RowsOf(rect, rectUnits[1]).rows) {
    ids.push_back(row.at("id"));
    ExpectBytesAreTheRecord(row, sky.At(row.at("id")), nullptr, row.at("id"));
  }
  // The rectangle holds all six stars. By red magnitude they begin 0.0, 11.0 and 14.0, and the
  // limit cuts the list there, so it is applied after the sort across zones.
  EXPECT_EQ(ids, (std::vector<std::string>{"0900-00000002", "0900-00000003", "0900-00000001"}));
}

// The targets of the name tests: markup characters, quotes and letters beyond ASCII; the
// third has no star within the radius.
const char kTargets[] =
    "\"<\xC3\x89toile> & \"\"Co\"\"'s\" 0 0\n"
    "\xCE\xA9 6 3\n"
    "nothing 12 -45\n";
// The names once the list is read: the outer quotes are gone, and a doubled quote inside them
// stands for one.
const std::vector<std::string> kTargetNames = {"<\xC3\x89toile> & \"Co\"'s", "\xCE\xA9", "nothing"};
// The same names as the target column holds them: ASCII, every other byte (and '%') as %XX.
const std::vector<std::string> kFitsNames = {"<%C3%89toile> & \"Co\"'s", "%CE%A9", "nothing"};

// With --nearest a target keeps its row even when no star is near, which makes this the test of
// every column's null value.
TEST(ZarnakQueryFits, TargetNamesAndEmptyRowsOfANearestList) {
  TempDir dir;
  const Sky sky(dir);
  dir.Write("targets.txt", kTargets);
  const QueryRun run =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "60",
                  "--nearest", "--format", "fits", "--output", dir.File("n.fits")});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string bytes = dir.Read("n.fits");
  const std::vector<Unit> units = ReadUnits(bytes);
  ASSERT_EQ(units.size(), 2u);
  for (const Unit& u : units) ExpectChecksumsHold(bytes, u);
  EXPECT_EQ(units[1].keys.at("QUERY"), "targets");
  EXPECT_EQ(units[1].keys.at("NEAREST"), "T");
  // The column is as wide as its longest name after escaping, when a byte beyond ASCII takes three
  // characters. The first name comes to 22, so "nothing" is followed by 15 NULs.
  const std::size_t width = kFitsNames[0].size();  // the longest, in FITS text
  EXPECT_EQ(units[1].keys.at("TFORM1"), std::to_string(width) + "A");
  EXPECT_NE(units[1].keys.at("TCOMM1").find("as %XX"), std::string::npos);
  const Table table = RowsOf(bytes, units[1]);
  ASSERT_EQ(table.rows.size(), 3u);
  // Padded with NUL, which readers take as the text's end (blanks they keep).
  for (std::size_t i = 0; i < 3; ++i)
    EXPECT_EQ(table.rows[i].at("target"), Padded(kFitsNames[i], width, '\0'));
  // Around 0 h on the equator this star is about 10.8 arcmin away; the next, 0900-00000001, is
  // about 12.1. The second target lies on its star.
  EXPECT_EQ(table.rows[0].at("id"), "0825-00000002");
  EXPECT_EQ(table.rows[1].at("id"), "0900-00000003");
  ExpectBytesAreTheRecord(table.rows[0], sky.At("0825-00000002"), nullptr, "first");
  // No star: a blank id, NaN for the reals, the logical null, TNULL for the integers.
  const auto& empty = table.rows[2];
  // Blanks here, unlike the NUL padding of the target names: the id column has a fixed width of
  // 13.
  EXPECT_EQ(empty.at("id"), std::string(13, ' '));
  for (const char* name : {"ra", "dec", "dist"})
    EXPECT_TRUE(std::isnan(BigEndian<double>(empty.at(name)))) << name;
  for (const char* name : {"bmag", "rmag"})
    EXPECT_TRUE(std::isnan(BigEndian<float>(empty.at(name)))) << name;
  // A zero byte is the null of a logical column, distinct from both T and F.
  EXPECT_EQ(empty.at("gsc"), std::string(1, '\0'));
  EXPECT_EQ(BigEndian<std::int16_t>(empty.at("field")), -32768);
  EXPECT_EQ(BigEndian<std::int16_t>(empty.at("q")), -32768);
}

// The catalogue folder does not exist and no field is given, yet the message is about the missing
// output file: the options are judged before anything is opened.
TEST(ZarnakQueryFits, WithoutAnOutputFileItIsRefused) {
  TempDir dir;
  const QueryRun run = Query(dir, {"--catalog", dir.File("nowhere"), "--format", "fits"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("--format fits needs --output FILE"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

#ifndef _WIN32
// A device or a FIFO cannot be gone back over: refused before the search (a catalogue that is
// not there is never opened), and a FIFO without a reader before it is opened, which would
// wait for one.
TEST(ZarnakQueryFits, ADeviceOrAFifoIsRefusedBeforeTheSearch) {
  TempDir dir;
  const std::string fifo = dir.File("pipe.fits");
  // A FIFO that nobody reads. Opening it for writing in the ordinary way would block until a
  // reader came.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& target : {std::string("/dev/null"), fifo}) {
    // Run under timeout, so that a program stuck on the FIFO is ended after 60 seconds and fails
    // the status check below instead of hanging the tests.
    const QueryRun run = Query(dir,
                               {"--catalog", dir.File("nowhere"), "--ra", "0", "--dec", "0",
                                "--radius", "90", "--format", "fits", "--output", target},
                               "timeout 60");
    EXPECT_EQ(run.status, 1) << target << ": " << run.err;
    EXPECT_NE(
        run.err.find("cannot write " + target + ": a device or a FIFO cannot be gone back over"),
        std::string::npos)
        << run.err;
    // The catalogue is missing too, so a complaint about a zone file would mean the search had
    // started before the output was looked at.
    EXPECT_EQ(run.err.find("zone file"), std::string::npos) << run.err;
  }
}
#endif

TEST(ZarnakQueryFits, AnExistingFileIsReplacedWholeOrLeftAsItWas) {
  TempDir dir;
  const Sky sky(dir);
  std::filesystem::create_directory(dir.path() / "out");
  const std::string target = dir.File("out/list.fits");
  const std::string previous(100000, 'x');  // longer than the table: nothing of it may stay
  dir.Write("out/list.fits", previous);
  const std::vector<std::string> cone = {"--catalog", dir.str(), "--ra",     "0",
                                         "--dec",     "0",       "--radius", "90",
                                         "--format",  "fits",    "--output", target};
  const QueryRun written = Query(dir, cone);
  ASSERT_EQ(written.status, 0) << written.err;
  const std::string bytes = dir.Read("out/list.fits");
  // ReadUnits also checks that the last unit ends with the file, so leftovers of the longer
  // previous content would fail here.
  EXPECT_EQ(ReadUnits(bytes).size(), 2u);
  EXPECT_EQ(bytes.substr(0, 9), "SIMPLE  =");
  // The listing is alone in its folder: whatever file the program used on the way is gone after a
  // success too.
  EXPECT_EQ(Folder(dir.path() / "out"), std::vector<std::string>{"list.fits"});

  // A write that fails: the old file stays as it was, and no temporary file is left.
  dir.Write("out/list.fits", previous);
#ifndef _WIN32
  // The limit of 4000 bytes is more than the first block and less than the whole file, so the
  // write starts and then breaks off. LC_ALL=C fixes the language of the system's reason, which is
  // matched below.
  const QueryRun limited = Query(dir, cone, "LC_ALL=C prlimit --fsize=4000");
  EXPECT_EQ(limited.status, 1) << limited.err;
  EXPECT_NE(limited.err.find("cannot write " + target + ": File too large"), std::string::npos)
      << limited.err;
  EXPECT_EQ(dir.Read("out/list.fits"), previous);
  EXPECT_EQ(Folder(dir.path() / "out"), std::vector<std::string>{"list.fits"});
  if (::geteuid() == 0) return;  // a read-only file is no obstacle to the superuser
#endif
  // The file alone becomes read-only while its folder stays writable, so a replacement by renaming
  // could still succeed on a POSIX system. The program is expected to respect the file's own
  // permission.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  const QueryRun refused = Query(dir, cone);
  // Given back straight after the run, before the results are examined, since a read-only file can
  // hinder the removal of the test's folder on some systems.
  std::filesystem::permissions(target, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_NE(refused.err.find("cannot write " + target), std::string::npos) << refused.err;
  EXPECT_EQ(dir.Read("out/list.fits"), previous);
  EXPECT_EQ(Folder(dir.path() / "out"), std::vector<std::string>{"list.fits"});
}

#ifndef _WIN32

// fitsverify's verdict on a file, where it is installed: nothing to report (no error, no
// warning) is "verification OK".
void ExpectFitsverifyIsClean(const TempDir& dir, const std::string& file) {
  // Where the tool is missing the check passes silently, so the tests do not depend on its being
  // installed.
  if (std::system("command -v fitsverify >/dev/null 2>&1") != 0) return;
  // The exit status is left aside and the verdict taken from the text, which is also what a
  // failure prints.
  std::system(("fitsverify -q " + file + " >" + dir.File("fitsverify.txt") + " 2>&1").c_str());
  EXPECT_NE(dir.Read("fitsverify.txt").find("verification OK"), std::string::npos)
      << dir.Read("fitsverify.txt");
}

// Reads a FITS table back with astropy, with its checksums verified and any warning an error,
// and prints the header's keywords and the rows as tab-separated values: masked values (astropy
// masks the NaNs and TNULLs) as NULL, an unmasked NaN as NaN, texts as astropy gives them
// (an id's blanks taken away) with their %XX decoded.
const char kReadBack[] = R"(import sys, warnings
from urllib.parse import unquote
warnings.simplefilter("error")
import numpy as np
from astropy.io import fits
from astropy.table import Table
with fits.open(sys.argv[1], checksum=True) as hdus:
    h = hdus["STARS"].header
    print("\t".join("%s=%s" % (k, h[k]) for k in ("RADESYS", "EQUINOX", "TUCD3", "TUNIT3")))
t = Table.read(sys.argv[1], hdu="STARS")
print("\t".join(t.colnames))
for row in t:
    out = []
    for name in t.colnames:
        v = row[name]
        if np.ma.is_masked(v):
            out.append("NULL")
        elif isinstance(v, (bool, np.bool_)):
            out.append(str(int(v)))
        elif isinstance(v, (float, np.floating)):
            out.append("NaN" if np.isnan(v) else repr(float(v)))
        elif isinstance(v, (bytes, str)):
            # ASCII, the other bytes of the UTF-8 as %XX (the column's TCOMM says so)
            text = v.decode("ascii") if isinstance(v, bytes) else str(v)
            out.append(unquote(text.rstrip(" "), encoding="utf-8", errors="strict"))
        else:
            out.append(str(v).rstrip(" "))
    print("\t".join(out))
)";

TEST(ZarnakQueryFits, AstropyReadsTheTableWithItsChecksumsAndTheRecordsValues) {
  if (std::system("/usr/bin/python3 -c 'import astropy' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3-astropy is not installed (scripts/test installs it)";
  TempDir dir;
  const Sky sky(dir);
  dir.Write("targets.txt", kTargets);
  dir.Write("read_back.py", kReadBack);
  const std::string file = dir.File("t.fits");
  const QueryRun run = Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"),
                                   "--radius", "90", "--format", "fits", "--output", file});
  ASSERT_EQ(run.status, 0) << run.err;
  ExpectFitsverifyIsClean(dir, file);
  // Python's errors go into the same file as its output, so a failed run shows its traceback in
  // the assertion below.
  const int status = std::system(("/usr/bin/python3 " + dir.File("read_back.py") + " " + file +
                                  " >" + dir.File("astropy.txt") + " 2>&1")
                                     .c_str());
  const std::string text = dir.Read("astropy.txt");
  ASSERT_EQ(status, 0) << text;
  const std::vector<std::string> lines = Split(text, '\n');
  ASSERT_GE(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0], "RADESYS=ICRS\tEQUINOX=2000.0\tTUCD3=pos.eq.ra;meta.main\tTUNIT3=deg");
  const std::vector<std::string> names = Split(lines[1], '\t');
  EXPECT_EQ(names, (std::vector<std::string>{"target", "id", "ra", "dec", "bmag", "rmag", "gsc",
                                             "field", "q", "dist"}));
  // In the order of the targets, so a name's position in kTargetNames also picks its cone. The
  // third target has no cone here because it finds no star and so has no row.
  const std::vector<SkyCone> cones = {{0, 0, 90}, {6, 3, 90}};
  std::map<std::string, int> perTarget;
  // Set when the rows contain a missing magnitude and a flagged star, and required after the loop.
  // Without them a changed catalogue could leave those branches untried and the test would still
  // pass.
  bool sawNull = false, sawFlag = false;
  for (std::size_t i = 2; i < lines.size(); ++i) {
    const std::vector<std::string> values = Split(lines[i], '\t');
    // The values are paired with the names by position, so a row of another length must stop the
    // test before the loop below reads past its end.
    ASSERT_EQ(values.size(), names.size()) << lines[i];
    std::map<std::string, std::string> row;
    for (std::size_t c = 0; c < names.size(); ++c) row[names[c]] = values[c];
    const auto target = std::find(kTargetNames.begin(), kTargetNames.end(), row["target"]);
    // Stops before the iterator is used further down to work out an index.
    ASSERT_NE(target, kTargetNames.end()) << row["target"];
    ++perTarget[row["target"]];
    const ZoneRecord& r = sky.At(row["id"]);
    const StarEntry star = DecodeZoneRecord(r);
    const std::string what = row["target"] + " " + row["id"];
    // The script prints reals with repr, whose digits lead back to the same double, so an exact
    // comparison holds.
    EXPECT_EQ(std::stod(row["ra"]), r.ra / 360000.0) << what;
    EXPECT_EQ(std::stod(row["dec"]),
              static_cast<double>(std::int64_t{r.spd} - kSpdOfEquator) / 360000.0)
        << what;
    for (const auto& [name, mag] :
         {std::pair{"bmag", star.blueMag}, std::pair{"rmag", star.redMag}}) {
      if (mag > 25.0) sawNull = true;
      // A 4-byte real widened by Python prints more digits than the catalogue's tenth, as 12.0
      // stays 12.0 but 25.1 would not. Narrowing both sides to float makes them equal again.
      if (mag > 25.0)
        EXPECT_EQ(row[name], "NULL") << what << " " << name;
      else
        EXPECT_EQ(static_cast<float>(std::stod(row[name])), static_cast<float>(mag)) << what;
    }
    sawFlag = sawFlag || star.GscFlag;
    // The script turns a logical into an integer, hence 1 and 0 rather than T and F.
    EXPECT_EQ(row["gsc"], star.GscFlag ? "1" : "0") << what;
    EXPECT_EQ(row["field"], std::to_string(star.FieldNumber)) << what;
    EXPECT_EQ(row["q"], std::to_string(star.Quality)) << what;
    const SkyCone& cone = cones[static_cast<std::size_t>(target - kTargetNames.begin())];
    EXPECT_NEAR(std::stod(row["dist"]), ConeDistanceArcmin(cone, star), 1e-9) << what;
  }
  // The five stars near 0 h belong to the first target and the one at 6 h to the second. Without
  // --nearest a target that finds nothing has no row at all.
  EXPECT_EQ(perTarget[kTargetNames[0]], 5);
  EXPECT_EQ(perTarget[kTargetNames[1]], 1);
  EXPECT_EQ(perTarget.count("nothing"), 0u);
  EXPECT_TRUE(sawNull && sawFlag);

  // The nearest list: the target without a star has every star column null.
  const QueryRun nearest =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "60",
                  "--nearest", "--format", "fits", "--output", file});
  ASSERT_EQ(nearest.status, 0) << nearest.err;
  ExpectFitsverifyIsClean(dir, file);
  ASSERT_EQ(std::system(("/usr/bin/python3 " + dir.File("read_back.py") + " " + file + " >" +
                         dir.File("astropy.txt") + " 2>&1")
                            .c_str()),
            0)
      << dir.Read("astropy.txt");
  const std::vector<std::string> near = Split(dir.Read("astropy.txt"), '\n');
  // Two lines of header values and column names, then one row for each of the three targets.
  ASSERT_EQ(near.size(), 5u) << dir.Read("astropy.txt");
  // The third target's row. Its id is blank text rather than a null, and the null flag comes out
  // as 0 because astropy does not mask it in a logical column.
  EXPECT_EQ(Split(near[4], '\t'), (std::vector<std::string>{"nothing", "", "NULL", "NULL", "NULL",
                                                            "NULL", "0", "NULL", "NULL", "NULL"}));
}

// Names beyond ASCII, a '%', and a plain one, as the README's readers must take them whole.
const char kWideTargets[] =
    "\"\xCE\xA9-Cen\xC3\xA9\" 0 0\n"
    "\"\xE5\xA4\xA9\xE4\xBD\x93 \xE2\x98\x86\" 6 3\n"
    "\"NGC 2244\" 0 0\n"
    "\"100% x\" 12 -45\n";
// What the escaped names must decode to, in the order of the target list.
const std::vector<std::string> kWideNames = {
    "\xCE\xA9-Cen\xC3\xA9", "\xE5\xA4\xA9\xE4\xBD\x93 \xE2\x98\x86", "NGC 2244", "100% x"};

// Prints, for the table of a FITS file, its row count and each target's name as the reader has
// it, then percent-decoded: fitsio's reading, or astropy's.
const char kReadNames[] = R"(import sys
from urllib.parse import unquote
if sys.argv[2] == "fitsio":
    import fitsio
    names = [str(n) for n in fitsio.read(sys.argv[1], ext="STARS")["target"]]
else:
    from astropy.table import Table
    names = [str(n) for n in Table.read(sys.argv[1], hdu="STARS")["target"]]
print(len(names))
for n in names:
    print("%s\t%s" % (n, unquote(n, errors="strict")))
)";

// fitsverify finds nothing to say of the file, and fitsio, astropy and STILTS read its table
// whole: every row, each name exactly (the %XX form, nothing after it), and back to its UTF-8.
TEST(ZarnakQueryFits, EveryReaderTakesTheTableWholeWithNamesBeyondAscii) {
  TempDir dir;
  const Sky sky(dir);
  dir.Write("targets.txt", kWideTargets);
  dir.Write("read_names.py", kReadNames);
  const std::string file = dir.File("wide.fits");
  const QueryRun run =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "90",
                  "--nearest", "--format", "fits", "--output", file});
  ASSERT_EQ(run.status, 0) << run.err;
  // The percent sign is itself escaped, as %25. Left plain, "100% x" could not be told from an
  // escape by a reader that decodes the names.
  const std::vector<std::string> fitsNames = {"%CE%A9-Cen%C3%A9", "%E5%A4%A9%E4%BD%93 %E2%98%86",
                                              "NGC 2244", "100%25 x"};
  const std::string out = dir.File("reader.txt");
  const struct {
    const char* reader;
    const char* present;  // a command that succeeds where the reader is installed
    std::string command;
  } readers[] = {
      {"fitsverify", "command -v fitsverify", "fitsverify -q " + file},
      {"fitsio", "/usr/bin/python3 -c 'import fitsio'",
       "/usr/bin/python3 " + dir.File("read_names.py") + " " + file + " fitsio"},
      {"astropy", "/usr/bin/python3 -c 'import astropy'",
       "/usr/bin/python3 " + dir.File("read_names.py") + " " + file + " astropy"},
      {"STILTS", "stilts -version",
       "stilts tpipe in=" + file + " ofmt=csv-noheader cmd='keepcols target'"},
  };
  // The readers share one output file, which each command overwrites, so the text has to be read
  // before the next one runs. A reader that is not installed is reported and passed over without
  // failing the test.
  for (const auto& r : readers) {
    if (std::system((std::string(r.present) + " >/dev/null 2>&1").c_str()) != 0) {
      std::printf("%s is not installed (scripts/test installs it): not read with it\n", r.reader);
      continue;
    }
    const int status = std::system((r.command + " >" + out + " 2>&1").c_str());
    const std::string text = dir.Read("reader.txt");
    ASSERT_EQ(status, 0) << r.reader << ": " << text;
    const std::vector<std::string> lines = Split(text, '\n');
    // fitsverify gives a verdict and no names, so its output is not compared with the list.
    if (std::string(r.reader) == "fitsverify") {
      EXPECT_NE(text.find("verification OK"), std::string::npos) << text;
      continue;
    }
    std::vector<std::string> names = lines;
    if (std::string(r.reader) == "STILTS") {
      // STILTS is asked for the target column without a heading, so its lines are just the names,
      // with no count before them and no decoded form beside them. With --nearest the fourth
      // target, which has no star, still has its line.
      ASSERT_EQ(lines.size(), fitsNames.size()) << text;
      // CSV may put a name in quotes, and the outer pair is taken off. None of these names
      // contains a quote, so there are no doubled ones to undo.
      for (std::string& n : names)
        if (n.size() >= 2 && n.front() == '"') n = n.substr(1, n.size() - 2);
      EXPECT_EQ(names, fitsNames) << text;
      continue;
    }
    // The Python readers print the row count first and then a line for each name. The assertion
    // also keeps lines[i + 1] in range below.
    ASSERT_EQ(lines.size(), fitsNames.size() + 1) << r.reader << ": " << text;
    EXPECT_EQ(lines[0], std::to_string(fitsNames.size())) << r.reader;
    // Each line carries the name as the reader gives it and its decoded form. Comparing the whole
    // line also catches padding left after the name, which would stand before the tab.
    for (std::size_t i = 0; i < fitsNames.size(); ++i)
      EXPECT_EQ(lines[i + 1], fitsNames[i] + "\t" + kWideNames[i]) << r.reader;
  }
}

#endif

}  // namespace
}  // namespace zarnak::testing
