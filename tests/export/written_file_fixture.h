// The files the writer's tables write through it: a list of rows (WriteStarList), and a finder
// chart as zarnak-query writes one (WriteChartFile), which must meet links, devices, pipes and
// file identities with the same care.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "chart/finder_chart.h"
#include "tests/export/list_writer_fixture.h"
#include "tools/query_chart.h"

namespace zarnak::testing {

struct WrittenFile {
  const char* kind;
  std::function<WriteOutcome(const std::string& path)> write;
  std::string expected;  // the bytes the file should get
  // A name of the tables ("stars.txt") as this kind of file is named ("stars.png").
  std::string Name(std::string name) const {
    if (std::string_view(kind) == "chart" && name.ends_with(".txt"))
      name.replace(name.size() - 4, 4, ".png");
    return name;
  }
};

// `count` stars in a cone of a degree, spread over it.
inline ChartRequest ChartOfStars(std::size_t count) {
  ChartRequest request;
  const SkyPoint centre{150, 20};
  request.cones.push_back({centre, 1});
  request.labels = 20;
  for (std::size_t i = 0; i < count; ++i) {
    const double distance = static_cast<double>(i * 7919 % 1000) / 1000;
    const double angle = static_cast<double>(i * 104729 % 3600) / 10;
    request.stars.push_back(
        {OffsetPoint(centre, distance, angle), 8 + static_cast<double>(i % 90) / 10,
         9 + static_cast<double>(i % 70) / 10, "0825-" + std::to_string(10000000 + i)});
  }
  return request;
}

// The list of `rows`, and a chart of as many stars.
inline std::vector<WrittenFile> WrittenFiles(const RowStore& rows) {
  static ChartGui gui;
  auto chart = std::make_shared<ChartRequest>(ChartOfStars(rows.size()));
  std::string png;
  DrawChartBytes(ChartFormat::Png, *chart, [&](const char* data, std::size_t size) {
    png.append(data, size);
    return true;
  });
  return {
      {"list", [&rows](const std::string& path) { return WriteStarList(path, rows); },
       Expected(rows)},
      {"chart",
       [chart](const std::string& path) {
         const ChartOutcome outcome = WriteChartFile(path, *chart);
         return outcome.status == ChartStatus::Written
                    ? WriteOutcome{}
                    : WriteOutcome{WriteStatus::Failed, outcome.message};
       },
       png},
  };
}

}  // namespace zarnak::testing
