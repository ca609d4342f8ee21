#include "params/drive_dialog.h"

#include <QAbstractItemView>
#include <QFile>
#include <QPalette>
#include <QStyle>
#include <algorithm>

#include "platform/system_text.h"

namespace zarnak {

namespace {

// The window as it is laid out, in twips: the window's Left and Top on the screen and the size
// of its client area, then each control from the client area's top-left.
constexpr Twips kTorvex2{3210, 3045, 3795, 1425};
constexpr Twips kLabel1{120, 120, 3495, 495};
constexpr Twips kDrive1{240, 840, 1815, 315};
constexpr Twips kOkdrive{2640, 840, 975, 375};

const QColor kBackground(255, 255, 224);  // light yellow
const QColor kPromptText(0, 0, 192);      // blue
const QColor kListBackground(0, 255, 255);
const QColor kListText(0, 0, 192);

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

Torvex2::Torvex2(std::string& catalogRoot, const DriveList& drives, QWidget* parent)
    : FixedDialog(parent),
      okdrive(this),
      Drive1(this),
      Label1(this),
      catalogRoot_(catalogRoot),
      windowsStyle_(!drives.editable) {
  // A fixed frame with a caption and a close box; the icon comes from the main window.
  SetFrame(QStringLiteral("Drive"), kTorvex2, kBackground);

  Label1.setGeometry(Pixels(kLabel1));
  Label1.setText(QStringLiteral("In which drive is located the USNO-SA1.0 catalog?"));
  Label1.setFont(SansFont(QStringLiteral("Arial"), 9.75, false, false, true));
  Label1.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  Label1.setWordWrap(true);
  SetTextColour(Label1, kPromptText);

  Drive1.setGeometry(Pixels(kDrive1));
  Drive1.setFont(DialogFont());
  QPalette list = Drive1.palette();
  for (QPalette::ColorRole role : {QPalette::Base, QPalette::Button, QPalette::Window})
    list.setColor(role, kListBackground);
  for (QPalette::ColorRole role : {QPalette::Text, QPalette::ButtonText, QPalette::WindowText})
    list.setColor(role, kListText);
  Drive1.setPalette(list);
  Drive1.SetFlatColour(kListBackground);
  Drive1.setEditable(drives.editable);
  if (drives.editable) {
    // What is typed stays as typed: no completion and no new entries on Enter.
    Drive1.setCompleter(nullptr);
    Drive1.setInsertPolicy(QComboBox::NoInsert);
  }
  Drive1.addItems(drives.entries);
  if (drives.initial >= 0 && drives.initial < Drive1.count())
    Drive1.setCurrentIndex(drives.initial);
  connect(&Drive1, &QComboBox::currentTextChanged, &Drive1, &QWidget::setToolTip);
  Drive1.setToolTip(Drive1.currentText());
  FitDropDown();

  okdrive.setGeometry(Pixels(kOkdrive));
  okdrive.setText(QStringLiteral("Ok!"));
  okdrive.setFont(DialogFont());
  // Neither a default nor a cancel button: Escape does nothing here, and Enter presses the
  // button only when it has the focus.
  connect(&okdrive, &QPushButton::clicked, this, &Torvex2::okdrive_Click);

  setTabOrder(&okdrive, &Drive1);
  okdrive.setFocus();
}

void Torvex2::SelectFolder(const QString& folder) {
  int index = Drive1.findText(folder);
  if (index < 0 && Drive1.isEditable()) {
    Drive1.addItem(folder);
    index = Drive1.count() - 1;
    FitDropDown();
  }
  if (index >= 0) Drive1.setCurrentIndex(index);
}

void Torvex2::FitDropDown() {
  const QFontMetrics metrics(Drive1.font());
  int widest = 0;
  for (int i = 0; i < Drive1.count(); ++i)
    widest = std::max(widest, metrics.horizontalAdvance(Drive1.itemText(i)));
  // The entry's text, its margins in the list, and room for a scroll bar.
  const int margins = 4 * Drive1.view()->frameWidth() + 16 +
                      Drive1.view()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  Drive1.view()->setMinimumWidth(std::max(Drive1.width(), widest + margins));
}

void Torvex2::okdrive_Click() {
  const QString text = Drive1.currentText();
  const int index = Drive1.currentIndex();
  const bool typed = Drive1.isEditable() && (index < 0 || text != Drive1.itemText(index));
  catalogRoot_ = DriveSpecOf(text, windowsStyle_, typed);
  hide();
}

}  // namespace zarnak
