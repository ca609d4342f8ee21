// The Create Catalog command: the result list written to a text file named in the save dialog.
//
//   1. an empty list: "There should be stars in the list..." and no dialog
//   2. the save dialog `saveRequest`; a cancel ends the command with nothing shown or written
//   3. `saveRequest` remembers the chosen path for the next time, a name typed without an
//      extension gets the dialog's default one
//   4. the creating banner, then the file (export/list_writer.h), then the banner hidden again;
//      an invalid name or any other failure is reported in a box in front of the banner
//
// The list, its counter and the search parameters are only read. The pointer is not changed.
#pragma once

#include <QString>
#include <optional>
#include <string>

#include "catalog/row_store.h"
#include "export/write_outcome.h"
#include "platform/platform.h"

class QWidget;

namespace zarnak {

// What the export needs of the main window.
class ExportScreen {
 public:
  virtual ~ExportScreen() = default;
  virtual const RowStore& Rows() const = 0;
  // The decimal symbol the rows are shown with.
  virtual char Decimal() const = 0;
  // Shows or hides the "Creating catalog..." banner, painted before this returns.
  virtual void ShowCreatingBanner(bool visible) = 0;
  // The window the message boxes and the save dialog belong to.
  virtual QWidget* DialogParent() = 0;
  // Writes the list as a data table when `path` (UTF-8) names a type of one (".csv" ...), in
  // the system's encoding `systemPath`; nothing when it is to have the text rows (always, unless
  // the screen knows tables).
  virtual std::optional<WriteOutcome> WriteAsData(const QString& /*path*/,
                                                  const std::string& /*systemPath*/) {
    return std::nullopt;
  }
};

// The title of the main window's error boxes, the export's among them.
inline constexpr const char* kMainWindowErrorTitle = "Error!!!";
// The program's texts for the export.
inline constexpr const char* kEmptyListText = "There should be stars in the list...";
inline constexpr const char* kInvalidNameText = "The archive should have a valid name...";

void CreateCatalog(ExportScreen& screen, Platform& platform, SaveFileRequest& saveRequest);

}  // namespace zarnak
