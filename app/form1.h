// The main window: the row of command buttons, the result list with its boxed column header
// and its counter, the logo with the About button under it, and the two banners that show
// while a long command runs.
#pragma once

#include <QLabel>
#include <QWidget>
#include <string>

#include "app/column_header.h"
#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "params/program_state.h"
#include "platform/controls.h"
#include "platform/platform.h"

class QCloseEvent;

namespace zarnak {

class Acerca;
class FiltersDialog;
class DriveDialog;

// The program's texts in the main window.
inline constexpr const char* kForm1Title = "Zarnak   (Ver. 1.0)";
inline constexpr const char* kColumnHeader =
    "   R.A. (2000.0)           Dec. (2000.0)       Blue    Red";

class Form1 : public QWidget, private ResultSink {
  Q_OBJECT

 public:
  // `decimal` is the decimal symbol of the user's regional settings, read once at start-up.
  Form1(ProgramState& state, Platform& platform, char decimal, QWidget* parent = nullptr);
  ~Form1() override;

  // The controls, in the order of the layout.
  CommandButton Command4;  // "&Drive"
  CommandButton Command3;  // "&Filters"
  CommandButton Command1;  // "&Read Catalog"
  CommandButton Command6;  // "&Create Catalog"
  CommandButton Command2;  // "C&lear list"
  CommandButton Command5;  // "&Exit"
  CommandButton Command7;  // "&About..."
  PictureBox Picture1;     // the logo
  ColumnHeader Label1;     // the column header, each word over its column
  LineShape Line2;         // top edge of the header box
  LineShape Line1;         // left edge
  LineShape Line3;         // right edge
  StarListView List1;      // the result rows
  QLabel Label2;           // "Matching entries: N"
  PictureBox Picture2;     // "Searching..."
  PictureBox Picture3;     // "Creating catalog..."
  // The save dialog of Create Catalog; it offers the path chosen last in this run.
  SaveFileRequest Crear{"Create catalog...", "*.txt", "*.txt", "txt"};

  RowStore& rows() { return rows_; }
  const RowStore& rows() const { return rows_; }
  StarListModel& listModel() { return model_; }
  char decimal() const { return decimal_; }
  ProgramState& state() { return state_; }
  Platform& platform() { return platform_; }

  // The about box once it has been opened, or nullptr.
  Acerca* aboutBox() const { return acercaWindow_; }
  // The drive dialog once it has been opened, or nullptr; kept, hidden, until the program ends.
  DriveDialog* driveDialog = nullptr;
  // The filters dialog once it has been opened, or nullptr; kept, hidden, until the program ends.
  FiltersDialog* filtersDialog = nullptr;

  // Shows or hides the creating banner, painted on the screen before this returns.
  void ShowCreatingBanner(bool visible);

  // The catalogue folder the program was started on: the catalogue root from now on, and the
  // drive dialog's selection when it first opens.
  void SetStartFolder(const QString& folder);

 public slots:
  void Command1_Click();  // Read Catalog
  void Command2_Click();  // Clear list
  void Command3_Click();  // Filters
  void Command4_Click();  // Drive
  void Command5_Click();  // Exit
  void Command6_Click();  // Create Catalog
  void Command7_Click();  // About
  void Picture1_Click();  // the logo

 protected:
  // Closing the window through its frame ends the program, without the farewell box.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // What the search does to the window.
  void ZoneDone(RowStore&& zoneRows) override;
  std::size_t RowCount() const override;
  void SetCounterCaption(const std::string& caption) override;
  void ShowSearchingBanner(bool visible) override;
  void SetBusyPointer(bool busy) override;
  void Beep() override;

  // Shows or hides a banner in front of the list, painted at once when shown.
  void ShowBanner(PictureBox& banner, bool visible);
  // Closes every window of the program and ends its event loop.
  void EndProgram();
  // Places each word of the column header over the column of the rows it names.
  void AlignColumnHeader();

  ProgramState& state_;
  Platform& platform_;
  const char decimal_;
  RowStore rows_;
  StarListModel model_;
  Acerca* acercaWindow_ = nullptr;
  QString startFolder_;
  bool ending_ = false;
};

}  // namespace zarnak
