// The filters dialog: the two corners of the sky rectangle and the magnitude band. Every field
// checks itself as its text changes; "Ok!" turns the fields into the search window, stores it,
// and hides the dialog or says that the values are unacceptable.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <array>

#include "catalog/query_window.h"
#include "platform/controls.h"
#include "platform/fixed_dialog.h"
#include "platform/platform.h"

namespace zarnak {

// The filters dialog; it and its controls carry the names of its table as object names. It writes
// `queryWindow` on "Ok!" and never reads it. It is made once and afterwards only hidden and shown,
// so it keeps every text and check box the user left.
class FiltersDialog : public FixedDialog {
  Q_OBJECT

 public:
  FiltersDialog(QueryWindow& queryWindow, Platform& platform, QWidget* parent = nullptr);

  // Headings and unit labels. They come first, so the fields lie in front of them where a
  // label reaches under a field.
  QLabel rectangleLabel{this};         // "Coordinates of the rectangle:"
  QLabel ra1Label{this};               // "R.A.(1):"
  QLabel dec1Label{this};              // "DEC.(1):"
  QLabel ra1HoursUnit{this};           // "h"
  QLabel ra1MinutesUnit{this};         // "m"
  QLabel dec1DegreesUnit{this};        // "g"
  QLabel dec1ArcminutesUnit{this};     // "'"
  QLabel ra1SecondsUnit{this};         // "s"
  QLabel dec1ArcsecondsUnit{this};     // '"'
  QLabel ra2Label{this};               // "R.A.(2):"
  QLabel dec2Label{this};              // "DEC.(2):"
  QLabel maximumMagnitudeLabel{this};  // "Maximum Magnitude:"
  QLabel minimumMagnitudeLabel{this};  // "Minimum Magnitude:"
  QLabel ra2HoursUnit{this};
  QLabel ra2MinutesUnit{this};
  QLabel ra2SecondsUnit{this};
  QLabel dec2DegreesUnit{this};
  QLabel dec2ArcminutesUnit{this};
  QLabel dec2ArcsecondsUnit{this};
  // The fields, in the order of FilterField: the two corners and the magnitude band.
  QLineEdit ra1Hours{this}, ra1Minutes{this}, ra1Seconds{this};
  QLineEdit dec1Degrees{this}, dec1Arcminutes{this}, dec1Arcseconds{this};
  QLineEdit ra2Hours{this};
  QLineEdit maximumMagnitude{this};  // the faint end of the band
  QLineEdit minimumMagnitude{this};  // the bright end
  QLineEdit ra2Minutes{this}, ra2Seconds{this};
  QLineEdit dec2Degrees{this}, dec2Arcminutes{this}, dec2Arcseconds{this};
  QCheckBox south1{this};  // "South" for corner 1
  QCheckBox south2{this};  // "South" for corner 2
  // Enter on a focused button presses it; neither is a default button.
  CommandButton okButton{this};      // "Ok!"
  CommandButton cancelButton{this};  // "Cancel"
  PictureBox diagram{this};          // the diagram of the corners, without a border

  // The fourteen fields in the order of FilterField: fields()[IndexOf(field)].
  const std::array<QLineEdit*, kFieldCount>& fields() const { return fields_; }
  QLineEdit& field(FilterField which) const { return *fields_[IndexOf(which)]; }

 public slots:
  // Computes and stores the search window, then hides the dialog when it is acceptable or
  // shows "The input values are unacceptables." and stays open.
  void OkClicked();
  // Hides the dialog; the search window and the texts stay as they are.
  void CancelClicked();

 private:
  // Puts the field back to its put-back text when its value has left the field's range.
  void CheckField(std::size_t index);

  QueryWindow& queryWindow_;
  Platform& platform_;
  std::array<QLineEdit*, kFieldCount> fields_;
};

}  // namespace zarnak
