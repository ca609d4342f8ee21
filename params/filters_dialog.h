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

// The window `filt`. It writes `queryWindow` on "Ok!" and never reads it. It is made once and
// afterwards only hidden and shown, so it keeps every text and check box the user left.
class filt : public FixedDialog {
  Q_OBJECT

 public:
  filt(QueryWindow& queryWindow, Platform& platform, QWidget* parent = nullptr);

  // Headings and unit labels. They come first, so the fields lie in front of them where a
  // label reaches under a field.
  QLabel Label1{this}, Label2{this}, Label3{this}, Label4{this}, Label5{this}, Label6{this},
      Label7{this}, Label8{this}, Label9{this}, Label10{this}, Label11{this}, Label12{this},
      Label13{this}, Label14{this}, Label15{this}, Label16{this}, Label17{this}, Label18{this},
      Label19{this};
  // The fields: corner 1 is Text1-Text6, corner 2 Text7 and Text10-Text14, the magnitudes
  // Text8 (maximum) and Text9 (minimum).
  QLineEdit Text1{this}, Text2{this}, Text3{this}, Text4{this}, Text5{this}, Text6{this},
      Text7{this}, Text8{this}, Text9{this}, Text10{this}, Text11{this}, Text12{this}, Text13{this},
      Text14{this};
  QCheckBox Check1{this};  // "South" for corner 1
  QCheckBox Check2{this};  // "South" for corner 2
  // Enter on a focused button presses it; neither is a default button.
  CommandButton Command1{this};  // "Ok!"
  CommandButton Command2{this};  // "Cancel"
  PictureBox Picture1{this};     // the diagram of the corners, without a border

  // The fourteen fields by control number: fields()[0] is Text1.
  const std::array<QLineEdit*, kFieldCount>& fields() const { return fields_; }

 public slots:
  // Computes and stores the search window, then hides the dialog when it is acceptable or
  // shows "The input values are unacceptables." and stays open.
  void Command1_Click();
  // Hides the dialog; the search window and the texts stay as they are.
  void Command2_Click();

 private:
  // Puts the field back to its put-back text when its value has left the field's range.
  void CheckField(std::size_t index);

  QueryWindow& queryWindow_;
  Platform& platform_;
  std::array<QLineEdit*, kFieldCount> fields_;
};

}  // namespace zarnak
