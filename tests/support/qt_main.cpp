// The main() of the widget test programs: a QApplication first, then every test.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFont>

#include "tests/support/offscreen_fonts.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  zarnak::testing::UseTheSystemsFonts();
  QApplication app(argc, argv);
  // Where Arial is missing, the face of its widths, as fontconfig's aliases and Wine's font
  // replacements draw it: a test that names Arial alone measures Arial's widths.
  QFont::insertSubstitution(QStringLiteral("Arial"), QStringLiteral("Liberation Sans"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
