// The main() of the chart tests: the application that drawing text needs, made as the
// command-line tool makes it, then every test.
#include <gtest/gtest.h>

#include "chart/finder_chart.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  zarnak::ChartGui gui;
  return RUN_ALL_TESTS();
}
