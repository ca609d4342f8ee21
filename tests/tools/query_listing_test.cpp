// zarnak-query's cones, target lists, identifiers, order, limit and data formats, with each
// format read back by astropy (Debian's python3-astropy) and compared with the star records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <sstream>

#include "catalog/cone_search.h"
#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

// The fixture's stars by zone, in file order (sorted by right ascension as written).
struct Fixture {
  // The expected values for the tests come from here. An id is the zone and the record's position
  // counted from 1, so inserting or reordering a star changes the ids that the tests spell out by
  // hand.
  std::map<int, std::vector<ZoneRecord>> zones;

  // Fills the zones that have stars, then writes the same records to `dir` for the program to
  // read, so a test can compare output with this object. The `dir` must outlive the queries, while
  // the records stay in memory.
  explicit Fixture(const TempDir& dir) {
    // Magnitudes are given in tenths: `word(0, 6, 130, 110, true)` is the star listed with bmag
    // 13.0, rmag 11.0, gsc 1, field 6 and q 0. The lambda exists to give `flagged` a default.
    const auto word = [](std::uint32_t q, std::uint32_t field, std::uint32_t b, std::uint32_t r,
                         bool flagged = false) { return MagnitudeWord(q, field, b, r, flagged); };
    // The first and third stars lie on either side of 0 h, so a cone around RA 0 has to wrap. The
    // magnitudes cover the null rule: 999 and 255 (99.9 and 25.5) are above 25 and are listed as
    // null, while 250 (25.0) sits exactly on the limit and is a value.
    zones[825] = {{RaOfHours(0.002), SpdOfDec(-0.5), word(1, 17, 160, 150)},
                  {RaOfHours(5.5), SpdOfDec(-0.25), word(0, 3, 999, 200)},
                  {RaOfHours(23.998), SpdOfDec(-0.2), word(2, 140, 255, 250)}};
    // The second and third stars share red magnitude 12.0, the tie that the sort test needs. The
    // third is only 7 units of 1/360000 degree further in RA, and its declination of 1.1 keeps it
    // out of the rectangle that ends at 1.
    zones[900] = {{RaOfHours(0.001), SpdOfDec(1), word(2, 123, 150, 140, true)},
                  {RaOfHours(5.5), SpdOfDec(1), word(1, 5, 260, 120)},
                  {RaOfHours(5.5) + 7, SpdOfDec(1.1), word(1, 5, 140, 120)},
                  {RaOfHours(5.51), SpdOfDec(0.9), word(0, 6, 130, 110, true)},
                  {RaOfHours(23.999), SpdOfDec(1.05), word(1, 999, 160, 150)}};
    // Two stars 12 h apart in RA but 0.6 and 1.2 arcminutes from the pole, so a small cone there
    // must find both whatever their right ascensions.
    zones[1725] = {{RaOfHours(3), SpdOfDec(89.99), word(1, 1, 100, 90)},
                   {RaOfHours(15), SpdOfDec(89.98), word(1, 2, 110, 100)}};
    // Every zone gets a file, also those without stars: `zones[zone]` inserts an empty vector for
    // them. InCone later walks over these empty entries without effect.
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
      WriteZone(dir, zone, zones[zone]);
  }

  // The reverse of Id: "0900-00000003" gives zone 900 and number 3, hence index 2. The leading
  // zero does no harm because stoi reads base 10 by default. An id that the fixture doesn't have
  // throws from `at`, which fails the test instead of reading a wrong record.
  const ZoneRecord& At(const std::string& id) const {
    const int zone = std::stoi(id.substr(0, 4));
    const std::size_t number = std::stoul(id.substr(5));
    return zones.at(zone).at(number - 1);
  }

  // Ids of the stars within a cone, in catalogue order.
  std::vector<std::string> InCone(const SkyCone& cone) const {
    // The map yields zones in ascending order and each vector keeps its file order, so the ids
    // come out in catalogue order without a sort.
    std::vector<std::string> ids;
    for (const auto& [zone, records] : zones)
      for (std::size_t i = 0; i < records.size(); ++i) {
        // The star is decoded from the packed record first, since both the magnitude rule and the
        // distance work on the decoded entry. One magnitude of at most 25 is enough to be listed:
        // 0825-00000002 has 99.9 in blue but 20.0 in red and counts. A star exactly on the radius
        // is inside.
        const StarEntry star = DecodeZoneRecord(records[i]);
        if (std::max(star.blueMag, star.redMag) <= 25 || std::min(star.blueMag, star.redMag) <= 25)
          if (ConeDistanceArcmin(cone, star) <= cone.radiusArcmin) ids.push_back(Id(zone, i + 1));
      }
    return ids;
  }
  // `number` counts from 1, so callers with an index pass i + 1.
  static std::string Id(int zone, std::size_t number) {
    char text[32];
    // Zero padding makes each fixture id 13 characters long, for example 0825-00000002. At and the
    // tests that cut an id out of a row with `substr(0, 13)` depend on that width.
    std::snprintf(text, sizeof text, "%04d-%08zu", zone, number);
    return text;
  }
};

// Reads a listing back with astropy and prints it as tab-separated values, masked ones as
// NULL; for a VOTable the first line lists each FIELD's name, datatype, unit and UCD. Any
// warning is an error.
const char* kReadBack = R"(import sys, warnings
warnings.simplefilter("error")
import numpy as np
from astropy.table import Table
path, fmt = sys.argv[1], sys.argv[2]
if fmt == "votable":
    from astropy.io.votable import parse
    vot = parse(path, verify="exception")
    print(" ".join("%s|%s|%s|%s" % (f.name, f.datatype, f.unit or "", f.ucd) for f in vot.get_first_table().fields))
    coosys = vot.resources[0].coordinate_systems[0]
    print("COOSYS %s %s" % (coosys.system, coosys.epoch))
    t = vot.get_first_table().to_table()
else:
    t = Table.read(path, format=fmt)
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
            out.append(repr(float(v)))
        else:
            out.append(str(v))
    print("\t".join(out))
)";

// astropy's name for the format zarnak-query writes.
std::string AstropyFormat(const std::string& format) {
  if (format == "csv") return "ascii.csv";
  if (format == "tsv") return "ascii.tab";
  // Both VOTable serialisations end here, because the parser learns from the file itself whether
  // it holds TABLEDATA or BINARY2. The read-back script also compares with this name to choose its
  // VOTable branch.
  return "votable";
}

// Uses the same interpreter path as ReadWithAstropy, so that the answer holds for the Python that
// will run the script and not for another one on the PATH.
bool HaveAstropy() {
  return std::system("/usr/bin/python3 -c 'import astropy' >/dev/null 2>&1") == 0;
}

// The table astropy reads from `path`: one row of values (by column name) per line.
struct ReadBack {
  // For a VOTable, two lines: the FIELD descriptions and the COOSYS line. Empty for CSV and TSV.
  std::vector<std::string> meta;
  // All values are kept as text, in the script's spelling: NULL for a masked value, 1 or 0 for a
  // boolean.
  std::vector<std::map<std::string, std::string>> rows;
};
// Runs the script through the shell and parses the text it prints. On failure it records a test
// failure and returns a result without rows, so callers should check the rows or ids they expect.
ReadBack ReadWithAstropy(const TempDir& dir, const std::string& path, const std::string& format) {
  dir.Write("read_back.py", kReadBack);
  // Standard error goes into the same file as the output, so a Python traceback or a warning
  // raised as an error appears in the failure message below.
  const std::string command = "/usr/bin/python3 " + dir.File("read_back.py") + " " + path + " " +
                              format + " >" + dir.File("astropy.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  const std::vector<std::string> lines = Split(dir.Read("astropy.txt"), '\n');
  // EXPECT rather than ASSERT: googletest's ASSERT macros return without a value and can't be used
  // in a function that returns one.
  EXPECT_EQ(status, 0) << dir.Read("astropy.txt");
  ReadBack back;
  // Index of the line with the column names: 0 for CSV and TSV, 2 for a VOTable, whose two
  // description lines are taken off first.
  std::size_t first = 0;
  if (format == "votable")
    for (; first < 2 && first < lines.size(); ++first) back.meta.push_back(lines[first]);
  if (status != 0 || lines.size() <= first) return back;
  const std::vector<std::string> names = Split(lines[first], '\t');
  for (std::size_t i = first + 1; i < lines.size(); ++i) {
    const std::vector<std::string> values = Split(lines[i], '\t');
    std::map<std::string, std::string> row;
    // A line with fewer values than columns gets empty texts for the rest, so that `at` finds
    // every column of the header in every row.
    for (std::size_t c = 0; c < names.size(); ++c)
      row[names[c]] = c < values.size() ? values[c] : "";
    back.rows.push_back(row);
  }
  return back;
}

// Checks every value of a row against the star's record.
void ExpectRowIsTheRecord(const std::map<std::string, std::string>& row, const ZoneRecord& r,
                          const SkyCone* cone, const std::string& what) {
  // The numeric columns are compared as numbers with a tolerance, because the formats write them
  // differently (8 decimals of a degree in CSV, doubles in a VOTable). Flag, field and quality
  // must match as text.
  const StarEntry star = DecodeZoneRecord(r);
  // Positions are stored in units of 1/360000 degree: 5.5 h is 82.5 degrees, or 29,700,000 units.
  // Rounding to 8 decimals is off by at most 0.5e-8, and 0.6e-8 leaves a little room for
  // floating-point error.
  EXPECT_NEAR(std::stod(row.at("ra")), r.ra / 360000.0, 0.6e-8) << what;
  // The distance from the south pole becomes a declination by subtracting the equator's value. The
  // cast comes first so that the difference is taken in double and can be negative: a star at
  // -0.25 gives -90,000 units.
  EXPECT_NEAR(std::stod(row.at("dec")), (double(r.spd) - kSpdOfEquator) / 360000.0, 0.6e-8) << what;
  for (const auto& [name, mag] :
       {std::pair{"bmag", star.blueMag}, std::pair{"rmag", star.redMag}}) {
    // Strictly above 25 is null, so 0825-00000003 must show NULL for its blue 25.5 but the number
    // for its red 25.0.
    if (mag > 25.0)
      EXPECT_EQ(row.at(name), "NULL") << what << " " << name;
    else
      EXPECT_NEAR(std::stod(row.at(name)), mag, 1e-5) << what << " " << name;
  }
  EXPECT_EQ(row.at("gsc"), star.GscFlag ? "1" : "0") << what;
  EXPECT_EQ(row.at("field"), std::to_string(star.FieldNumber)) << what;
  EXPECT_EQ(row.at("q"), std::to_string(star.Quality)) << what;
  // Pass null for a listing without a distance or where the rows belong to different centres. The
  // tolerance is half a unit of the fourth decimal plus a small margin.
  if (cone) {
    EXPECT_NEAR(std::stod(row.at("dist")), ConeDistanceArcmin(*cone, star), 0.51e-4) << what;
  }
}

TEST(ZarnakQueryFormats, AstropyReadsEveryFormatBackWithTheRecordsValues) {
  if (!HaveAstropy()) GTEST_SKIP() << "python3-astropy is not installed (scripts/test installs it)";
  TempDir dir;
  const Fixture fixture(dir);
  // With a cone, the expected ids are computed by Fixture::InCone; without one they are listed by
  // hand. `search` and `cone` describe the same region twice, with RA in hours, Dec in degrees and
  // the radius in arcminutes, and must be changed together.
  struct Case {
    const char* name;
    std::vector<std::string> search;
    std::optional<SkyCone> cone;
  } cases[] = {
      {"cone across 0 h", {"--ra", "0", "--dec", "0.5", "--radius", "120"}, SkyCone{0, 0.5, 120}},
      {"cone around the pole",
       {"--ra", "9", "--dec", "89.995", "--radius", "3"},
       SkyCone{9, 89.995, 3}},
      {"rectangle", {"--ra1", "5", "--ra2", "6", "--dec1", "-1", "--dec2", "2"}, std::nullopt},
  };
  for (const Case& c : cases) {
    // The rectangle's ids are the four stars between 5 h and 6 h, two of which differ by 7 units
    // of RA. They are in catalogue order, as the comparison below is of ordered lists.
    const std::vector<std::string> expectedIds =
        c.cone ? fixture.InCone(*c.cone)
               : std::vector<std::string>{"0825-00000002", "0900-00000002", "0900-00000003",
                                          "0900-00000004"};
    for (const std::string format : {"csv", "tsv", "votable", "votable-binary2"}) {
      const std::string what = std::string(c.name) + ", " + format;
      std::vector<std::string> args = {"--catalog", dir.str(),  "--format",
                                       format,      "--output", dir.File("list." + format)};
      args.insert(args.end(), c.search.begin(), c.search.end());
      const QueryRun run = Query(dir, args);
      ASSERT_EQ(run.status, 0) << what << ": " << run.err;
      const std::string astropyFormat = AstropyFormat(format);
      const ReadBack back = ReadWithAstropy(dir, dir.File("list." + format), astropyFormat);
      std::vector<std::string> ids;
      // The record is looked up by the id the row claims, so this loop proves that values belong
      // to their id. Missing, extra or misplaced rows show up only in the comparison of `ids`
      // afterwards.
      for (const auto& row : back.rows) {
        ids.push_back(row.at("id"));
        ExpectRowIsTheRecord(row, fixture.At(row.at("id")), c.cone ? &*c.cone : nullptr, what);
      }
      EXPECT_EQ(ids, expectedIds) << what;
      // The whole of standard error is compared, so any further message from the program fails the
      // test too.
      EXPECT_EQ(run.err, "Matching entries: " + std::to_string(expectedIds.size()) + "\n");
      if (astropyFormat == "votable") {
        // ASSERT, because the next checks index into `meta`, which is shorter when the read-back
        // failed.
        ASSERT_EQ(back.meta.size(), 2u);
        // Each entry is name|datatype|unit|ucd, with blanks between entries. A column without a
        // unit shows two bars in a row, as in `id|char||meta.id;meta.main`.
        std::string fields =
            "id|char||meta.id;meta.main ra|double|deg|pos.eq.ra;meta.main "
            "dec|double|deg|pos.eq.dec;meta.main bmag|float|mag|phot.mag;em.opt.B "
            "rmag|float|mag|phot.mag;em.opt.R gsc|boolean||meta.code "
            "field|short||meta.id;obs.field q|short||meta.code.qual";
        // The distance column exists only where there is a centre to measure from, so the
        // rectangle's table ends with `q`.
        if (c.cone) fields += " dist|double|arcmin|pos.angDistance";
        EXPECT_EQ(back.meta[0], fields);
        EXPECT_EQ(back.meta[1], "COOSYS ICRS J2000");
      }
    }
  }
}

bool HaveStilts() {
  return std::system("stilts -version >/dev/null 2>&1") == 0;
}

// The fields of one CSV line as STILTS writes it (RFC 4180 quoting).
std::vector<std::string> CsvFields(const std::string& line) {
  // Starts with one empty field, so an empty line gives one field, and a comma at the end of a
  // line gives a last empty field. That keeps the count equal to the header's when the last values
  // are null.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The doubled quote must be tested before the single one. Otherwise its first half would end
    // the quoted text and a comma after it would split the field.
    if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
      fields.back().push_back('"');
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back().push_back(c);
    }
  }
  return fields;
}

// Both VOTable serialisations pass STILTS's validator with no error and no warning, and STILTS
// reads back every value of the records, the nulls and the target names.
TEST(ZarnakQueryFormats, StiltsValidatesAndReadsBothVoTableSerialisations) {
  if (!HaveStilts()) GTEST_SKIP() << "stilts is not installed (scripts/test installs it)";
  TempDir dir;
  const Fixture fixture(dir);
  // The first name holds a non-ASCII letter, the XML characters <, & and >, a quote (doubled in
  // the list file) and an apostrophe, all of which must survive the XML. The third target has no
  // star near it and yields the row of nulls.
  dir.Write("targets.txt",
            "\"\xC3\x89toile <&> \"\"'\" 0 0.5\n"
            "pole 3.5 89.99\n"
            "empty 12 -45\n");
  const SkyCone cone{0, 0.5, 120};
  const struct {
    const char* name;
    std::vector<std::string> search;
  } cases[] = {
      {"cone across 0 h", {"--ra", "0", "--dec", "0.5", "--radius", "120"}},
      {"nearest of each target",
       {"--targets", dir.File("targets.txt"), "--radius", "60", "--nearest"}},
  };
  for (const auto& c : cases)
    for (const std::string format : {"votable", "votable-binary2"}) {
      const std::string what = std::string(c.name) + ", " + format;
      const std::string file = dir.File("list.vot");
      std::vector<std::string> args = {"--catalog", dir.str(),  "--format",
                                       format,      "--output", file};
      args.insert(args.end(), c.search.begin(), c.search.end());
      const QueryRun run = Query(dir, args);
      ASSERT_EQ(run.status, 0) << what << ": " << run.err;

      // Both output streams are collected, and the file must be empty as well as the status 0, so
      // that a mere warning also fails.
      const std::string lint = "stilts votlint " + file + " >" + dir.File("lint.txt") + " 2>&1";
      EXPECT_EQ(std::system(lint.c_str()), 0) << what;
      EXPECT_EQ(dir.Read("lint.txt"), "") << what;

      // Here standard error goes to a file of its own, since the CSV is written separately and the
      // messages are wanted only if the command fails.
      const std::string read = "stilts tpipe in=" + file +
                               " ofmt=csv out=" + dir.File("stilts.csv") + " 2>" +
                               dir.File("stilts.err");
      ASSERT_EQ(std::system(read.c_str()), 0) << what << ": " << dir.Read("stilts.err");
      const std::vector<std::string> lines = Split(dir.Read("stilts.csv"), '\n');
      ASSERT_GT(lines.size(), 1u) << what;
      const std::vector<std::string> names = CsvFields(lines[0]);
      std::vector<std::map<std::string, std::string>> rows;
      for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> values = CsvFields(lines[i]);
        // Checked before the values are matched to names by position, as `values[k]` would
        // otherwise run past the end.
        ASSERT_EQ(values.size(), names.size()) << what << ": " << lines[i];
        std::map<std::string, std::string> row;
        // Brings STILTS's spelling to the one the astropy script prints (NULL, 1, 0), so that
        // ExpectRowIsTheRecord serves both readers. A null and an empty text look the same in this
        // CSV.
        for (std::size_t k = 0; k < names.size(); ++k)
          row[names[k]] = values[k].empty()      ? "NULL"
                          : values[k] == "true"  ? "1"
                          : values[k] == "false" ? "0"
                                                 : values[k];
        rows.push_back(row);
      }
      // The first option tells the two cases apart: only the `--ra` case has a single centre, for
      // which the distances can be checked.
      if (c.search[0] == "--ra") {
        std::vector<std::string> ids;
        for (const auto& row : rows) {
          ids.push_back(row.at("id"));
          ExpectRowIsTheRecord(row, fixture.At(row.at("id")), &cone, what);
        }
        EXPECT_EQ(ids, fixture.InCone(cone)) << what;
      } else {
        // One row per target, including the one without a star.
        ASSERT_EQ(rows.size(), 3u) << what;
        EXPECT_EQ(rows[0].at("target"), "\xC3\x89toile <&> \"'") << what;
        EXPECT_EQ(rows[1].at("target"), "pole") << what;
        for (std::size_t i = 0; i < 2; ++i)
          ExpectRowIsTheRecord(rows[i], fixture.At(rows[i].at("id")), nullptr, what);
        // Every column but `target` must be null in the row of a target that found nothing.
        for (const char* column : {"id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q", "dist"})
          EXPECT_EQ(rows[2].at(column), "NULL") << what << " " << column;
      }
    }
}

TEST(ZarnakQueryFormats, CsvIsExactTextWithAPointWhateverTheLocale) {
  TempDir dir;
  const Fixture fixture(dir);
  // The last argument puts a locale with a decimal comma into the program's environment. Stars lie
  // exactly on the rectangle's edges (RA 5.5 and 5.51, Dec 1), so the expected rows also show that
  // the bounds are inclusive.
  const QueryRun run = Query(dir,
                             {"--catalog", dir.str(), "--ra1", "5.5", "--ra2", "5.51", "--dec1",
                              "-1", "--dec2", "1", "--format", "csv"},
                             "LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(run.status, 0) << run.err;
  // RA is written in degrees, 15 times the hours: 5.51 h is 82.65. The blue magnitudes 99.9 and
  // 26.0 become empty fields, and there is no `dist` column without a cone.
  EXPECT_EQ(run.out,
            "id,ra,dec,bmag,rmag,gsc,field,q\n"
            "0825-00000002,82.50000000,-0.25000000,,20.0,0,3,0\n"
            "0900-00000002,82.50000000,1.00000000,,12.0,0,5,1\n"
            "0900-00000004,82.65000000,0.90000000,13.0,11.0,1,6,0\n");
}

TEST(ZarnakQueryFormats, SortAndLimitKeepTiesInCatalogueOrder) {
  TempDir dir;
  const Fixture fixture(dir);
  // The whole sky, so every case starts from all ten stars of the fixture and differs only in sort
  // and limit.
  const std::vector<std::string> rectangle = {"--catalog", dir.str(), "--ra1",    "0",
                                              "--ra2",     "24",      "--dec1",   "-90",
                                              "--dec2",    "90",      "--format", "csv"};
  struct Case {
    std::vector<std::string> args;
    // Left empty where the result is the full list of the first case, as with a limit of 100 that
    // cuts nothing.
    std::vector<std::string> ids;
    // The counter gives all matches even when a limit cuts the list, and names the rows written
    // only if they are fewer.
    std::string counter;
  } cases[] = {
      {{},
       {"0825-00000001", "0825-00000002", "0825-00000003", "0900-00000001", "0900-00000002",
        "0900-00000003", "0900-00000004", "0900-00000005", "1725-00000001", "1725-00000002"},
       "Matching entries: 10"},
      // red 9.0, 10.0, 11.0, then the tie of 12.0 in catalogue order
      {{"--sort", "rmag", "--limit", "5"},
       {"1725-00000001", "1725-00000002", "0900-00000004", "0900-00000002", "0900-00000003"},
       "Matching entries: 10 (5 rows written)"},
      {{"--sort", "bmag", "--limit", "2"},
       {"1725-00000001", "1725-00000002"},
       "Matching entries: 10 (2 rows written)"},
      {{"--sort", "dec", "--limit", "3"},
       {"0825-00000001", "0825-00000002", "0825-00000003"},
       "Matching entries: 10 (3 rows written)"},
      {{"--sort", "ra", "--limit", "3"},
       {"0900-00000001", "0825-00000001", "1725-00000001"},
       "Matching entries: 10 (3 rows written)"},
      {{"--limit", "100"}, {}, "Matching entries: 10"},
      {{"--limit", "3"},
       {"0825-00000001", "0825-00000002", "0825-00000003"},
       "Matching entries: 10 (3 rows written)"},
  };
  // Not const, because an empty `ids` is filled from `cases[0]` in the loop. The first case must
  // therefore keep its explicit list.
  for (Case& c : cases) {
    std::vector<std::string> args = rectangle;
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QueryRun run = Query(dir, args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::vector<std::string> ids;
    for (const std::string& line : Split(run.out, '\n'))
      if (line.rfind("id,", 0) != 0) ids.push_back(line.substr(0, 13));
    if (c.ids.empty()) c.ids = cases[0].ids;
    EXPECT_EQ(ids, c.ids) << c.counter;
    EXPECT_EQ(run.err, c.counter + "\n");
  }
  // A cone sorted by distance.
  const QueryRun near = Query(dir, {"--catalog", dir.str(), "--ra", "0", "--dec", "0", "--radius",
                                    "600", "--sort", "dist", "--format", "tsv"});
  ASSERT_EQ(near.status, 0) << near.err;
  // Only the distances are collected: the last column of each line except the header. Exactly four
  // stars lie within 10 degrees of the centre, from both sides of 0 h; the others are more than 40
  // degrees away.
  std::vector<double> distances;
  for (const std::string& line : Split(near.out, '\n'))
    if (line.rfind("id\t", 0) != 0) distances.push_back(std::stod(Split(line, '\t').back()));
  EXPECT_EQ(distances.size(), 4u);
  EXPECT_TRUE(std::is_sorted(distances.begin(), distances.end()));
}

TEST(ZarnakQueryFormats, RowsOfAConeAreTheWindowsRows) {
  TempDir dir;
  const Fixture fixture(dir);
  // No `--format` here, so this is the plain listing. The centre is given as H:M:S on the command
  // line and as the same number of hours to InCone below, just short of 24 h, so stars past 0 h
  // must be found too.
  const QueryRun run =
      Query(dir, {"--catalog", dir.str(), "--ra", "23:59:59", "--dec", "0", "--radius", "90"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::string expected = "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\n";
  for (const std::string& id : fixture.InCone({23.0 + 59.0 / 60 + 59.0 / 3600, 0, 90}))
    expected += FormatStarRow(DecodeZoneRecord(fixture.At(id))) + "\n";
  EXPECT_EQ(run.out, expected);
}

TEST(ZarnakQueryTargets, OnePassListsWhatOneConePerTargetLists) {
  TempDir dir;
  const Fixture fixture(dir);
  // Mixes what the list reader accepts: a comment line, a comment after a target, a blank line,
  // commas or blanks between fields, both line endings, and sexagesimal or decimal positions.
  dir.Write("targets.txt",
            "# name, RA, Dec\n"
            "\"Near 0 h, north\"  0:0:1  +0:30:0\n"
            "pole,3.5,89.99   # around the pole\r\n"
            "\n"
            "nothing 12 -45\n"
            "again 23.999 -0.2\n");
  const QueryRun all =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "60"});
  ASSERT_EQ(all.status, 0) << all.err;
  // Without `--format`, a target list gives CSV. The expected text is put together from one
  // separate query per target, each row prefixed with the target's name as CSV writes it, which is
  // why the name with a comma carries its quotes.
  std::string expected = "target,id,ra,dec,bmag,rmag,gsc,field,q,dist\n";
  const std::pair<std::string, std::vector<std::string>> targets[] = {
      {"\"Near 0 h, north\"", {"--ra", "0:0:1", "--dec", "+0:30:0"}},
      {"pole", {"--ra", "3.5", "--dec", "89.99"}},
      {"nothing", {"--ra", "12", "--dec", "-45"}},
      {"again", {"--ra", "23.999", "--dec", "-0.2"}}};
  std::size_t rows = 0;
  for (const auto& [name, where] : targets) {
    std::vector<std::string> args = {"--catalog", dir.str(), "--radius", "60", "--format", "csv"};
    args.insert(args.end(), where.begin(), where.end());
    const QueryRun one = Query(dir, args);
    ASSERT_EQ(one.status, 0) << one.err;
    const std::vector<std::string> lines = Split(one.out, '\n');
    // Starts at 1 to leave out each query's own header. The target that finds nothing contributes
    // no row.
    for (std::size_t i = 1; i < lines.size(); ++i, ++rows) expected += name + "," + lines[i] + "\n";
  }
  EXPECT_EQ(all.out, expected);
  // Guards against a comparison of two nearly empty listings, which would pass while proving
  // nothing.
  EXPECT_GE(rows, 5u);
  EXPECT_EQ(all.err, "Matching entries: " + std::to_string(rows) + "\n");

  // --sort and --limit act within each target: groups in the file's order, each sorted.
  const QueryRun sorted =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "60",
                  "--sort", "dist", "--limit", "2", "--format", "tsv"});
  ASSERT_EQ(sorted.status, 0) << sorted.err;
  std::vector<std::pair<std::string, double>> groups;
  for (const std::string& line : Split(sorted.out, '\n')) {
    // In TSV the comma needs no quoting, so the name is compared below without quotes. The
    // distance is the last field.
    const std::vector<std::string> fields = Split(line, '\t');
    if (fields[0] != "target") groups.push_back({fields[0], std::stod(fields.back())});
  }
  std::map<std::string, int> perTarget;
  for (std::size_t i = 0; i < groups.size(); ++i) {
    ++perTarget[groups[i].first];
    // Order is required only between neighbours of the same target; from one target to the next
    // the distance may drop.
    if (i > 0 && groups[i].first == groups[i - 1].first) {
      EXPECT_LE(groups[i - 1].second, groups[i].second) << groups[i].first;
    }
  }
  // Three stars lie within 60 arcminutes of this target (30, 33 and 42 away), so 2 shows the limit
  // at work within one group.
  EXPECT_EQ(perTarget["Near 0 h, north"], 2);
  EXPECT_EQ(perTarget["pole"], 2);
  // Uses `count`, since `operator[]` would insert the name it is asked about.
  EXPECT_EQ(perTarget.count("nothing"), 0u);
  ASSERT_FALSE(groups.empty());
  EXPECT_EQ(groups.front().first, "Near 0 h, north");
  EXPECT_EQ(groups.back().first, "again");

  // The nearest star of each target, one row each, an empty one where there is none.
  const QueryRun nearest = Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"),
                                       "--radius", "60", "--nearest"});
  ASSERT_EQ(nearest.status, 0) << nearest.err;
  const std::vector<std::string> lines = Split(nearest.out, '\n');
  // The header and four rows: unlike the plain target search, `--nearest` also writes a row for a
  // target without stars.
  ASSERT_EQ(lines.size(), 5u) << nearest.out;
  // 33 characters are the quoted name (17), a comma, the id (13), another comma and the first
  // digit of the RA.
  EXPECT_EQ(lines[1].substr(0, 33), "\"Near 0 h, north\",0900-00000001,0");
  EXPECT_EQ(lines[2].substr(0, 18), "pole,1725-00000001");
  // Ten columns give nine commas after the name.
  EXPECT_EQ(lines[3], "nothing,,,,,,,,,");
  EXPECT_EQ(lines[4].substr(0, 19), "again,0825-00000003");
}

TEST(ZarnakQueryTargets, AMalformedListIsReportedByLineAndNothingIsSearched) {
  TempDir dir;  // no catalogue: a search would fail with exit code 1
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"a 1 2\nb 1\n", "line 2: expected NAME RA DEC, found 2 fields"},
      {"a 1 2 3\n", "line 1: expected NAME RA DEC, found 4 fields"},
      {"\"a 1 2\n", "line 1: a quoted name has no closing quote"},
      {"\"a\"b 1 2\n", "line 1: a quoted name must be followed by a blank or a comma"},
      {"\"\" 1 2\n", "line 1: the name is empty"},
      {"# fine\na 25 2\n", "line 2: RA (hours): 25 is outside 0 to 24"},
      {"a 24:30:0 2\n", "line 1: RA: \"24:30:0\" is beyond 24 h"},
      {"a 1 -91\n", "line 1: Dec (degrees): -91 is outside -90 to 90"},
      {"a 1 90:0:1\n", "line 1: Dec: \"90:0:1\" is beyond the pole"},
      {"a 1 x\n", "line 1: Dec (degrees): \"x\" is not a number"},
      {"a\t1\t2\nb 1:2 3", "line 2: RA: \"1:2\" is neither H:M:S nor decimal hours"},
      // U+FFFE and U+FFFF are no characters an XML file (a VOTable) can hold.
      {"a 1 2\nM\xEF\xBF\xBE 1 2\n",
       "line 2: a name holds U+FFFE or U+FFFF, which a VOTable cannot hold"},
      {"\"\xEF\xBF\xBF\" 1 2\n", "line 1: a name holds U+FFFE or U+FFFF"},
      // Bytes that are not UTF-8 (Latin-1, a cut sequence, an overlong form, a surrogate).
      {"a 1 2\n\xE9toile 1 2\n", "line 2: a name or value is not UTF-8 (byte 1 of \"%E9toile\""},
      {"\"Caf\xC3\" 1 2\n", "line 1: a name or value is not UTF-8 (byte 4"},
      {"x\xC0\xAF 1 2\n", "line 1: a name or value is not UTF-8 (byte 2"},
      {"x\xED\xA0\x80 1 2\n", "line 1: a name or value is not UTF-8"},
      {"x\xF4\x90\x80\x80 1 2\n", "line 1: a name or value is not UTF-8"},
      // Characters that Python's readers take as line ends, as the C0 controls are refused.
      {"a\xC2\x85z 1 2\n", "line 1: a name holds U+0085, U+2028 or U+2029"},
      {"a 1 2\nb 1 2\n\"a\xE2\x80\xA8z\" 1 2\n", "line 3: a name holds U+0085, U+2028 or U+2029"},
      {"a\xE2\x80\xA9 1 2\n", "line 1: a name holds U+0085, U+2028 or U+2029"},
      {"\"a\x01\" 1 2\n", "line 1: a name or value holds a control character"},
      // An empty list is said to be empty, not searched.
      {"# nothing\n\n", "holds no target"},
  };
  for (const Case& c : cases) {
    dir.Write("t.txt", c.text);
    const QueryRun run = Query(
        dir, {"--catalog", dir.File("nowhere"), "--targets", dir.File("t.txt"), "--radius", "1"});
    // Exit code 2 stands for a bad list and 1 for a failed search, so 2 together with an empty
    // output shows that the list was refused before the catalogue was opened.
    EXPECT_EQ(run.status, 2) << c.text;
    EXPECT_NE(run.err.find(dir.File("t.txt")), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.text << "\n" << run.err;
    EXPECT_EQ(run.out, "") << c.text;
  }
  // A list that can't be read ends with the same code as a malformed one, and the message names
  // the file.
  const QueryRun missing =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("absent.txt"), "--radius", "1"});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("absent.txt"), std::string::npos) << missing.err;
}

TEST(ZarnakQueryFormats, OutputOfADataFormatIsReplacedWholeOrLeftAsItWas) {
  TempDir dir;
  const Fixture fixture(dir);
  const std::vector<std::string> cone = {"--catalog", dir.str(),  "--ra", "0",        "--dec",
                                         "0",         "--radius", "90",   "--format", "votable"};
  // The same query to standard output gives the reference text for the file.
  const QueryRun shown = Query(dir, cone);
  ASSERT_EQ(shown.status, 0) << shown.err;
  // The old text is there so that anything left of it, or output appended to it, would break the
  // comparison with `shown.out`.
  dir.Write("list.vot", "an older list\n");
  std::vector<std::string> toFile = cone;
  toFile.insert(toFile.end(), {"--output", dir.File("list.vot")});
  const QueryRun written = Query(dir, toFile);
  EXPECT_EQ(written.status, 0) << written.err;
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(dir.Read("list.vot"), shown.out);
  // Makes sure that the two equal texts are a real table and not just a few lines.
  EXPECT_EQ(std::count(shown.out.begin(), shown.out.end(), '\n') > 20, true);

  std::vector<std::string> nowhere = cone;
  nowhere.insert(nowhere.end(), {"--output", dir.File("missing/list.vot")});
  const QueryRun failed = Query(dir, nowhere);
  // An output file that can't be created gives exit code 1, unlike the 2 for a malformed target
  // list.
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("missing/list.vot"), std::string::npos) << failed.err;
}

}  // namespace
}  // namespace zarnak::testing

namespace zarnak::testing {
namespace {

TEST(ZarnakQueryTargets, TargetNamesSurviveEveryDataFormat) {
  if (!HaveAstropy()) GTEST_SKIP() << "python3-astropy is not installed (scripts/test installs it)";
  TempDir dir;
  const Fixture fixture(dir);
  dir.Write("targets.txt",
            "\"\xC3\x89toile, \"\"near\"\" 0 h\" 0 0.5\n"  // a UTF-8 name with a comma and quotes
            "<pole>&amp; 3.5 89.99\n"
            "empty 12 -45\n"
            // what readers take for a comment, a quoted field, or blanks around a bare field
            "\"#1 in the list\" 12 -45\n"
            "\"\"\"Quoted\"\" star\" 12 -45\n"
            "\"  blanks around  \" 12 -45\n"
            "\"NGC 2244 \" 12 -45\n");
  // The names as the program should understand them, without the outer quotes and with doubled
  // quotes reduced to one. The order must match targets.txt, since rows are compared by index.
  const std::vector<std::string> names = {
      "\xC3\x89toile, \"near\" 0 h", "<pole>&amp;", "empty", "#1 in the list", "\"Quoted\" star",
      "  blanks around  ",           "NGC 2244 "};
  for (const std::string format : {"csv", "tsv", "votable", "votable-binary2"}) {
    const std::string file = dir.File("nearest." + format);
    const QueryRun run =
        Query(dir, {"--catalog", dir.str(), "--targets", dir.File("targets.txt"), "--radius", "60",
                    "--nearest", "--format", format, "--output", file});
    ASSERT_EQ(run.status, 0) << format << ": " << run.err;
    const ReadBack back = ReadWithAstropy(dir, file, AstropyFormat(format));
    // With `--nearest` each target has exactly one row, so row i belongs to name i. ASSERT,
    // because the checks below index the rows.
    ASSERT_EQ(back.rows.size(), names.size()) << format;
    // astropy strips the blanks around a text of a CSV (quoted or not) or of a TABLEDATA cell;
    // its TSV and BINARY2 readers keep them.
    for (std::size_t i = 0; i < names.size(); ++i) {
      std::string name = names[i];
      if (format == "csv" || format == "votable") {
        // Removes leading and then trailing blanks: "NGC 2244 " has its last other character at
        // index 7, so everything from index 8 goes. Blanks inside a name stay.
        name.erase(0, name.find_first_not_of(' '));
        name.erase(name.find_last_not_of(' ') + 1);
      }
      EXPECT_EQ(back.rows[i].at("target"), name) << format;
    }
    // No star near the third: its id is null (in a VOTable an empty text, as astropy gives a
    // null char array in either serialisation).
    EXPECT_EQ(back.rows[2].at("id"), AstropyFormat(format) == "votable" ? "" : "NULL") << format;
    EXPECT_EQ(back.rows[2].at("ra"), "NULL") << format;
    // A full id is 13 characters, so this shows that the first target did find a star and its id
    // wasn't cut.
    EXPECT_EQ(back.rows[0].at("id").size(), 13u) << format;
    // STILTS reads the CSV with the same names, blanks and all (it has no reader of plain TSV,
    // and reads a CSV's bytes as Latin-1: the first name is left out).
    if (format != "csv" || !HaveStilts()) continue;
    // Keeps the target column alone and writes no header, so line i of the result is name i with
    // no offset.
    const std::string read =
        "stilts tpipe ifmt=csv in=" + file +
        " ofmt=csv-noheader cmd='keepcols target' out=" + dir.File("stilts.csv") + " 2>" +
        dir.File("stilts.err");
    ASSERT_EQ(std::system(read.c_str()), 0) << dir.Read("stilts.err");
    const std::vector<std::string> lines = Split(dir.Read("stilts.csv"), '\n');
    ASSERT_EQ(lines.size(), names.size()) << dir.Read("stilts.csv");
    for (std::size_t i = 1; i < names.size(); ++i)
      EXPECT_EQ(CsvFields(lines[i]).at(0), names[i]) << "STILTS";
  }
}

}  // namespace
}  // namespace zarnak::testing
