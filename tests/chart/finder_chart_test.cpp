#include "chart/finder_chart.h"

#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>

#include "chart/svg_surface.h"
#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"

namespace zarnak {
namespace {

using testing::TempDir;

constexpr double kArcmin = 1.0 / 60;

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

double Darkness(QRgb c) {
  return (255 - std::max({qRed(c), qGreen(c), qBlue(c)})) / 255.0;
}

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
    const ChartOutcome outcome = WriteFinderChart(file, f.request);
    ASSERT_TRUE(outcome.ok) << f.name << ": " << outcome.message;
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
        const Disc ring = DiscNear(image, {expected->x + layout.stars.back().radius, expected->y});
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

// Runs a command, returns what it printed.
std::string RunCommand(const std::string& command, const TempDir& dir) {
  const std::string out = dir.File("command-output.txt");
  const int status = std::system((command + " > '" + out + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << command << "\n" << TempDir::ReadFile(out);
  return TempDir::ReadFile(out);
}

TEST(FinderChart, SvgThatAnXmlReaderParses) {
  if (!CanPaintSvg()) GTEST_SKIP() << "this build has no Qt Svg";
  if (!zarnak::testing::HavePosixTools())
    GTEST_SKIP() << "python3 is not there for a program built for Windows";
  TempDir dir;
  for (const Fixture& f : Fixtures(800)) {
    ChartRequest request = f.request;
    request.labels = 3;
    request.targets.push_back({"SN 2026xy", request.cones.front().centre});
    const std::string file = dir.File("chart.svg");
    ASSERT_TRUE(WriteFinderChart(file, request).ok) << f.name;
    // The document element, then each text element's text.
    const std::string listing = RunCommand(
        "/usr/bin/python3 -c 'import sys, xml.dom.minidom\n"
        "d = xml.dom.minidom.parse(sys.argv[1])\n"
        "print(d.documentElement.tagName, d.documentElement.getAttribute(\"viewBox\"))\n"
        "for t in d.getElementsByTagName(\"text\"):\n"
        "    print(\"\".join(n.data for n in t.childNodes if n.nodeType == n.TEXT_NODE).strip())"
        "' '" +
            file + "'",
        dir);
    std::istringstream lines(listing);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "svg 0 0 800 800") << f.name;
    std::vector<std::string> texts;
    while (std::getline(lines, line)) texts.push_back(line);
    auto has = [&](const std::string& text) {
      return std::find(texts.begin(), texts.end(), text) != texts.end();
    };
    EXPECT_TRUE(has(LayOutChart(request).title)) << f.name;
    // The identifiers of the three brightest (magnitudes 8, 9, 10), and only theirs.
    for (int i = 0; i < 9; ++i)
      EXPECT_EQ(has("1725-" + std::to_string(10000000 + i)), i >= 5 && i < 8) << f.name << " " << i;
    EXPECT_TRUE(has("SN 2026xy")) << f.name;
    EXPECT_TRUE(has("N") && has("E")) << f.name << ": the compass";
    EXPECT_TRUE(has("5'") || has("2'")) << f.name << ": the scale bar";
  }
}

TEST(FinderChart, PdfThatPdfinfoReads) {
  if (!zarnak::testing::HavePosixTools())
    GTEST_SKIP() << "pdfinfo is not there for a program built for Windows";
  TempDir dir;
  const std::string file = dir.File("chart.pdf");
  const ChartRequest request = Fixtures(700).front().request;
  ASSERT_TRUE(WriteFinderChart(file, request).ok);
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

  const ChartOutcome wrong = WriteFinderChart(dir.File("chart.jpg"), request);
  EXPECT_FALSE(wrong.ok);
  EXPECT_EQ(wrong.message, "the name must end in .png, .svg or .pdf");
  EXPECT_FALSE(std::filesystem::exists(dir.File("chart.jpg")));

  const ChartOutcome noFolder = WriteFinderChart(dir.File("missing/chart.png"), request);
  EXPECT_FALSE(noFolder.ok);
  EXPECT_FALSE(noFolder.message.empty());

  // An existing file is replaced whole.
  dir.Write("old.png", std::string(100000, 'x'));
  ASSERT_TRUE(WriteFinderChart(dir.File("old.png"), request).ok);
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
    const ChartOutcome outcome = WriteFinderChart(file, f.request);
    EXPECT_TRUE(outcome.ok) << file << ": " << outcome.message;
  }
}

}  // namespace
}  // namespace zarnak
