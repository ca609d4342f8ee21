#include "app/form1.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "app/acerca.h"
#include "catalog/star_row.h"
#include "export/create_catalog.h"
#include "params/drive_dialog.h"
#include "params/filters_dialog.h"
#include "platform/system_text.h"
#include "platform/window_layout.h"
#include "resources/pictures.h"

namespace zarnak {

namespace {

// The window in twips: its Left and Top on the screen and the size of its client area.
constexpr Twips kForm1{1575, 1650, 6975, 4440};

const QColor kWindowBackground(0, 192, 192);
const QColor kClearListBackground(192, 64, 0);
const QColor kHeaderBackground(255, 224, 192);
const QColor kListBackground(255, 255, 224);

// The font of the command buttons: "MS Sans Serif" 8.25 point, regular.
QFont ButtonFont() {
  return SansFont(QStringLiteral("MS Sans Serif"), 8.25, false);
}

QString FromLocal(const std::string& text) {
  return FromSystemText(text);
}

}  // namespace

Form1::Form1(ProgramState& state, Platform& platform, char decimal, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      Command4(this),
      Command3(this),
      Command1(this),
      Command6(this),
      Command2(this),
      Command5(this),
      Command7(this),
      Picture1(this),
      Label1(this),
      Line2(this),
      Line1(this),
      Line3(this),
      List1(this),
      Label2(this),
      Picture2(this),
      Picture3(this),
      state_(state),
      platform_(platform),
      decimal_(decimal),
      model_(rows_, decimal, this) {
  // Loading the window: the catalogue's start place. Nothing else is set up.
  state_.catalogRoot = kDefaultCatalogRoot;

  setWindowTitle(QString::fromLatin1(kForm1Title));
  setWindowIcon(ProgramIcon());
  const QRect window = Pixels(kForm1);
  move(window.topLeft());
  setFixedSize(window.size());
  SetBackground(*this, kWindowBackground);
  setFont(DialogFont());

  // The controls in twips, as the window is drawn up.
  const struct {
    CommandButton& button;
    Twips box;
    const char* caption;
  } buttons[] = {
      {Command4, {0, 0, 1095, 375}, "&Drive"},
      {Command3, {1080, 0, 975, 375}, "&Filters"},
      {Command1, {2040, 0, 1575, 375}, "&Read Catalog"},
      {Command6, {3600, 0, 1335, 375}, "&Create Catalog"},
      {Command2, {4920, 0, 1095, 375}, "C&lear list"},
      {Command5, {6000, 0, 975, 375}, "&Exit"},
      {Command7, {240, 1680, 1215, 375}, "&About..."},
  };
  for (const auto& [button, box, caption] : buttons) {
    button.setGeometry(Pixels(box));
    button.setText(QString::fromLatin1(caption));
    button.setFont(ButtonFont());
  }
  const struct {
    QWidget& control;
    Twips box;
  } boxes[] = {
      {Picture1, {240, 720, 1200, 945}},   {Label1, {1800, 480, 4935, 255}},
      {List1, {1800, 720, 4935, 3390}},    {Label2, {1800, 4080, 4935, 255}},
      {Picture2, {3360, 2160, 2175, 615}}, {Picture3, {3000, 2160, 2895, 615}},
  };
  for (const auto& [control, box] : boxes) control.setGeometry(Pixels(box));
  // The box around the column header: top, left and right; the list's top edge closes it.
  Line2.SetLine({1800, 480}, {6720, 480});
  Line1.SetLine({1800, 720}, {1800, 480});
  Line3.SetLine({6720, 480}, {6720, 720});

  // Flat, as the table gives it, under every style (the styles shade a palette colour).
  Command2.SetFlatColour(kClearListBackground);

  Picture1.setPixmap(LogoPicture());
  Picture1.setFocusPolicy(Qt::StrongFocus);
  connect(&Picture1, &PictureBox::clicked, this, &Form1::Picture1_Click);

  Label1.setText(QString::fromLatin1(kColumnHeader));
  Label1.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetBackground(Label1, kHeaderBackground);

  List1.setModel(&model_);
  List1.setFont(SansFont(QStringLiteral("Arial"), 9.75, false));
  SetBackground(List1, kListBackground);
  AlignColumnHeader();

  Label2.setText(QString::fromStdString(CounterCaption(0)));
  Label2.setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Label2.setFont(SansFont(QStringLiteral("MS Sans Serif"), 9.75, true));
  SetBackground(Label2, kWindowBackground);

  const QFont bannerFont = SansFont(QStringLiteral("MS Sans Serif"), 13.5, true);
  Picture2.setPixmap(Banner(QStringLiteral("Searching..."), kSearchingBannerSize, bannerFont));
  Picture3.setPixmap(
      Banner(QStringLiteral("Creating catalog..."), kCreatingBannerSize, bannerFont));
  for (PictureBox* banner : {&Picture2, &Picture3}) {
    banner->setFocusPolicy(Qt::TabFocus);
    banner->hide();
  }

  connect(&Command1, &QPushButton::clicked, this, &Form1::Command1_Click);
  connect(&Command2, &QPushButton::clicked, this, &Form1::Command2_Click);
  connect(&Command3, &QPushButton::clicked, this, &Form1::Command3_Click);
  connect(&Command4, &QPushButton::clicked, this, &Form1::Command4_Click);
  connect(&Command5, &QPushButton::clicked, this, &Form1::Command5_Click);
  connect(&Command6, &QPushButton::clicked, this, &Form1::Command6_Click);
  connect(&Command7, &QPushButton::clicked, this, &Form1::Command7_Click);

  // The order in which Tab moves the focus.
  QWidget* const focusOrder[] = {&Command7, &Command4, &Command3, &Command1, &Command6, &Command2,
                                 &Command5, &List1,    &Picture1, &Picture2, &Picture3};
  for (std::size_t i = 1; i < std::size(focusOrder); ++i)
    setTabOrder(focusOrder[i - 1], focusOrder[i]);
  Command7.setFocus();
}

Form1::~Form1() = default;

void Form1::Command1_Click() {
  const SearchOutcome outcome = ReadCatalog(state_.queryWindow, state_.catalogRoot, *this);
  if (!outcome.ok())
    platform_.ShowMessage(this, MessageIcon::Stop, FromLocal(outcome.message),
                          QString::fromLatin1(kMainWindowErrorTitle));
}

void Form1::Command2_Click() {
  model_.Clear();
  Label2.setText(QString::fromStdString(CounterCaption(0)));
}

void Form1::Command3_Click() {
  if (filtersDialog == nullptr) filtersDialog = new FiltersDialog(state_.queryWindow, platform_, this);
  filtersDialog->exec();
}

void Form1::Command4_Click() {
  if (driveDialog == nullptr) {
    driveDialog = new DriveDialog(state_.catalogRoot, platform_.Drives(), this);
    if (!startFolder_.isEmpty()) driveDialog->SelectFolder(startFolder_);
  }
  driveDialog->exec();
}

void Form1::Command5_Click() {
  platform_.ShowMessage(this, MessageIcon::Exclamation, QStringLiteral("See you later!!!"),
                        QStringLiteral("Bye..."));
  EndProgram();
}

namespace {

// What the export needs of the main window: its rows, their decimal symbol, the creating
// banner, and the window itself as the parent of the dialog and the boxes.
class Form1ExportScreen : public ExportScreen {
 public:
  explicit Form1ExportScreen(Form1& form) : form_(form) {}
  const RowStore& Rows() const override { return form_.rows(); }
  char Decimal() const override { return form_.decimal(); }
  void ShowCreatingBanner(bool visible) override { form_.ShowCreatingBanner(visible); }
  QWidget* DialogParent() override { return &form_; }

 private:
  Form1& form_;
};

}  // namespace

void Form1::Command6_Click() {
  Form1ExportScreen screen(*this);
  CreateCatalog(screen, platform_, Crear);
}

void Form1::Command7_Click() {
  if (acercaWindow_ == nullptr) acercaWindow_ = new Acerca(this);
  acercaWindow_->show();
  acercaWindow_->raise();
  acercaWindow_->activateWindow();
}

void Form1::Picture1_Click() {
  platform_.ShowMessage(this, MessageIcon::Exclamation,
                        QStringLiteral("The best observatory in the world!!"),
                        QStringLiteral("VIRTA"));
}

void Form1::SetStartFolder(const QString& folder) {
  // As the system writes paths: "C:\\usno" on Windows.
  startFolder_ = QDir::toNativeSeparators(QFileInfo(folder).absoluteFilePath());
  state_.catalogRoot = DriveSpecOf(startFolder_, !platform_.Drives().editable, true);
}

void Form1::AlignColumnHeader() {
  // The character column of the row where each word's column begins: the right ascension's
  // hours, the declination's sign, the first digit of the blue and of the red magnitude.
  constexpr int kNamedColumns[] = {0, 20, 40, 48};
  // A row of the usual widths: a northern star, both magnitudes reliable.
  char sample[kStarRowLength];
  FormatStarRowTo(sample, ZoneRecord{0, 90 * kSpdUnitsPerDegree, 100'100}, decimal_);
  const QString row = QString::fromLatin1(sample, static_cast<qsizetype>(kStarRowLength));
  std::vector<int> starts;
  for (int column : kNamedColumns)
    starts.push_back(List1.x() + List1.columnX(row, column) - Label1.x());
  Label1.SetWordStarts(std::move(starts));
}

void Form1::showEvent(QShowEvent* event) {
  AlignColumnHeader();
  QWidget::showEvent(event);
}

void Form1::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange)
    AlignColumnHeader();
}

void Form1::ShowCreatingBanner(bool visible) {
  ShowBanner(Picture3, visible);
}

void Form1::closeEvent(QCloseEvent* event) {
  event->accept();
  EndProgram();
}

void Form1::ZoneDone(RowStore&& zoneRows) {
  // The views hear of each zone's rows in one insertion.
  rows_.Append(std::move(zoneRows));
  model_.AnnounceAppendedRows();
}

std::size_t Form1::RowCount() const {
  return rows_.size();
}

void Form1::SetCounterCaption(const std::string& caption) {
  Label2.setText(QString::fromStdString(caption));
  // The search holds the event loop until it ends: paint now, so the counter visibly counts.
  List1.repaint();
  Label2.repaint();
}

void Form1::ShowSearchingBanner(bool visible) {
  ShowBanner(Picture2, visible);
}

void Form1::SetBusyPointer(bool busy) {
  platform_.SetBusyPointer(busy);
}

void Form1::Beep() {
  platform_.Beep();
}

void Form1::ShowBanner(PictureBox& banner, bool visible) {
  if (visible) {
    banner.show();
    banner.raise();
    // The whole window, not only the banner: a dialog that has just closed (the save dialog
    // before an export) must not stay on the screen while the work holds the event loop.
    // Painting takes no events, so nothing else runs meanwhile.
    repaint();
  } else if (!banner.isHidden()) {
    const QRect under = banner.geometry();
    banner.hide();
    repaint(under);
  }
}

void Form1::EndProgram() {
  if (ending_) return;
  ending_ = true;
  for (QWidget* window : QApplication::topLevelWidgets())
    if (window != this && window->isVisible()) window->close();
  close();
  QCoreApplication::quit();
  ending_ = false;
}

}  // namespace zarnak
