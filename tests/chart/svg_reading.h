// What the chart tests read back from pictures: an SVG document by Qt's XML reader, and the
// SVG drawn into pixels by librsvg (a POSIX tool, so not for the programs built for Windows).
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QXmlStreamReader>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/system_reason.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {

// How dark a pixel is, from 0 (white, or a full colour) to 1 (black).
inline double Darkness(QRgb c) {
  return (255 - std::max({qRed(c), qGreen(c), qBlue(c)})) / 255.0;
}

// How many pixels of two pictures of one size differ by more than `by` (of 255) in a colour.
inline int DifferingPixels(const QImage& a, const QImage& b, int by = 96) {
  int differing = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      differing += std::abs(qRed(p) - qRed(q)) > by || std::abs(qGreen(p) - qGreen(q)) > by ||
                   std::abs(qBlue(p) - qBlue(q)) > by;
    }
  return differing;
}

// Runs a command, returns what it printed.
inline std::string RunCommand(const std::string& command, const TempDir& dir) {
  const std::string out = dir.File("command-output.txt");
  const int status = std::system((command + " > '" + out + "' 2>&1").c_str());
  EXPECT_EQ(status, 0) << command << "\n" << TempDir::ReadFile(out);
  return TempDir::ReadFile(out);
}

// The SVG file drawn by librsvg on white, at its own size; a null image where there are no
// POSIX tools.
inline QImage DrawnByLibrsvg(const std::string& svgFile, const TempDir& dir) {
  if (!HavePosixTools()) return {};
  const std::string png = dir.File("drawn-by-librsvg.png");
  RunCommand("rsvg-convert --background-color white -o '" + png + "' '" + svgFile + "'", dir);
  return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
}

// What Qt's XML reader reads in an SVG document: the document element, the title, every circle
// and every text element's text; `error` says where the document is not well-formed.
struct SvgDocument {
  struct Circle {
    double cx, cy, r;
    std::string fill, stroke;
  };
  std::string error, root, viewBox, width, height, title;
  std::vector<Circle> circles;
  std::vector<std::string> texts;

  bool HasText(const std::string& text) const {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
  }
};

inline SvgDocument ReadSvg(const std::string& file) {
  SvgDocument svg;
  QFile in(QString::fromStdString(file));
  if (!in.open(QIODevice::ReadOnly)) {
    svg.error = "cannot open " + file;
    return svg;
  }
  QXmlStreamReader xml(&in);
  std::vector<QString> open;  // the elements around the reader's place
  std::string text;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QXmlStreamAttributes a = xml.attributes();
      auto value = [&](const char* name) { return a.value(QLatin1String(name)).toString(); };
      if (open.empty()) {
        svg.root =
            xml.namespaceUri().toString().toStdString() + " " + xml.name().toString().toStdString();
        svg.viewBox = value("viewBox").toStdString();
        svg.width = value("width").toStdString();
        svg.height = value("height").toStdString();
      } else if (xml.name() == u"circle") {
        svg.circles.push_back({value("cx").toDouble(), value("cy").toDouble(),
                               value("r").toDouble(), value("fill").toStdString(),
                               value("stroke").toStdString()});
      }
      open.push_back(xml.name().toString());
      text.clear();
    } else if (xml.isCharacters() && !open.empty()) {
      text += xml.text().toString().toStdString();
    } else if (xml.isEndElement()) {
      if (open.back() == u"text") svg.texts.push_back(text);
      if (open.back() == u"title" && open.size() == 2) svg.title = text;
      open.pop_back();
    }
  }
  if (xml.hasError())
    svg.error = xml.errorString().toStdString() + " at line " + std::to_string(xml.lineNumber());
  return svg;
}

}  // namespace zarnak::testing
