// The real drive list of the machine the tests run on.
#include "platform/drive_list.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QStorageInfo>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "params/drive_dialog.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {
namespace {

#ifndef _WIN32

// Moves into a folder for one test and back again.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const QString& folder) : previous_(QDir::currentPath()) {
    EXPECT_TRUE(QDir::setCurrent(folder)) << folder.toStdString();
  }
  ~WorkingDirectory() { QDir::setCurrent(previous_); }

 private:
  QString previous_;
};

// A field of /proc/mounts, where blanks, tabs, line feeds and backslashes are octal escapes.
std::string Unescape(const std::string& field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      out.push_back(static_cast<char>(std::stoi(field.substr(i + 1, 3), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

// The folders that the kernel says are mounted from a block device, outside the system's own
// trees: each can hold a copy of the catalogue and must be offered.
std::vector<std::string> DeviceMountPoints() {
  std::vector<std::string> folders;
  std::ifstream mounts("/proc/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, folder;
    fields >> device >> folder;
    folder = Unescape(folder);
    if (device.rfind("/dev/", 0) != 0) continue;
    bool system = false;
    for (const char* tree : {"/dev", "/proc", "/sys", "/run", "/var/run", "/var/lock"}) {
      const std::string prefix = tree;
      if (folder == prefix || folder.rfind(prefix + "/", 0) == 0) system = true;
    }
    std::error_code error;
    if (system || !std::filesystem::is_directory(folder, error)) continue;
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      folders.push_back(folder);
  }
  return folders;
}

std::vector<std::string> FoldersOf(const DriveList& list) {
  std::vector<std::string> folders;
  for (const QString& entry : list.entries) folders.push_back(DriveSpecOf(entry, false));
  return folders;
}

TEST(SystemDriveList, WorkingDirectoryIsListedAndSelected) {
  TempDir dir;
  const QString folder = QDir(QString::fromStdString(dir.str())).canonicalPath();
  WorkingDirectory inside(folder);
  const DriveList list = SystemDriveList();
  EXPECT_TRUE(list.editable);
  ASSERT_GE(list.initial, 0);
  ASSERT_LT(list.initial, list.entries.size());
  EXPECT_EQ(list.entries[list.initial], folder);
  EXPECT_EQ(DriveSpecOf(list.entries[list.initial], false), folder.toStdString());

  // And the dialog built on it stores that folder when "Ok!" is pressed untouched.
  std::string root = "unchanged";
  DriveDialog dialog(root, list);
  dialog.show();
  dialog.okButton.click();
  EXPECT_EQ(root, folder.toStdString());
}

TEST(SystemDriveList, ListsTheMountedVolumesOnceEach) {
  const DriveList list = SystemDriveList();
  const std::vector<std::string> folders = FoldersOf(list);
  for (const std::string& mounted : DeviceMountPoints())
    EXPECT_NE(std::find(folders.begin(), folders.end(), mounted), folders.end()) << mounted;
  EXPECT_NE(std::find(folders.begin(), folders.end(), "/"), folders.end());

  // Every entry is a folder, listed once; all but the working directory are mount points.
  const std::string current = QDir::currentPath().toStdString();
  for (std::size_t i = 0; i < folders.size(); ++i) {
    EXPECT_TRUE(std::filesystem::is_directory(folders[i])) << folders[i];
    EXPECT_EQ(std::count(folders.begin(), folders.end(), folders[i]), 1) << folders[i];
    if (folders[i] != current) {
      EXPECT_EQ(QStorageInfo(QString::fromStdString(folders[i])).rootPath().toStdString(),
                folders[i]);
    }
  }
}

TEST(SystemDriveList, WorkingDirectoryAtAMountPointIsNotListedTwice) {
  WorkingDirectory inside(QStringLiteral("/"));
  const DriveList list = SystemDriveList();
  const std::vector<std::string> folders = FoldersOf(list);
  EXPECT_EQ(std::count(folders.begin(), folders.end(), "/"), 1);
  ASSERT_GE(list.initial, 0);
  ASSERT_LT(list.initial, folders.size());
  EXPECT_EQ(folders[list.initial], "/");
}

#endif

}  // namespace
}  // namespace zarnak::testing
