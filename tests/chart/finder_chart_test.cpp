#include "chart/finder_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "tests/chart/svg_reading.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"
#include "tools/query_chart.h"

namespace zarnak {
namespace {

using testing::Darkness;
using testing::DifferingPixels;
using testing::RunCommand;
using testing::TempDir;

constexpr double kArcmin = 1.0 / 60;

// A target name from a user's file, with the characters XML marks up and Greek letters.
constexpr const char* kMarkupName = "Nova <&\"'> αβγ Ω";

// A field with eight stars of magnitudes 8 to 15, a few arcminutes apart so that no two discs
// touch, and a star without a reliable magnitude.
struct Fixture {
  const char* name;
  ChartRequest request;
};

ChartRequest ConeWithStars(SkyPoint centre, double radius, int size) {
  ChartRequest request;
  request.cones.push_back({centre, radius});
  request.size = size;
  const struct {
    double distance, angle;
  } places[] = {{0, 0},   {3, 0},   {4, 90}, {5, 200},  {6, 270},
                {7, 130}, {8, 320}, {8, 45}, {5.5, 165}};
  for (int i = 0; i < 9; ++i) {
    const double red = i < 8 ? 15 - i : 99.9;  // the brightest at 8 deg, the last unreliable
    request.stars.push_back({OffsetPoint(centre, places[i].distance * kArcmin, places[i].angle),
                             red + 1, red, "1725-" + std::to_string(10000000 + i)});
  }
  return request;
}

std::vector<Fixture> Fixtures(int size = 600) {
  return {
      {"ordinary 20' field", ConeWithStars({150.25, 20.5}, 10 * kArcmin, size)},
      {"across 0 h", ConeWithStars({0.02, 1}, 10 * kArcmin, size)},
      {"around the south pole", ConeWithStars({37, -89.95}, 10 * kArcmin, size)},
  };
}

// A disc found in the image: the darkness-weighted centre of the dark pixels joined to the
// one nearest the expected place, and its area in pixels.
struct Disc {
  double x = 0, y = 0, area = 0;
  bool found = false;
};

Disc DiscNear(const QImage& image, PixelPoint expected, double threshold = 0.4) {
  const int cx = static_cast<int>(expected.x), cy = static_cast<int>(expected.y);
  std::vector<std::pair<int, int>> todo;
  for (int d = 0; d <= 3 && todo.empty(); ++d)
    for (int y = cy - d; y <= cy + d; ++y)
      for (int x = cx - d; x <= cx + d; ++x)
        if (todo.empty() && image.valid(x, y) && Darkness(image.pixel(x, y)) > threshold)
          todo.push_back({x, y});
  Disc disc;
  std::vector<bool> seen(static_cast<std::size_t>(image.width() * image.height()));
  double weight = 0;
  while (!todo.empty()) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (!image.valid(x, y) || seen[y * image.width() + x]) continue;
    seen[y * image.width() + x] = true;
    const double w = Darkness(image.pixel(x, y));
    if (w <= threshold) continue;
    weight += w;
    disc.x += w * (x + 0.5);  // the centre of pixel (x, y)
    disc.y += w * (y + 0.5);
    todo.insert(todo.end(), {{x + 1, y}, {x - 1, y}, {x, y + 1}, {x, y - 1}});
  }
  if (weight == 0) return disc;
  disc.found = true;
  disc.x /= weight;
  disc.y /= weight;
  disc.area = weight;
  return disc;
}

TEST(FinderChart, DiscsWhereProjectedAndSizedByMagnitude) {
  TempDir dir;
  for (const Fixture& f : Fixtures()) {
    const std::string file = dir.File(std::string(f.name) + ".png");
    const ChartOutcome outcome = WriteChartFile(file, f.request);
    ASSERT_EQ(outcome.status, ChartStatus::Written) << f.name << ": " << outcome.message;
    const QImage image(QString::fromStdString(file));
    ASSERT_EQ(image.size(), QSize(600, 600)) << f.name;
    const ChartLayout layout = LayOutChart(f.request);

    std::map<double, double> areaByMagnitude;
    for (const ChartStar& star : f.request.stars) {
      const auto expected = layout.ToPixel(star.position);
      ASSERT_TRUE(expected) << f.name;
      if (star.redMag > kUnreliableMagnitude) {
        // An open circle: white inside, a dark ring.
        EXPECT_LT(Darkness(image.pixel(expected->x, expected->y)), 0.1) << f.name;
        const Disc ring = DiscNear(
            image, {expected->x + PlacedStars(f.request, layout).back().radius, expected->y});
        EXPECT_TRUE(ring.found) << f.name;
        EXPECT_NEAR(ring.x, expected->x, 1.0) << f.name << " ring";
        EXPECT_NEAR(ring.y, expected->y, 1.0) << f.name << " ring";
        continue;
      }
      const Disc disc = DiscNear(image, *expected);
      ASSERT_TRUE(disc.found) << f.name << " " << star.id;
      EXPECT_NEAR(disc.x, expected->x, 1.0) << f.name << " " << star.id;
      EXPECT_NEAR(disc.y, expected->y, 1.0) << f.name << " " << star.id;
      areaByMagnitude[star.redMag] = disc.area;
    }
    ASSERT_EQ(areaByMagnitude.size(), 8u) << f.name;
    double fainterArea = 0;
    for (auto it = areaByMagnitude.rbegin(); it != areaByMagnitude.rend(); ++it) {
      EXPECT_GT(it->second, fainterArea + 1) << f.name << ": magnitude " << it->first;
      fainterArea = it->second;
    }
    // The brightest disc's area is about that of its radius.
    const double r = layout.discs.Radius(8);
    EXPECT_NEAR(areaByMagnitude[8], 3.14159 * r * r, 0.15 * 3.14159 * r * r) << f.name;
  }
}

// The SVG read by two XML readers, Qt's on every system and Python's where it is there (not
// for the programs built for Windows): the same document element and texts from both, among
// them the title, the identifiers of the labelled stars and the targets' names.
TEST(FinderChart, SvgThatAnXmlReaderParses) {
  TempDir dir;
  for (const Fixture& f : Fixtures(800)) {
    ChartRequest request = f.request;
    request.labels = 3;
    request.targets.push_back({"SN 2026xy", request.cones.front().centre});
    request.targets.push_back({kMarkupName, OffsetPoint(request.cones.front().centre, 0.1, 250)});
    const std::string file = dir.File("chart.svg");
    ASSERT_EQ(WriteChartFile(file, request).status, ChartStatus::Written) << f.name;
    // The document element, then each text element's text.
    const testing::SvgDocument svg = testing::ReadSvg(file);
    ASSERT_EQ(svg.error, "") << f.name;
    std::vector<std::string> lines = {"svg " + svg.viewBox};
    lines.insert(lines.end(), svg.texts.begin(), svg.texts.end());
    if (zarnak::testing::HavePosixTools()) {
      std::istringstream listing(RunCommand(
          "/usr/bin/python3 -c 'import sys, xml.dom.minidom\n"
          "sys.stdout.reconfigure(encoding=\"utf-8\")\n"
          "d = xml.dom.minidom.parse(sys.argv[1])\n"
          "print(d.documentElement.tagName, d.documentElement.getAttribute(\"viewBox\"))\n"
          "for t in d.getElementsByTagName(\"text\"):\n"
          "    print(\"\".join(n.data for n in t.childNodes if n.nodeType == n.TEXT_NODE))"
          "' '" +
              file + "'",
          dir));
      std::vector<std::string> python;
      for (std::string line; std::getline(listing, line);) python.push_back(line);
      EXPECT_EQ(python, lines) << f.name;
    }
    EXPECT_EQ(lines.front(), "svg 0 0 800 800") << f.name;
    auto has = [&](const std::string& text) { return svg.HasText(text); };
    EXPECT_TRUE(has(LayOutChart(request).title)) << f.name;
    // The identifiers of the three brightest (magnitudes 8, 9, 10), and only theirs.
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(has("1725-" + std::to_string(10000000 + i)), i >= 5 && i < 8) << f.name << " " << i;
    EXPECT_TRUE(has("SN 2026xy")) << f.name;
    EXPECT_TRUE(has(kMarkupName)) << f.name;
    EXPECT_TRUE(has("N") && has("E")) << f.name << ": the compass";
    EXPECT_TRUE(has("5'") || has("2'")) << f.name << ": the scale bar";
  }
}

// The SVG read by Qt's XML reader, on every system: well-formed, of the chart's size, each
// star's disc a circle at its projected place, where the PNG of the same chart has it, and the
// texts (the title, a name with markup characters and Greek) read back as written. Where
// librsvg is there, the SVG drawn by it has its discs where the PNG has them.
TEST(FinderChart, SvgDiscsWhereThePngHasThemAndTextsAsWritten) {
  TempDir dir;
  for (Fixture& f : Fixtures()) {
    f.request.targets.push_back(
        {kMarkupName, OffsetPoint(f.request.cones.front().centre, 6 * kArcmin, 250)});
    const std::string svgFile = dir.File("chart.svg"), pngFile = dir.File("chart.png");
    ASSERT_EQ(WriteChartFile(svgFile, f.request).status, ChartStatus::Written) << f.name;
    ASSERT_EQ(WriteChartFile(pngFile, f.request).status, ChartStatus::Written) << f.name;
    const testing::SvgDocument svg = testing::ReadSvg(svgFile);
    ASSERT_EQ(svg.error, "") << f.name;
    EXPECT_EQ(svg.root, "http://www.w3.org/2000/svg svg") << f.name;
    EXPECT_EQ(svg.viewBox, "0 0 600 600") << f.name;
    EXPECT_EQ(svg.width + " x " + svg.height, "600 x 600") << f.name;
    const ChartLayout layout = LayOutChart(f.request);
    EXPECT_EQ(svg.title, layout.title) << f.name;
    for (const std::string& text : {layout.title, std::string(kMarkupName)})
      EXPECT_TRUE(svg.HasText(text)) << f.name << ": " << text;
    EXPECT_EQ(dir.Read("chart.svg").find(kMarkupName), std::string::npos) << "escaped";

    const QImage png(QString::fromStdString(pngFile));
    const QImage drawn = testing::DrawnByLibrsvg(svgFile, dir);
    if (!drawn.isNull()) {
      ASSERT_EQ(drawn.size(), QSize(600, 600)) << f.name;
    }
    const std::vector<PlacedStar> placed = PlacedStars(f.request, layout);
    ASSERT_EQ(placed.size(), f.request.stars.size()) << f.name;
    for (const PlacedStar& star : placed) {
      const ChartStar& charted = f.request.stars[star.index];
      const std::optional<PixelPoint> at = layout.ToPixel(charted.position);
      ASSERT_TRUE(at) << f.name << " " << charted.id;
      // The star's own circle, the last drawn of its size there: the disc above its white
      // ring, or the open circle.
      const testing::SvgDocument::Circle* circle = nullptr;
      for (const testing::SvgDocument::Circle& c : svg.circles)
        if (std::hypot(c.cx - at->x, c.cy - at->y) < 1 && std::abs(c.r - star.radius) < 0.01)
          circle = &c;
      ASSERT_NE(circle, nullptr) << f.name << " " << charted.id;
      if (!star.reliable) {
        EXPECT_EQ(circle->fill + " " + circle->stroke, "#ffffff #000000") << f.name;
        continue;
      }
      EXPECT_EQ(circle->fill, "#000000") << f.name << " " << charted.id;
      const Disc inPng = DiscNear(png, *at);
      ASSERT_TRUE(inPng.found) << f.name << " " << charted.id;
      EXPECT_NEAR(circle->cx, inPng.x, 1.0) << f.name << " " << charted.id;
      EXPECT_NEAR(circle->cy, inPng.y, 1.0) << f.name << " " << charted.id;
      if (drawn.isNull()) continue;
      const Disc inDrawn = DiscNear(drawn, *at);
      ASSERT_TRUE(inDrawn.found) << f.name << " " << charted.id;
      EXPECT_NEAR(inDrawn.x, inPng.x, 1.0) << f.name << " " << charted.id;
      EXPECT_NEAR(inDrawn.y, inPng.y, 1.0) << f.name << " " << charted.id;
      EXPECT_NEAR(inDrawn.area, inPng.area, 0.1 * inPng.area) << f.name << " " << charted.id;
    }
    // Everything else as on the PNG too (the frame, the grid, the texts, the footer), but for
    // the edges of shapes and letters, which two renderers smooth differently.
    if (drawn.isNull()) continue;
    EXPECT_LT(DifferingPixels(png.convertToFormat(QImage::Format_RGB32), drawn), 600 * 600 / 200)
        << f.name;
  }
}

TEST(FinderChart, PdfThatPdfinfoReads) {
  if (!zarnak::testing::HavePosixTools())
    GTEST_SKIP() << "pdfinfo is not there for a program built for Windows";
  TempDir dir;
  const std::string file = dir.File("chart.pdf");
  const ChartRequest request = Fixtures(700).front().request;
  ASSERT_EQ(WriteChartFile(file, request).status, ChartStatus::Written);
  // "Key:   value" lines.
  std::istringstream lines(RunCommand("pdfinfo '" + file + "'", dir));
  std::map<std::string, std::string> info;
  for (std::string line; std::getline(lines, line);) {
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    const std::size_t value = line.find_first_not_of(' ', colon + 1);
    info[line.substr(0, colon)] = value == std::string::npos ? "" : line.substr(value);
  }
  EXPECT_EQ(info["Pages"], "1");
  EXPECT_EQ(info["Page size"], "700 x 700 pts");
  EXPECT_EQ(info["Title"], LayOutChart(request).title);
  EXPECT_EQ(info["Creator"], "zarnak-query");
}

TEST(FinderChart, FileNamesAndFailures) {
  TempDir dir;
  const ChartRequest request = Fixtures(300).front().request;
  EXPECT_EQ(ChartFormatOf("a/b.PNG"), ChartFormat::Png);
  EXPECT_EQ(ChartFormatOf("chart.Svg"), ChartFormat::Svg);
  EXPECT_EQ(ChartFormatOf("chart.pdf"), ChartFormat::Pdf);
  EXPECT_EQ(ChartFormatOf("chart.jpg"), std::nullopt);
  EXPECT_EQ(ChartFormatOf("png"), std::nullopt);
  EXPECT_EQ(ChartFormatOf(".png"), std::nullopt) << "a name, not only an extension";
  EXPECT_EQ(ChartFormatOf("charts/.png"), std::nullopt);
  EXPECT_EQ(ChartFormatOf("my.charts/chart"), std::nullopt);
  EXPECT_EQ(ChartFormatOf("C:\\charts\\m42.pdf"), ChartFormat::Pdf);

  const ChartOutcome wrong = WriteChartFile(dir.File("chart.jpg"), request);
  EXPECT_EQ(wrong.status, ChartStatus::UnknownFormat);
  EXPECT_EQ(wrong.message, "the name must end in .png, .svg or .pdf");
  EXPECT_FALSE(std::filesystem::exists(dir.File("chart.jpg")));

  const ChartOutcome noFolder = WriteChartFile(dir.File("missing/chart.png"), request);
  EXPECT_EQ(noFolder.status, ChartStatus::FileFailed);
  EXPECT_FALSE(noFolder.message.empty());

  // An existing file is replaced whole.
  dir.Write("old.png", std::string(100000, 'x'));
  ASSERT_EQ(WriteChartFile(dir.File("old.png"), request).status, ChartStatus::Written);
  EXPECT_EQ(dir.Read("old.png").substr(1, 3), "PNG");
}

}  // namespace
}  // namespace zarnak

namespace zarnak {
namespace {

// The three fixture fields at the default size, with labels and a target, written into the
// build folder for a person to look at.
TEST(FinderChart, Screenshots) {
  for (Fixture& f : Fixtures(1000)) {
    f.request.labels = 4;
    f.request.targets.push_back({"target", f.request.cones.front().centre});
    std::string name = std::string("chart-") + f.name + ".png";
    std::replace(name.begin(), name.end(), ' ', '-');
    std::erase(name, '\'');
    const std::string file = std::string(ZARNAK_SCREENSHOT_DIR) + "/" + name;
    const ChartOutcome outcome = WriteChartFile(file, f.request);
    EXPECT_EQ(outcome.status, ChartStatus::Written) << file << ": " << outcome.message;
  }
}

}  // namespace
}  // namespace zarnak
