#include "chart/chart_gui.h"

#include <QGuiApplication>
#include <cstdio>

namespace zarnak {

namespace {

// Qt's messages while a ChartGui lives, passed on except one: without a desktop session
// (XDG_RUNTIME_DIR unset) Qt notes that it falls back to a folder of its own, which says
// nothing about the chart and would only clutter the command's standard error.
QtMessageHandler passOn = nullptr;
void ChartMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return;
  if (passOn != nullptr) {
    passOn(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(message));
  }
}

}  // namespace

ChartGui::ChartGui() {
  if (QCoreApplication::instance() != nullptr) return;
  if (const char* platform = HeadlessPlatform();
      platform != nullptr && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", platform);
  passOn = qInstallMessageHandler(ChartMessages);
  app_ = std::make_unique<QGuiApplication>(argc_, argv_);
}

ChartGui::~ChartGui() {
  if (app_ == nullptr) return;
  app_.reset();
  qInstallMessageHandler(passOn);
}

}  // namespace zarnak
