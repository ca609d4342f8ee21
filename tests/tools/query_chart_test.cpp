// zarnak-query --chart: the finder chart beside the listing and its options (their errors are
// among the bad arguments of zarnak_query_test.cpp).
#include "tools/query_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstdio>

#include "chart/chart_layout.h"
#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

// Zone 825 holds -7.5 to 0 deg: four stars around 5.5 h, -5.5 deg (one with no blue
// magnitude) and one far off. In file order: 0825-00000001 the western one, 00000002 the
// centre, 00000003 the northern one, 00000004 the eastern one.
void WriteStars(const TempDir& dir) {
  WriteZone(
      dir, 825,
      {Star(RaOfHours(5.5), SpdOfDec(-5.5), 120, 100),
       Star(RaOfHours(5.5) + 3'000, SpdOfDec(-5.5) + 20'000, 140, 130),
       Star(RaOfHours(5.5) - 4'000, SpdOfDec(-5.5) - 30'000, 160, 150),
       Star(RaOfHours(5.5), SpdOfDec(-5.5) + 30'000, 999, 150), Star(RaOfHours(7), SpdOfDec(-5))});
}

std::vector<std::string> Cone(const TempDir& dir, std::vector<std::string> more) {
  std::vector<std::string> args = {"--catalog", dir.str(), "--ra",     "5.5",
                                   "--dec",     "-5.5",    "--radius", "10"};
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

TEST(ZarnakQueryChart, DrawsTheListedStarsBesideTheListing) {
  TempDir dir;
  WriteStars(dir);
  const QueryRun plain = Query(dir, Cone(dir, {"--format", "csv"}));
  ASSERT_EQ(plain.status, 0) << plain.err;
  const struct {
    const char* file;
    std::vector<std::string> options;
    const char* magic;
  } cases[] = {
      {"chart.png", {}, "\x89PNG"},
      {"chart.PNG", {"--chart-size", "400"}, "\x89PNG"},
      {"chart.svg", {"--chart-labels", "2", "--chart-mag", "b"}, "<?xml"},
      {"chart.pdf", {"--chart-size", "8000"}, "%PDF"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> more = {"--format", "csv", "--chart", dir.File(c.file)};
    more.insert(more.end(), c.options.begin(), c.options.end());
    const QueryRun run = Query(dir, Cone(dir, more));
    EXPECT_EQ(run.status, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.out, plain.out) << c.file << ": the listing as without a chart";
    EXPECT_EQ(run.err, "Matching entries: 4\n") << c.file;
    EXPECT_EQ(dir.Read(c.file).rfind(c.magic, 0), 0u) << c.file;
  }
  const std::string svg = dir.Read("chart.svg");
  EXPECT_NE(svg.find("blue (B) magnitudes   4 stars"), std::string::npos);
  // The two brightest in blue are labelled; the one without a blue magnitude is not among
  // them.
  EXPECT_NE(svg.find("0825-00000002"), std::string::npos);
  EXPECT_NE(svg.find("0825-00000004"), std::string::npos);
  EXPECT_EQ(svg.find("0825-00000001"), std::string::npos);
  EXPECT_EQ(svg.find("0825-00000003"), std::string::npos);
  EXPECT_EQ(QImage(QString::fromStdString(dir.File("chart.PNG"))).size(), QSize(400, 400));
}

TEST(ZarnakQueryChart, ChartsTheRowsWrittenAfterSortAndLimit) {
  TempDir dir;
  WriteStars(dir);
  const QueryRun run =
      Query(dir, Cone(dir, {"--sort", "rmag", "--limit", "2", "--chart", dir.File("two.png"),
                            "--output", dir.File("two.txt")}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Matching entries: 4 (2 rows written)\n");
  // The two brightest in red: the disc at the centre, and the one 3000 units of RA east;
  // nothing where the western one lies.
  ChartRequest request;
  request.cones.push_back({{82.5, -5.5}, 10.0 / 60});
  const ChartLayout layout = LayOutChart(request);
  const QImage image(QString::fromStdString(dir.File("two.png")));
  ASSERT_FALSE(image.isNull());
  auto dark = [&](SkyPoint p) {
    const auto at = layout.ToPixel(p);
    return at && qGray(image.pixel(static_cast<int>(at->x), static_cast<int>(at->y))) < 60;
  };
  EXPECT_TRUE(dark({82.5, -5.5}));
  EXPECT_TRUE(dark({82.5 + 3'000 / 360'000.0, -5.5 + 20'000 / 360'000.0}));
  EXPECT_FALSE(dark({82.5 - 4'000 / 360'000.0, -5.5 - 30'000 / 360'000.0}));
}

TEST(ZarnakQueryChart, RectanglesAndTargetLists) {
  TempDir dir;
  WriteStars(dir);
  dir.Write("targets.txt", "\"Star A\" 5:30:0 -5:30:0\nB 5.51 -5.4\n");
  const struct {
    const char* name;
    std::vector<std::string> args;
    const char* shows;
  } cases[] = {
      {"rectangle",
       {"--ra1", "5:29:0", "--ra2", "5:31:0", "--dec1", "-6", "--dec2", "-5", "--chart",
        dir.File("rectangle.svg")},
       "field 29.9' x 60'"},
      {"targets",
       {"--targets", dir.File("targets.txt"), "--radius", "3", "--chart", dir.File("targets.svg")},
       "Star A"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"--catalog", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QueryRun run = Query(dir, args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    const std::string svg = dir.Read(std::string(c.name) + ".svg");
    EXPECT_NE(svg.find(c.shows), std::string::npos) << c.name;
  }
  EXPECT_NE(dir.Read("targets.svg").find("2 targets, radius 3' each"), std::string::npos);
}

TEST(ZarnakQueryChart, AChartThatCannotBeWrittenFailsTheRunButKeepsTheListing) {
  TempDir dir;
  WriteStars(dir);
  const std::string file = dir.File("no-such-folder/c.png");
  const QueryRun run = Query(dir, Cone(dir, {"--format", "csv", "--chart", file}));
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(std::count(run.out.begin(), run.out.end(), '\n'), 5) << "header and four stars";
  EXPECT_EQ(run.err.rfind("zarnak-query: cannot write the chart " + file + ": ", 0), 0u) << run.err;
  EXPECT_NE(run.err.find("Matching entries: 4\n"), std::string::npos);
}

// A chart of many stars is drawn from the places zarnak-query keeps as it writes the listing:
// the same bytes as the chart of the same stars, each once and in listed order, with their
// identifiers, drawn from a plain list. The stars share a few magnitudes, so that their order
// among equals counts, some without a red one; all lie within both cones of the target list,
// so that each is listed twice and drawn once.
TEST(ZarnakQueryChart, AChartOfManyStarsAsFromAListOfThem) {
  TempDir dir;
  std::vector<ZoneRecord> records;
  for (std::uint32_t i = 0; i < 3000; ++i)
    records.push_back(Star(RaOfHours(5.5) - 15'000 + i * 10,
                           SpdOfDec(-5.5) + (i * 7919) % 40'001 - 20'000, 100 + (i * 37) % 60,
                           i % 13 == 0 ? 999 : 80 + (i * 11) % 50));
  WriteZone(dir, 825, records);
  dir.Write("targets.txt", "A 5.5 -5.5\nB 5.5 -5.45\n");

  ChartRequest listed;
  listed.labels = 40;
  listed.band = ChartBand::Red;
  for (std::uint32_t i = 0; i < records.size(); ++i) {
    char id[16];
    std::snprintf(id, sizeof id, "0825-%08u", i + 1);
    listed.stars.push_back({{records[i].ra / 360'000.0,
                             (static_cast<double>(records[i].spd) - kSpdOfEquator) / 360'000.0},
                            BlueTenths(records[i].mag) / 10.0,
                            RedTenths(records[i].mag) / 10.0,
                            id});
  }
  ChartRequest cone = listed, targets = listed;
  cone.cones.push_back({{82.5, -5.5}, 10.0 / 60});
  targets.cones = {{{82.5, -5.5}, 10.0 / 60}, {{82.5, -5.45}, 10.0 / 60}};
  targets.targets = {{"A", {82.5, -5.5}}, {"B", {82.5, -5.45}}};

  const struct {
    const char* name;
    std::vector<std::string> field;
    const ChartRequest& request;
  } cases[] = {
      {"cone", {"--ra", "5.5", "--dec", "-5.5"}, cone},
      {"targets", {"--targets", dir.File("targets.txt")}, targets},
  };
  for (const auto& c : cases) {
    for (const char* extension : {".svg", ".png"}) {
      const std::string name = std::string(c.name) + extension;
      std::vector<std::string> args = {"--catalog",      dir.str(), "--radius", "10",
                                       "--chart-labels", "40",      "--chart",  dir.File(name)};
      args.insert(args.end(), c.field.begin(), c.field.end());
      const QueryRun run = Query(dir, args);
      ASSERT_EQ(run.status, 0) << name << ": " << run.err;
      const std::string expected = "expected-" + name;
      {
        const ChartGui gui;
        ASSERT_EQ(WriteChartFile(dir.File(expected), c.request).status, ChartStatus::Written);
      }
      const std::string drawn = dir.Read(name);
      EXPECT_GT(drawn.size(), 1000u) << name;
      EXPECT_TRUE(drawn == dir.Read(expected)) << name << ": not the bytes of the plain list";
    }
  }
  EXPECT_NE(dir.Read("targets.svg").find("3000 stars"), std::string::npos);
}

}  // namespace
}  // namespace zarnak::testing
