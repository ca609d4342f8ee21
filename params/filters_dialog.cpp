#include "params/filters_dialog.h"

#include <QPalette>
#include <QPixmap>
#include <initializer_list>

#include "params/field_controls.h"
#include "params/filters_diagram.h"
#include "platform/window_layout.h"

namespace zarnak {

namespace {

// The window on the screen and its client area, in twips.
constexpr Twips kWindow{2205, 2025, 5775, 3345};

const QColor kBackground(255, 255, 224);  // light yellow, also behind every label and check box
const QColor kFieldText(0, 0, 192);       // blue

// How a control looks: the headings, the unit labels, the fields, the two check boxes and the
// two buttons each share one font and colouring.
enum class Look { Heading, Unit, Field, Choice, Button, Picture };

// A row of the layout table. It owns nothing: the widget is a member of the dialog and the name a
// string literal. The look must match the widget's real type, because ApplyLook casts by it
// without a check.
struct Placed {
  QWidget* widget;
  const char* name;
  Look look;
  QString text;
  Twips box;
};

// The size is passed along because a string_view need not end in a null character.
QString FromView(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}
// The text a field starts with.
QString Default(FilterField field) {
  return FromView(RuleOf(field).defaultText);
}

// Finds the setter by the widget's real class; check boxes and push buttons are both reached as
// QAbstractButton. A widget of some other class is left without a text.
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
      // Wrapping lets a long heading use a second line: "Maximum Magnitude:" has a box of 975 x
      // 495 twips, 65 x 33 pixels.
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
      // A label takes no focus by default, and the picture is the last stop of the tab order set
      // in the constructor.
      picture->setFocusPolicy(Qt::StrongFocus);
      break;
    }
  }
}

}  // namespace

FiltersDialog::FiltersDialog(QueryWindow& queryWindow, Platform& platform, QWidget* parent)
    : FixedDialog(parent),
      queryWindow_(queryWindow),
      platform_(platform),
      fields_{&ra1Hours,       &ra1Minutes,  &ra1Seconds,       &dec1Degrees,      &dec1Arcminutes,
              &dec1Arcseconds, &ra2Hours,    &maximumMagnitude, &minimumMagnitude, &ra2Minutes,
              &ra2Seconds,     &dec2Degrees, &dec2Arcminutes,   &dec2Arcseconds} {
  setObjectName(QStringLiteral("filt"));
  SetFrame(QStringLiteral("Filters"), kWindow, kBackground);

  // The controls, top to bottom and left to right, in twips from the client area's top-left.
  const QString quote = QStringLiteral("\"");
  using enum FilterField;
  // A field: its line edit, the name the table gives it, and the text its rule starts it with.
  const auto field = [this](FilterField which, Twips box) {
    return Placed{fields_[IndexOf(which)], ControlOf(which), Look::Field, Default(which), box};
  };
  const std::initializer_list<Placed> layout = {
      {&rectangleLabel,
       "Label1",
       Look::Heading,
       QStringLiteral("Coordinates of the rectangle:"),
       {360, 120, 2535, 255}},
      {&diagram, "Picture1", Look::Picture, QString(), {4080, 120, 1575, 1150}},
      field(Ra1Hours, {960, 480, 495, 375}),
      {&ra1HoursUnit, "Label4", Look::Unit, QStringLiteral("h"), {1440, 480, 255, 255}},
      field(Ra1Minutes, {1680, 480, 495, 375}),
      {&ra1MinutesUnit, "Label5", Look::Unit, QStringLiteral("m"), {2160, 480, 255, 255}},
      field(Ra1Seconds, {2400, 480, 735, 375}),
      {&ra1SecondsUnit, "Label8", Look::Unit, QStringLiteral("s"), {3120, 480, 135, 255}},
      {&ra1Label, "Label2", Look::Heading, QStringLiteral("R.A.(1):"), {120, 600, 735, 255}},
      field(Dec1Degrees, {960, 960, 495, 375}),
      {&dec1DegreesUnit, "Label6", Look::Unit, QStringLiteral("g"), {1440, 960, 255, 255}},
      field(Dec1Arcminutes, {1680, 960, 495, 375}),
      {&dec1ArcminutesUnit, "Label7", Look::Unit, QStringLiteral("'"), {2280, 960, 255, 255}},
      field(Dec1Arcseconds, {2400, 960, 735, 375}),
      {&dec1ArcsecondsUnit, "Label9", Look::Unit, quote, {3240, 960, 135, 255}},
      {&south1, "Check1", Look::Choice, QStringLiteral("South"), {3360, 960, 735, 375}},
      {&dec1Label, "Label3", Look::Heading, QStringLiteral("DEC.(1):"), {120, 1080, 735, 255}},
      field(Ra2Hours, {960, 1560, 495, 405}),
      {&ra2HoursUnit, "Label14", Look::Unit, QStringLiteral("h"), {1440, 1560, 255, 255}},
      field(Ra2Minutes, {1680, 1560, 495, 405}),
      {&ra2MinutesUnit, "Label15", Look::Unit, QStringLiteral("m"), {2160, 1560, 255, 255}},
      field(Ra2Seconds, {2400, 1560, 735, 405}),
      {&ra2SecondsUnit, "Label16", Look::Unit, QStringLiteral("s"), {3120, 1560, 255, 255}},
      {&okButton, "Command1", Look::Button, QStringLiteral("Ok!"), {4800, 1560, 735, 375}},
      {&ra2Label, "Label10", Look::Heading, QStringLiteral("R.A.(2):"), {120, 1680, 735, 255}},
      field(Dec2Degrees, {960, 2040, 495, 405}),
      {&dec2DegreesUnit, "Label17", Look::Unit, QStringLiteral("g"), {1440, 2040, 135, 255}},
      field(Dec2Arcminutes, {1680, 2040, 495, 405}),
      {&dec2ArcminutesUnit, "Label18", Look::Unit, QStringLiteral("'"), {2280, 2040, 135, 255}},
      field(Dec2Arcseconds, {2400, 2040, 735, 405}),
      {&dec2ArcsecondsUnit, "Label19", Look::Unit, quote, {3240, 2040, 135, 255}},
      {&south2, "Check2", Look::Choice, QStringLiteral("South"), {3360, 2040, 735, 375}},
      {&cancelButton, "Command2", Look::Button, QStringLiteral("Cancel"), {4680, 2040, 855, 375}},
      {&dec2Label, "Label11", Look::Heading, QStringLiteral("DEC.(2):"), {120, 2160, 735, 255}},
      {&maximumMagnitudeLabel,
       "Label12",
       Look::Heading,
       QStringLiteral("Maximum Magnitude:"),
       {120, 2760, 975, 495}},
      field(MaximumMagnitude, {1200, 2760, 855, 375}),
      {&minimumMagnitudeLabel,
       "Label13",
       Look::Heading,
       QStringLiteral("Minimum Magnitude:"),
       {2640, 2760, 975, 495}},
      field(MinimumMagnitude, {3840, 2760, 855, 405}),
  };
  for (const Placed& control : layout) {
    PlaceControl(*control.widget, control.name, control.box);
    ApplyLook(control.widget, control.look);
    SetText(control.widget, control.text);
  }

  // Each field checks its own text on every change, the program's own put-back included.
  for (std::size_t i = 0; i < kFieldCount; ++i)
    connect(fields_[i], &QLineEdit::textChanged, this, [this, i] { CheckField(i); });
  connect(&okButton, &QPushButton::clicked, this, &FiltersDialog::OkClicked);
  connect(&cancelButton, &QPushButton::clicked, this, &FiltersDialog::CancelClicked);

  const std::initializer_list<QWidget*> focusOrder = {
      &ra1Hours,         &ra1Minutes,     &ra1Seconds,     &dec1Degrees, &dec1Arcminutes,
      &dec1Arcseconds,   &south1,         &ra2Hours,       &ra2Minutes,  &ra2Seconds,
      &dec2Degrees,      &dec2Arcminutes, &dec2Arcseconds, &south2,      &maximumMagnitude,
      &minimumMagnitude, &okButton,       &cancelButton,   &diagram};
  for (auto it = focusOrder.begin(); it + 1 != focusOrder.end(); ++it) setTabOrder(*it, *(it + 1));
  ra1Hours.setFocus();
}

// Setting the put-back text fires textChanged and so calls this method again, nested; it ends
// there because a put-back text lies within its own range. In Text10 "7" stays, but "75" is above
// 59 and becomes "0", not the starting "2". An empty field or a lone "-" reads as 0, which all
// fourteen ranges include, so a field can be cleared and typed afresh.
void FiltersDialog::CheckField(std::size_t index) {
  const FieldRule& rule = kFieldRules[index];
  QLineEdit* field = fields_[index];
  if (IsOutOfRange(rule, field->text().toStdString())) field->setText(FromView(rule.putBackText));
}

// With the starting texts and no box ticked, corner 1 is (0, 0), corner 2 is 2 / 60 = 0.033 hours
// and 10 / 60 = 0.167 degrees, and the magnitude band runs from -2 to 25.
void FiltersDialog::OkClicked() {
  FieldTexts texts;
  for (std::size_t i = 0; i < kFieldCount; ++i) texts[i] = fields_[i]->text().toStdString();
  // Stored before the test: a rejected window stays in force until the next "Ok!".
  queryWindow_ = ComputeQueryWindow(texts, south1.isChecked(), south2.isChecked());
  // The field ranges alone do not settle this: 24 hours and 30 minutes each pass CheckField, yet
  // add up to 24.5 hours. Likewise, ticking only the second "South" on the starting texts moves
  // corner 2 to -0.167 degrees, which is before corner 1.
  if (IsAcceptable(queryWindow_)) {
    hide();
    return;
  }
  platform_.ShowMessage(this, MessageIcon::Stop,
                        QStringLiteral("The input values are unacceptables."),
                        QStringLiteral("Error!"));
}

// Edits stay in the fields, so they show again next time and count at the next "Ok!".
void FiltersDialog::CancelClicked() {
  hide();
}

}  // namespace zarnak
