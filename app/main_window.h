// The main window: the row of command buttons, the result list with its boxed column header
// and its counter, the logo with the About button under it, and the two banners that show
// while a long command runs.
#pragma once

#include <QAction>
#include <QLabel>
#include <QWidget>
#include <map>
#include <string>

#include "app/column_header.h"
#include "app/samp_link.h"
#include "app/sent_table.h"
#include "app/star_list_model.h"
#include "app/star_list_view.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "params/program_state.h"
#include "platform/controls.h"
#include "platform/platform.h"

class QCloseEvent;

namespace zarnak {

class AboutBox;
class FiltersDialog;
class DriveDialog;

// The program's texts in the main window.
inline constexpr const char* kMainWindowTitle = "Zarnak   (Ver. 1.0)";
inline constexpr const char* kColumnHeader =
    "   R.A. (2000.0)           Dec. (2000.0)       Blue    Red";

class MainWindow : public QWidget {
  Q_OBJECT

 public:
  // `decimal` is the decimal symbol of the user's regional settings, read once at start-up.
  MainWindow(ProgramState& state, Platform& platform, char decimal, QWidget* parent = nullptr);
  ~MainWindow() override;

  // The controls, in the order of the layout. Each carries the name of the window's table as
  // its object name, as the window does.
  CommandButton driveButton;    // "&Drive"
  CommandButton filtersButton;  // "&Filters"
  CommandButton readButton;     // "&Read Catalog"
  CommandButton exportButton;   // "&Create Catalog"
  CommandButton clearButton;    // "C&lear list"
  CommandButton exitButton;     // "&Exit"
  CommandButton aboutButton;    // "&About..."
  PictureBox logo;              // the logo; a click shows its message
  ColumnHeader columnHeader;    // each word over its column
  LineShape headerTopEdge;      // the box around the column header; the list closes it
  LineShape headerLeftEdge;
  LineShape headerRightEdge;
  StarListView starList;       // the result rows
  QLabel counter;              // "Matching entries: N"
  PictureBox searchingBanner;  // "Searching..."
  PictureBox creatingBanner;   // "Creating catalog..."
  // The save dialog of Create Catalog; it offers the path chosen last in this run.
  // Besides the text rows, first and default, it offers the list as a table of data.
  SaveFileRequest saveRequest{
      "Create catalog...",
      "*.txt",
      "*.txt",
      "txt",
      {"CSV table (*.csv)", "VOTable (*.vot *.xml)", "FITS table (*.fits *.fit)"}};

  RowStore& rows() { return rows_; }
  const RowStore& rows() const { return rows_; }
  StarListModel& listModel() { return model_; }
  char decimal() const { return decimal_; }
  ProgramState& state() { return state_; }
  Platform& platform() { return platform_; }

  // The about box once it has been opened, or nullptr.
  AboutBox* aboutBox() const { return aboutBox_; }
  // The drive dialog once it has been opened, or nullptr; kept, hidden, until the program ends.
  DriveDialog* driveDialog = nullptr;
  // The filters dialog once it has been opened, or nullptr; kept, hidden, until the program ends.
  FiltersDialog* filtersDialog = nullptr;

  // Shows or hides the creating banner, painted on the screen before this returns.
  void ShowCreatingBanner(bool visible);

  // The list's link to other programs through a SAMP hub, and its entries on the list's
  // context menu, after Copy: the selected rows or the whole list sent as a table, and
  // whether the rows selected in it are passed on.
  SampLink& samp() { return samp_; }
  QAction& sendSelectedAction() { return sendSelected_; }
  QAction& sendWholeListAction() { return sendWholeList_; }
  QAction& broadcastAction() { return broadcast_; }
  // The rows of the list in the table sent last (none before the first, or once the list
  // was cleared).
  const SentRows& sentRows() const { return sentRows_; }
  // The searches whose rows the list holds (none once it was cleared).
  const ListedSearches& listedSearches() const { return searches_; }
  // Registers with a SAMP hub when one is running, without waiting for it.
  void StartSamp();

  // The catalogue folder the program was started on: the catalogue root from now on, and so
  // the drive dialog's selection when it first opens.
  void SetStartFolder(const QString& folder);

 public slots:
  void ReadCatalogClicked();    // Read Catalog
  void ClearListClicked();      // Clear list
  void FiltersClicked();        // Filters
  void DriveClicked();          // Drive
  void ExitClicked();           // Exit
  void CreateCatalogClicked();  // Create Catalog
  void AboutClicked();          // About
  void LogoClicked();           // the logo
  // The list's context menu: Send selected rows / Send the whole list to SAMP clients, or to
  // the one client whose id is `clientId`.
  void SendToSamp(bool wholeList, const std::string& clientId = {});

 protected:
  // Closing the window through its frame ends the program, without the farewell box.
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  // Appends one zone's rows to the list, then shows the new count.
  void ListZone(RowStore&& zoneRows);
  // Rewrites the counter with the rows in the list, painted at once.
  void ShowCounter();

  // Shows or hides a banner in front of the list, painted at once when shown.
  void ShowBanner(PictureBox& banner, bool visible);
  // Closes every window of the program and ends its event loop.
  void EndProgram();
  // Places each word of the column header over the column of the rows it names.
  void AlignColumnHeader();
  // The list's context menu gets the SAMP entries; their texts follow the hub.
  void AddSampEntries(QMenu* menu);
  void ShowSampState();
  // The user's selection to the other clients, as rows of the table sent last.
  void BroadcastSelection();
  // Rows of the table sent last that another client highlighted or selected.
  void SelectPeerRows(const std::vector<std::int64_t>& tableRows);
  // A table went out (or did not): its rows become those of the table sent last.
  void SampTableSent(int table, int receivers, const QString& why);

  ProgramState& state_;
  Platform& platform_;
  const char decimal_;
  RowStore rows_;
  StarListModel model_;
  AboutBox* aboutBox_ = nullptr;
  bool ending_ = false;
  SampLink samp_;
  QAction sendSelected_;
  QAction sendWholeList_;
  QAction broadcast_;
  QAction sampReason_;
  SentRows sentRows_;
  ListedSearches searches_;
  std::map<int, SentRows> sending_;  // the rows of each table on its way, by its number
};

}  // namespace zarnak
