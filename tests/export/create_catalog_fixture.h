// What the Create Catalog tests share: a window with a real banner, the recording platform
// around the command, one star and the file it gives.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <filesystem>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "export/create_catalog.h"
#include "tests/support/fake_platform.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {

namespace fs = std::filesystem;

// A window with a real banner label, recording every show and hide, and what the file held at
// each of them.
class TestScreen : public ExportScreen {
 public:
  TestScreen() : banner(&window) {
    banner.setText("Creating catalog...");
    banner.hide();
    window.show();
  }

  const RowStore& Rows() const override { return rows; }
  char Decimal() const override { return decimal; }
  void ShowCreatingBanner(bool visible) override {
    banner.setVisible(visible);
    events.push_back(visible ? "banner on" : "banner off");
    if (!watched.empty()) filesAtBanner.push_back(TempDir::ReadFile(watched));
  }
  QWidget* DialogParent() override { return &window; }

  QWidget window;
  QLabel banner;
  RowStore rows;
  char decimal = '.';
  std::vector<std::string> events;
  std::string watched;  // the file to look at whenever the banner changes
  std::vector<std::string> filesAtBanner;
};

// The recording platform, with every box and dialog noted in the screen's event list along
// with whether the banner was visible behind it.
struct Harness {
  Harness() {
    platform.onSaveDialog = [this](const SaveFileRequest&) {
      screen.events.push_back(screen.banner.isVisible() ? "dialog over banner" : "dialog");
    };
    platform.onMessage = [this](const FakePlatform::Message& m) {
      screen.events.push_back(
          std::string(screen.banner.isVisible() ? "message over banner: " : "message: ") +
          m.text.toStdString());
    };
  }
  void Run() { CreateCatalog(screen, platform, saveRequest); }

  TestScreen screen;
  FakePlatform platform;
  SaveFileRequest saveRequest{"Create catalog...", "*.txt", "*.txt", "txt", {}};
};

inline const ZoneRecord kStar{20'000'000, 48'693'900, 12'150'175};
inline constexpr const char* kFile =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
    "03h  42m  13.33s    +45g  15m  39.00s   15.0    17.5  \r\n";

inline QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace zarnak::testing
