#include "params/drive_dialog.h"

#include <QAbstractItemView>
#include <QFile>
#include <QFileInfo>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "platform/system_text.h"

namespace zarnak {

namespace {

// The window in twips: its Left and Top on the screen and the size of its client area.
constexpr Twips kWindow{3210, 3045, 3795, 1425};

const QColor kBackground(255, 255, 224);  // light yellow
const QColor kPromptText(0, 0, 192);      // blue
const QColor kListBackground(0, 255, 255);
const QColor kListText(0, 0, 192);

// Marks an entry that is a folder given whole, not a drive with a label after it.
constexpr int kWholeFolderRole = Qt::UserRole + 1;

}  // namespace

std::string DriveSpecOf(const QString& text, bool windowsStyle, bool typed) {
  if (windowsStyle && !typed) return text.left(2).toStdString();

  QString path = text.trimmed();
  if (!typed) {
    const qsizetype labelStart = path.indexOf(QStringLiteral("  "));
    if (labelStart >= 0) path.truncate(labelStart);
  }
  const auto separator = [windowsStyle](QChar c) {
    return c == QLatin1Char('/') || (windowsStyle && c == QLatin1Char('\\'));
  };
  while (path.size() > 1 && separator(path.back())) path.chop(1);
  return ToSystemText(path);
}

DriveDialog::DriveDialog(std::string& catalogRoot, const DriveList& drives, QWidget* parent)
    : FixedDialog(parent),
      okButton(this),
      driveList(this),
      prompt(this),
      catalogRoot_(catalogRoot),
      windowsStyle_(!drives.editable) {
  // A fixed frame with a caption and a close box; the icon comes from the main window.
  setObjectName(QStringLiteral("Torvex2"));
  SetFrame(QStringLiteral("Drive"), kWindow, kBackground);

  // The controls in twips from the client area's top-left.
  PlaceControls({
      {prompt, "Label1", {120, 120, 3495, 495}},
      {driveList, "Drive1", {240, 840, 1815, 315}},
      {okButton, "okdrive", {2640, 840, 975, 375}},
  });

  prompt.setText(QStringLiteral("In which drive is located the USNO-SA1.0 catalog?"));
  prompt.setFont(SansFont(QStringLiteral("Arial"), 9.75, false, false, true));
  prompt.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  prompt.setWordWrap(true);
  SetTextColour(prompt, kPromptText);

  driveList.setFont(DialogFont());
  QPalette list = driveList.palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
    list.setColor(role, kListBackground);
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    list.setColor(role, kListText);
  driveList.setPalette(list);
  driveList.SetFlatColour(kListBackground);
  driveList.setEditable(drives.editable);
  if (drives.editable) {
    // What is typed stays as typed: no completion and no new entries on Enter.
    driveList.setCompleter(nullptr);
    driveList.setInsertPolicy(QComboBox::NoInsert);
  }
  driveList.addItems(drives.entries);
  if (drives.initial >= 0 && drives.initial < driveList.count())
    driveList.setCurrentIndex(drives.initial);
  connect(&driveList, &QComboBox::currentTextChanged, &driveList, &QWidget::setToolTip);
  driveList.setToolTip(driveList.currentText());
  FitDropDown();

  SelectPlace(catalogRoot_);

  okButton.setText(QStringLiteral("Ok!"));
  okButton.setFont(DialogFont());
  // Neither a default nor a cancel button: Escape does nothing here, and Enter presses the
  // button only when it has the focus.
  connect(&okButton, &QPushButton::clicked, this, &DriveDialog::OkClicked);

  setTabOrder(&okButton, &driveList);
  okButton.setFocus();
}

void DriveDialog::SelectPlace(const std::string& root) {
  const Qt::CaseSensitivity names = windowsStyle_ ? Qt::CaseInsensitive : Qt::CaseSensitive;
  const QString place = FromSystemText(root);
  for (int i = 0; i < driveList.count(); ++i) {
    if (FromSystemText(SpecOfEntry(i)).compare(place, names) == 0) {
      driveList.setCurrentIndex(i);
      return;
    }
  }
  // A drive alone is one of the system's or none; a folder is listed as itself.
  const bool bareDrive = windowsStyle_ && place.size() == 2 && place[1] == QLatin1Char(':');
  if (place.isEmpty() || bareDrive || !QFileInfo(place).isDir()) return;
  driveList.addItem(place);
  const int added = driveList.count() - 1;
  driveList.setItemData(added, true, kWholeFolderRole);
  driveList.setCurrentIndex(added);
  FitDropDown();
}

std::string DriveDialog::SpecOfEntry(int index) const {
  return DriveSpecOf(driveList.itemText(index), windowsStyle_,
                     driveList.itemData(index, kWholeFolderRole).toBool());
}

void DriveDialog::FitDropDown() {
  const QFontMetrics metrics(driveList.font());
  int widest = 0;
  for (int i = 0; i < driveList.count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(driveList.itemText(i)));
  // The entry's text, its margins in the list, and room for a scroll bar.
  const int margins = 4 * driveList.view()->frameWidth() + 16 +
                      driveList.view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  driveList.view()->setMinimumWidth(std::max(driveList.width(), widest + margins));
}

void DriveDialog::OkClicked() {
  const QString text = driveList.currentText();
  const int index = driveList.currentIndex();
  const bool typed = driveList.isEditable() && (index < 0 || text != driveList.itemText(index));
  catalogRoot_ = typed ? DriveSpecOf(text, windowsStyle_, true) : SpecOfEntry(index);
  hide();
}

}  // namespace zarnak
