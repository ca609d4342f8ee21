#include "app/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QScopeGuard>

#include "app/about_box.h"
#include "catalog/read_only_file.h"
#include "catalog/star_row.h"
#include "export/create_catalog.h"
#include "params/drive_dialog.h"
#include "params/filters_dialog.h"
#include "platform/screen_update.h"
#include "platform/system_text.h"
#include "platform/window_layout.h"
#include "resources/pictures.h"

namespace zarnak {

namespace {

// The window in twips: its Left and Top on the screen and the size of its client area.
constexpr Twips kWindow{1575, 1650, 6975, 4440};

const QColor kWindowBackground(0, 192, 192);
const QColor kClearListBackground(192, 64, 0);
const QColor kHeaderBackground(255, 224, 192);
const QColor kListBackground(255, 255, 224);

// The title of the messages about tables sent to other programs.
const QString kSampTitle = QStringLiteral("Send to SAMP clients");

// The font of the command buttons: "MS Sans Serif" 8.25 point, regular.
QFont ButtonFont() {
  return SansFont(QStringLiteral("MS Sans Serif"), 8.25, false);
}

QString FromLocal(const std::string& text) {
  return FromSystemText(text);
}

}  // namespace

MainWindow::MainWindow(ProgramState& state, Platform& platform, char decimal, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      driveButton(this),
      filtersButton(this),
      readButton(this),
      exportButton(this),
      clearButton(this),
      exitButton(this),
      aboutButton(this),
      logo(this),
      columnHeader(this),
      headerTopEdge(this),
      headerLeftEdge(this),
      headerRightEdge(this),
      starList(this),
      counter(this),
      searchingBanner(this),
      creatingBanner(this),
      state_(state),
      platform_(platform),
      decimal_(decimal),
      model_(rows_, decimal, this) {
  // Loading the window: the catalogue's start place. Nothing else is set up.
  state_.catalogRoot = kDefaultCatalogRoot;

  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromLatin1(kMainWindowTitle));
  setWindowIcon(ProgramIcon());
  const QRect window = Pixels(kWindow);
  move(window.topLeft());
  setFixedSize(window.size());
  SetBackground(*this, kWindowBackground);
  setFont(DialogFont());

  // The controls in twips, as the window is drawn up.
  const struct {
    CommandButton& button;
    const char* name;
    Twips box;
    const char* caption;
  } buttons[] = {
      {driveButton, "Command4", {0, 0, 1095, 375}, "&Drive"},
      {filtersButton, "Command3", {1080, 0, 975, 375}, "&Filters"},
      {readButton, "Command1", {2040, 0, 1575, 375}, "&Read Catalog"},
      {exportButton, "Command6", {3600, 0, 1335, 375}, "&Create Catalog"},
      {clearButton, "Command2", {4920, 0, 1095, 375}, "C&lear list"},
      {exitButton, "Command5", {6000, 0, 975, 375}, "&Exit"},
      {aboutButton, "Command7", {240, 1680, 1215, 375}, "&About..."},
  };
  for (const auto& [button, name, box, caption] : buttons) {
    PlaceControl(button, name, box);
    button.setText(QString::fromLatin1(caption));
    button.setFont(ButtonFont());
  }
  PlaceControls({
      {logo, "Picture1", {240, 720, 1200, 945}},
      {columnHeader, "Label1", {1800, 480, 4935, 255}},
      {starList, "List1", {1800, 720, 4935, 3390}},
      {counter, "Label2", {1800, 4080, 4935, 255}},
      {searchingBanner, "Picture2", {3360, 2160, 2175, 615}},
      {creatingBanner, "Picture3", {3000, 2160, 2895, 615}},
  });
  // The box around the column header: top, left and right; the list's top edge closes it.
  headerTopEdge.Place("Line2", {1800, 480}, {6720, 480});
  headerLeftEdge.Place("Line1", {1800, 720}, {1800, 480});
  headerRightEdge.Place("Line3", {6720, 480}, {6720, 720});

  // Flat, as the table gives it, under every style (the styles shade a palette colour).
  clearButton.SetFlatColour(kClearListBackground);

  logo.setPixmap(LogoPicture());
  logo.setFocusPolicy(Qt::StrongFocus);
  connect(&logo, &PictureBox::clicked, this, &MainWindow::LogoClicked);

  columnHeader.setText(QString::fromLatin1(kColumnHeader));
  columnHeader.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetBackground(columnHeader, kHeaderBackground);

  starList.setModel(&model_);
  starList.setFont(SansFont(QStringLiteral("Arial"), 9.75, false));
  SetBackground(starList, kListBackground);
  AlignColumnHeader();

  counter.setText(QString::fromStdString(CounterCaption(0)));
  counter.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  counter.setFont(SansFont(QStringLiteral("MS Sans Serif"), 9.75, true));
  SetBackground(counter, kWindowBackground);

  const QFont bannerFont = SansFont(QStringLiteral("MS Sans Serif"), 13.5, true);
  searchingBanner.setPixmap(
      Banner(QStringLiteral("Searching..."), kSearchingBannerSize, bannerFont));
  creatingBanner.setPixmap(
      Banner(QStringLiteral("Creating catalog..."), kCreatingBannerSize, bannerFont));
  for (PictureBox* banner : {&searchingBanner, &creatingBanner}) {
    banner->setFocusPolicy(Qt::TabFocus);
    banner->hide();
  }

  connect(&readButton, &QPushButton::clicked, this, &MainWindow::ReadCatalogClicked);
  connect(&clearButton, &QPushButton::clicked, this, &MainWindow::ClearListClicked);
  connect(&filtersButton, &QPushButton::clicked, this, &MainWindow::FiltersClicked);
  connect(&driveButton, &QPushButton::clicked, this, &MainWindow::DriveClicked);
  connect(&exitButton, &QPushButton::clicked, this, &MainWindow::ExitClicked);
  connect(&exportButton, &QPushButton::clicked, this, &MainWindow::CreateCatalogClicked);
  connect(&aboutButton, &QPushButton::clicked, this, &MainWindow::AboutClicked);

  // The order in which Tab moves the focus.
  QWidget* const focusOrder[] = {&aboutButton,  &driveButton,     &filtersButton, &readButton,
                                 &exportButton, &clearButton,     &exitButton,    &starList,
                                 &logo,         &searchingBanner, &creatingBanner};
  for (std::size_t i = 1; i < std::size(focusOrder); ++i)
    setTabOrder(focusOrder[i - 1], focusOrder[i]);
  aboutButton.setFocus();

  broadcast_.setText(QStringLiteral("Broadcast selection"));
  broadcast_.setCheckable(true);
  broadcast_.setChecked(true);
  sampReason_.setEnabled(false);
  ShowSampState();
  connect(&starList, &StarListView::menuOpening, this, &MainWindow::AddSampEntries);
  connect(&starList, &StarListView::userSelected, this, &MainWindow::BroadcastSelection);
  connect(&sendSelected_, &QAction::triggered, this, [this] { SendToSamp(false); });
  connect(&sendWholeList_, &QAction::triggered, this, [this] { SendToSamp(true); });
  connect(&samp_, &SampLink::stateChanged, this, &MainWindow::ShowSampState);
  connect(&samp_, &SampLink::peerSelected, this, &MainWindow::SelectPeerRows);
  connect(&samp_, &SampLink::tableSent, this, &MainWindow::SampTableSent);
  // A copy too large to paste as text is refused with a word on what to do instead.
  connect(&starList, &StarListView::copyTooLarge, this, [this](std::int64_t rows) {
    platform_.ShowMessage(this, MessageIcon::Exclamation,
                          QStringLiteral("A copy of %1 rows is too large to paste as text; "
                                         "save them with Create Catalog instead.")
                              .arg(rows),
                          QStringLiteral("Copy"));
  });
  // A client that could not be reached, or did not load a table sent, is named.
  connect(&samp_, &SampLink::tableFailed, this, [this](int, const QStringList& lines) {
    platform_.ShowMessage(this, MessageIcon::Exclamation, lines.join(QLatin1Char('\n')),
                          kSampTitle);
  });
  connect(&model_, &QAbstractItemModel::rowsInserted, this, &MainWindow::ShowSampState);
  // A cleared list holds no row of any table sent.
  connect(&model_, &QAbstractItemModel::modelReset, this, [this] {
    sentRows_ = SentRows();
    sending_.clear();
    ShowSampState();
  });
}

MainWindow::~MainWindow() = default;

namespace {

// The search's message in the window's words: a file that cannot be opened is most often a
// catalogue that is not where the window looks.
std::string SearchMessage(const SearchOutcome& outcome) {
  if (outcome.status == SearchStatus::CannotOpen)
    return outcome.message + " Is the catalogue in this drive or folder?";
  return outcome.message;
}

}  // namespace

void MainWindow::ReadCatalogClicked() {
  SearchOutcome outcome;
  {
    // The hourglass and the banner are on the screen before the first zone is read, and go
    // again on every way out.
    platform_.SetBusyPointer(true);
    ShowBanner(searchingBanner, true);
    const auto idle = qScopeGuard([this] {
      ShowBanner(searchingBanner, false);
      platform_.SetBusyPointer(false);
    });
    // Where the rows come from, for the places of the stars sent to other programs; a search
    // before the list was last emptied has no rows left.
    while (!searches_.empty() && searches_.back().firstRow >= rows_.size()) searches_.pop_back();
    searches_.push_back({rows_.size(), state_.catalogRoot, {}});
    outcome = ReadCatalog(state_.queryWindow, state_.catalogRoot,
                          [this](RowStore&& zoneRows) { ListZone(std::move(zoneRows)); });
    // A search that ran out of memory may have listed rows it could not count.
    ShowCounter();
  }
  if (outcome.ok())
    platform_.Beep();
  else
    platform_.ShowMessage(this, MessageIcon::Stop, FromLocal(SearchMessage(outcome)),
                          QString::fromLatin1(kMainWindowErrorTitle));
}

void MainWindow::ClearListClicked() {
  model_.Clear();
  searches_.clear();
  counter.setText(QString::fromStdString(CounterCaption(0)));
}

void MainWindow::FiltersClicked() {
  if (filtersDialog == nullptr)
    filtersDialog = new FiltersDialog(state_.queryWindow, platform_, this);
  filtersDialog->exec();
}

void MainWindow::DriveClicked() {
  if (driveDialog == nullptr)
    driveDialog = new DriveDialog(state_.catalogRoot, platform_.Drives(), this);
  driveDialog->exec();
}

void MainWindow::ExitClicked() {
  platform_.ShowMessage(this, MessageIcon::Exclamation, QStringLiteral("See you later!!!"),
                        QStringLiteral("Bye..."));
  EndProgram();
}

namespace {

// What the export needs of the main window: its rows, their decimal symbol, the creating
// banner, and the window itself as the parent of the dialog and the boxes.
class MainWindowExportScreen : public ExportScreen {
 public:
  explicit MainWindowExportScreen(MainWindow& window) : window_(window) {}
  const RowStore& Rows() const override { return window_.rows(); }
  char Decimal() const override { return window_.decimal(); }
  void ShowCreatingBanner(bool visible) override { window_.ShowCreatingBanner(visible); }
  QWidget* DialogParent() override { return &window_; }
  std::optional<WriteOutcome> WriteAsData(const QString& path,
                                          const std::string& systemPath) override {
    const std::optional<ListFormat> format = DataFormatOf(path);
    if (!format) return std::nullopt;
    const int count = static_cast<int>(window_.rows().size());
    return WriteListTable(systemPath, window_.rows(), SentRows({{0, count - 1}}),
                          window_.listedSearches(), *format,
                          "Stars of the USNO-SA1.0 catalogue family, saved from the Zarnak window");
  }

 private:
  // The data table that a file's extension names; nothing for the text rows.
  static std::optional<ListFormat> DataFormatOf(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) return ListFormat::Csv;
    if (suffix == QLatin1String("vot") || suffix == QLatin1String("xml"))
      return ListFormat::VoTable;
    if (suffix == QLatin1String("fits") || suffix == QLatin1String("fit")) return ListFormat::Fits;
    return std::nullopt;
  }

  MainWindow& window_;
};

}  // namespace

void MainWindow::CreateCatalogClicked() {
  MainWindowExportScreen screen(*this);
  CreateCatalog(screen, platform_, saveRequest);
}

void MainWindow::AboutClicked() {
  if (aboutBox_ == nullptr) aboutBox_ = new AboutBox(this);
  aboutBox_->show();
  aboutBox_->raise();
  aboutBox_->activateWindow();
}

void MainWindow::LogoClicked() {
  platform_.ShowMessage(this, MessageIcon::Exclamation,
                        QStringLiteral("The best observatory in the world!!"),
                        QStringLiteral("VIRTA"));
}

void MainWindow::StartSamp() {
  samp_.ConnectIfRunning();
}

namespace {

// The most rows of a selection passed on to other clients: a larger one is not sent (each
// row is a value of the message, and the hub and its clients hold them all).
constexpr std::int64_t kMostBroadcastRows = 100'000;

// The most characters of the line on the menu that says why the hub cannot be used.
constexpr qsizetype kReasonChars = 56;

// What the menu says of the hub after the entry's own words.
QString HubStateText(SampLink::HubState state) {
  switch (state) {
    case SampLink::HubState::NoHub:
      return QStringLiteral(" (no hub)");
    case SampLink::HubState::NotAnswering:
      return QStringLiteral(" (hub not answering)");
    case SampLink::HubState::Failed:
      return QStringLiteral(" (failed)");
    case SampLink::HubState::Unknown:
    case SampLink::HubState::Connected:
      break;
  }
  return {};
}

}  // namespace

void MainWindow::AddSampEntries(QMenu* menu) {
  ShowSampState();
  menu->setToolTipsVisible(true);
  menu->addSeparator();
  menu->addAction(&sendSelected_);
  menu->addAction(&sendWholeList_);
  // The clients by name, each with the selected rows or the whole list, as the hub named them
  // last; the hub is asked again, and the entries follow its answer while the menu is open.
  QMenu* one = menu->addMenu(QStringLiteral("Send to one SAMP client"));
  const auto fill = [this, one] {
    one->clear();
    for (const samp::ClientInfo& client : samp_.clients()) {
      const QString name = QString::fromStdString(client.name.empty() ? client.id : client.name);
      QMenu* entries = one->addMenu(name);
      const std::string id = client.id;
      QAction* selected = entries->addAction(QStringLiteral("Selected rows"), this,
                                             [this, id] { SendToSamp(false, id); });
      selected->setEnabled(!starList.selection().empty());
      entries->addAction(QStringLiteral("The whole list"), this,
                         [this, id] { SendToSamp(true, id); });
    }
    one->menuAction()->setVisible(!samp_.clients().empty() && model_.rowCount() > 0);
  };
  fill();
  connect(&samp_, &SampLink::clientsKnown, one, fill);
  menu->addAction(&broadcast_);
  menu->addAction(&sampReason_);
  // A hub may have started, or come back, since the link last looked: the entries follow what
  // it finds while the menu is open.
  samp_.LookForClients();
}

void MainWindow::ShowSampState() {
  const QString hub = HubStateText(samp_.state());
  sendSelected_.setText(QStringLiteral("Send selected rows to SAMP clients") + hub);
  sendWholeList_.setText(QStringLiteral("Send the whole list to SAMP clients") + hub);
  sendSelected_.setToolTip(samp_.message());
  sendWholeList_.setToolTip(samp_.message());
  // Why the hub cannot be used, on a line of its own that cannot be chosen; a long reason is
  // cut to about the list's width (the whole of it is the tooltip of the entry above).
  const QString& reason = samp_.message();
  sampReason_.setText(
      reason.size() <= kReasonChars ? reason : reason.left(kReasonChars - 1) + QChar(0x2026));
  sampReason_.setVisible(!reason.isEmpty());
  sendSelected_.setEnabled(!starList.selection().empty());
  sendWholeList_.setEnabled(model_.rowCount() > 0);
  broadcast_.setEnabled(sentRows_.size() > 0);
}

void MainWindow::SendToSamp(bool wholeList, const std::string& clientId) {
  const int count = model_.rowCount();
  if (count == 0 || (!wholeList && starList.selection().empty())) return;
  SentRows sent(wholeList ? std::vector<RowRange>{{0, count - 1}} : starList.selection().ranges());
  int table = 0;
  {
    platform_.SetBusyPointer(true);
    const auto idle = qScopeGuard([this] { platform_.SetBusyPointer(false); });
    const std::string name =
        "Zarnak: " + std::to_string(sent.size()) + (sent.size() == 1 ? " star" : " stars");
    table = samp_.SendTable(
        [&](const std::string& path) { return WriteSentTable(path, rows_, sent, searches_); }, name,
        clientId);
  }
  if (table == 0) {
    platform_.ShowMessage(this, MessageIcon::Stop, samp_.message(), kSampTitle);
    return;
  }
  sending_.emplace(table, std::move(sent));
  ShowSampState();
}

void MainWindow::SampTableSent(int table, int receivers, const QString& why) {
  const auto it = sending_.find(table);
  if (it == sending_.end()) return;  // the list was cleared meanwhile
  SentRows sent = std::move(it->second);
  sending_.erase(it);
  if (receivers < 0) {
    // One line: what the hub did, or that there is none.
    platform_.ShowMessage(this, MessageIcon::Exclamation,
                          samp_.state() == SampLink::HubState::NoHub
                              ? QStringLiteral("No SAMP hub is running.")
                              : why,
                          kSampTitle);
    return;
  }
  sentRows_ = std::move(sent);
  ShowSampState();
  if (receivers == 0)
    platform_.ShowMessage(this, MessageIcon::Exclamation,
                          QStringLiteral("No SAMP client that loads tables is running."),
                          kSampTitle);
}

void MainWindow::BroadcastSelection() {
  if (!broadcast_.isChecked() || sentRows_.size() == 0) return;
  const RowSelection& selection = starList.selection();
  if (selection.count() > kMostBroadcastRows) return;
  std::vector<std::int64_t> tableRows;
  for (const RowRange& range : selection.ranges())
    for (int row = range.first; row <= range.last; ++row)
      if (const std::int64_t tableRow = sentRows_.TableRowOf(row); tableRow >= 0)
        tableRows.push_back(tableRow);
  if (selection.count() == 1) {
    if (!tableRows.empty()) samp_.BroadcastRows(tableRows, true);
  } else {
    samp_.BroadcastRows(tableRows, false);
  }
}

void MainWindow::SelectPeerRows(const std::vector<std::int64_t>& tableRows) {
  std::vector<int> rows;
  rows.reserve(tableRows.size());
  for (const std::int64_t tableRow : tableRows)
    if (const int row = sentRows_.ListRowOf(tableRow); row >= 0) rows.push_back(row);
  if (!rows.empty()) starList.selectRows(std::move(rows));
}

void MainWindow::SetStartFolder(const QString& folder) {
  // As the system writes paths: "C:\\usno" on Windows. The drive dialog opens on it.
  const QString absolute = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
  state_.catalogRoot = DriveSpecOf(absolute, !platform_.Drives().editable, true);
}

void MainWindow::AlignColumnHeader() {
  // The character column of the row where each word's column begins: the right ascension's
  // hours, the declination's sign, the first digit of the blue and of the red magnitude.
  constexpr int kNamedColumns[] = {0, 20, 40, 48};
  // A row of the usual widths: a northern star, both magnitudes reliable.
  char sample[kStarRowLength];
  FormatStarRowTo(sample, ZoneRecord{0, 90 * kSpdUnitsPerDegree, 100'100}, decimal_);
  const QString row = QString::fromLatin1(sample, static_cast<qsizetype>(kStarRowLength));
  std::vector<int> starts;
  for (int column : kNamedColumns)
    starts.push_back(starList.x() + starList.columnX(row, column) - columnHeader.x());
  columnHeader.SetWordStarts(std::move(starts));
}

void MainWindow::showEvent(QShowEvent* event) {
  AlignColumnHeader();
  QWidget::showEvent(event);
}

void MainWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
    AlignColumnHeader();
}

void MainWindow::ShowCreatingBanner(bool visible) {
  ShowBanner(creatingBanner, visible);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  event->accept();
  EndProgram();
}

void MainWindow::ListZone(RowStore&& zoneRows) {
  // The length of the zone's star file as the search read it: a file of another length when
  // stars are sent has changed since, and their places are not looked for in it.
  if (!zoneRows.empty() && !searches_.empty()) {
    const int zone = ZoneOfSpd(zoneRows[0].spd);
    ReadOnlyFile stars;
    if (stars.Open(ZoneFilePath(searches_.back().catalogRoot, zone, ".cat")))
      if (const std::int64_t bytes = stars.Size(); bytes >= 0)
        searches_.back().starFileSizes[static_cast<std::size_t>(zone / kZoneStep)] =
            static_cast<std::uint64_t>(bytes);
  }
  // The views hear of each zone's rows in one insertion.
  rows_.Append(std::move(zoneRows));
  model_.AnnounceAppendedRows();
  ShowCounter();
}

void MainWindow::ShowCounter() {
  counter.setText(QString::fromStdString(CounterCaption(rows_.size())));
  // The search holds the event loop until it ends: paint now, so the counter visibly counts.
  starList.repaint();
  PaintOnScreenNow(counter);
}

void MainWindow::ShowBanner(PictureBox& banner, bool visible) {
  if (visible) {
    banner.show();
    banner.raise();
    // The whole window, not only the banner: a dialog that has just closed (the save dialog
    // before an export) must not stay on the screen while the work holds the event loop. Each
    // control is painted on its own (a repaint of the window alone left the list's rows out,
    // the dialog's pixels in their place), then all of it put on the screen at once, before
    // the work starts. Painting takes no events, so nothing else runs meanwhile.
    for (QWidget* control : findChildren<QWidget*>())
      if (control->isVisible()) control->repaint();
    PaintOnScreenNow(*this);
  } else if (!banner.isHidden()) {
    const QRect under = banner.geometry();
    banner.hide();
    repaint(under);
  }
}

void MainWindow::EndProgram() {
  if (ending_) return;
  ending_ = true;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  close();
  QCoreApplication::quit();
  ending_ = false;
}

}  // namespace zarnak
