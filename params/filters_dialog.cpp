#include "params/filters_dialog.h"

#include <QPalette>
#include <QPixmap>
#include <initializer_list>

#include "params/filters_diagram.h"
#include "platform/window_layout.h"

namespace zarnak {

namespace {

// The window on the screen and its client area, in twips.
constexpr Twips kFilt{2205, 2025, 5775, 3345};

const QColor kBackground(255, 255, 224);  // light yellow, also behind every label and check box
const QColor kFieldText(0, 0, 192);       // blue

// How a control looks: the headings, the unit labels, the fields, the two check boxes and the
// two buttons each share one font and colouring.
enum class Look { Heading, Unit, Field, Choice, Button, Picture };

struct Placed {
  QWidget* widget;
  const char* name;
  Look look;
  QString text;
  Twips box;
};

QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// The text a field starts with, by control number.
QString Default(int control) {
  return FromView(kFieldRules[control - 1].defaultText);
}

void SetText(QWidget* widget, const QString& text) {
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* field = qobject_cast<QLineEdit*>(widget)) {
    field->setText(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  }
}

void ApplyLook(QWidget* widget, Look look) {
  const QString family = QStringLiteral("MS Sans Serif");
  switch (look) {
    case Look::Heading:
    case Look::Unit: {
      auto* label = static_cast<QLabel*>(widget);
      label->setFont(look == Look::Heading ? SansFont(family, 8.25, true, true)
                                           : SansFont(family, 9.75, false));
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      label->setWordWrap(true);
      break;
    }
    case Look::Field: {
      widget->setFont(SansFont(family, 9.75, false));
      SetTextColour(*widget, kFieldText);
      break;
    }
    case Look::Choice:
      widget->setFont(DialogFont());
      // "South" beside its box fits the 735 twips only with a narrow gap, as on Windows.
      widget->setStyleSheet(QStringLiteral("QCheckBox { spacing: 2px; }"));
      break;
    case Look::Button: {
      // Neither a default nor a cancel button: Enter in a field runs neither.
      widget->setFont(DialogFont());
      break;
    }
    case Look::Picture: {
      auto* picture = static_cast<PictureBox*>(widget);
      // Unscaled, from the box's top-left corner; the box shows what fits.
      picture->setFrameStyle(QFrame::NoFrame);
      picture->setPixmap(QPixmap::fromImage(FiltersDiagram()));
      picture->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      picture->setFocusPolicy(Qt::StrongFocus);
      break;
    }
  }
}

}  // namespace

filt::filt(QueryWindow& queryWindow, Platform& platform, QWidget* parent)
    : FixedDialog(parent),
      queryWindow_(queryWindow),
      platform_(platform),
      fields_{&Text1, &Text2, &Text3,  &Text4,  &Text5,  &Text6,  &Text7,
              &Text8, &Text9, &Text10, &Text11, &Text12, &Text13, &Text14} {
  SetFrame(QStringLiteral("Filters"), kFilt, kBackground);

  // The controls, top to bottom and left to right, in twips from the client area's top-left.
  const QString quote = QStringLiteral("\"");
  const std::initializer_list<Placed> layout = {
      {&Label1,
       "Label1",
       Look::Heading,
       QStringLiteral("Coordinates of the rectangle:"),
       {360, 120, 2535, 255}},
      {&Picture1, "Picture1", Look::Picture, QString(), {4080, 120, 1575, 1150}},
      {&Text1, "Text1", Look::Field, Default(1), {960, 480, 495, 375}},
      {&Label4, "Label4", Look::Unit, QStringLiteral("h"), {1440, 480, 255, 255}},
      {&Text2, "Text2", Look::Field, Default(2), {1680, 480, 495, 375}},
      {&Label5, "Label5", Look::Unit, QStringLiteral("m"), {2160, 480, 255, 255}},
      {&Text3, "Text3", Look::Field, Default(3), {2400, 480, 735, 375}},
      {&Label8, "Label8", Look::Unit, QStringLiteral("s"), {3120, 480, 135, 255}},
      {&Label2, "Label2", Look::Heading, QStringLiteral("R.A.(1):"), {120, 600, 735, 255}},
      {&Text4, "Text4", Look::Field, Default(4), {960, 960, 495, 375}},
      {&Label6, "Label6", Look::Unit, QStringLiteral("g"), {1440, 960, 255, 255}},
      {&Text5, "Text5", Look::Field, Default(5), {1680, 960, 495, 375}},
      {&Label7, "Label7", Look::Unit, QStringLiteral("'"), {2280, 960, 255, 255}},
      {&Text6, "Text6", Look::Field, Default(6), {2400, 960, 735, 375}},
      {&Label9, "Label9", Look::Unit, quote, {3240, 960, 135, 255}},
      {&Check1, "Check1", Look::Choice, QStringLiteral("South"), {3360, 960, 735, 375}},
      {&Label3, "Label3", Look::Heading, QStringLiteral("DEC.(1):"), {120, 1080, 735, 255}},
      {&Text7, "Text7", Look::Field, Default(7), {960, 1560, 495, 405}},
      {&Label14, "Label14", Look::Unit, QStringLiteral("h"), {1440, 1560, 255, 255}},
      {&Text10, "Text10", Look::Field, Default(10), {1680, 1560, 495, 405}},
      {&Label15, "Label15", Look::Unit, QStringLiteral("m"), {2160, 1560, 255, 255}},
      {&Text11, "Text11", Look::Field, Default(11), {2400, 1560, 735, 405}},
      {&Label16, "Label16", Look::Unit, QStringLiteral("s"), {3120, 1560, 255, 255}},
      {&Command1, "Command1", Look::Button, QStringLiteral("Ok!"), {4800, 1560, 735, 375}},
      {&Label10, "Label10", Look::Heading, QStringLiteral("R.A.(2):"), {120, 1680, 735, 255}},
      {&Text12, "Text12", Look::Field, Default(12), {960, 2040, 495, 405}},
      {&Label17, "Label17", Look::Unit, QStringLiteral("g"), {1440, 2040, 135, 255}},
      {&Text13, "Text13", Look::Field, Default(13), {1680, 2040, 495, 405}},
      {&Label18, "Label18", Look::Unit, QStringLiteral("'"), {2280, 2040, 135, 255}},
      {&Text14, "Text14", Look::Field, Default(14), {2400, 2040, 735, 405}},
      {&Label19, "Label19", Look::Unit, quote, {3240, 2040, 135, 255}},
      {&Check2, "Check2", Look::Choice, QStringLiteral("South"), {3360, 2040, 735, 375}},
      {&Command2, "Command2", Look::Button, QStringLiteral("Cancel"), {4680, 2040, 855, 375}},
      {&Label11, "Label11", Look::Heading, QStringLiteral("DEC.(2):"), {120, 2160, 735, 255}},
      {&Label12,
       "Label12",
       Look::Heading,
       QStringLiteral("Maximum Magnitude:"),
       {120, 2760, 975, 495}},
      {&Text8, "Text8", Look::Field, Default(8), {1200, 2760, 855, 375}},
      {&Label13,
       "Label13",
       Look::Heading,
       QStringLiteral("Minimum Magnitude:"),
       {2640, 2760, 975, 495}},
      {&Text9, "Text9", Look::Field, Default(9), {3840, 2760, 855, 405}},
  };
  for (const Placed& control : layout) {
    control.widget->setObjectName(QString::fromLatin1(control.name));
    control.widget->setGeometry(Pixels(control.box));
    ApplyLook(control.widget, control.look);
    SetText(control.widget, control.text);
  }

  // Each field checks its own text on every change, the program's own put-back included.
  for (std::size_t i = 0; i < kFieldCount; ++i)
    connect(fields_[i], &QLineEdit::textChanged, this, [this, i] { CheckField(i); });
  connect(&Command1, &QPushButton::clicked, this, &filt::Command1_Click);
  connect(&Command2, &QPushButton::clicked, this, &filt::Command2_Click);

  const std::initializer_list<QWidget*> focusOrder = {
      &Text1,  &Text2,  &Text3,  &Text4,  &Text5, &Text6, &Check1,   &Text7,    &Text10,  &Text11,
      &Text12, &Text13, &Text14, &Check2, &Text8, &Text9, &Command1, &Command2, &Picture1};
  for (auto it = focusOrder.begin(); it + 1 != focusOrder.end(); ++it) setTabOrder(*it, *(it + 1));
  Text1.setFocus();
}

void filt::CheckField(std::size_t index) {
  const FieldRule& rule = kFieldRules[index];
  QLineEdit* field = fields_[index];
  if (IsOutOfRange(rule, field->text().toStdString())) field->setText(FromView(rule.putBackText));
}

void filt::Command1_Click() {
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) texts[i] = fields_[i]->text().toStdString();
  // Stored before the test: a rejected window stays in force until the next "Ok!".
  queryWindow_ = ComputeQueryWindow(texts, Check1.isChecked(), Check2.isChecked());
  if (IsAcceptable(queryWindow_)) {
    hide();
    return;
  }
  platform_.ShowMessage(this, MessageIcon::Stop,
                        QStringLiteral("The input values are unacceptables."),
                        QStringLiteral("Error!"));
}

void filt::Command2_Click() {
  hide();
}

}  // namespace zarnak
