// The boxed column header above the result list. Its text is one line of words separated by
// runs of blanks; the rows below are drawn in a proportional face, so no spacing of blanks in
// the header's own face puts a word over the column it names. Each word is drawn instead from
// the x of its column, which the window measures on a row of the list.
#pragma once

#include <QLabel>
#include <QStringList>
#include <vector>

namespace zarnak {

class ColumnHeader : public QLabel {
  Q_OBJECT

 public:
  explicit ColumnHeader(QWidget* parent = nullptr);

  // The words of a header text: the runs of it between two or more blanks ("R.A. (2000.0)").
  static QStringList Words(const QString& text);

  // Where each word begins, in the label's own coordinates, in the order of the words. Words
  // without a place follow the one before, one blank apart.
  void SetWordStarts(std::vector<int> starts);
  const std::vector<int>& wordStarts() const { return starts_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::vector<int> starts_;
};

}  // namespace zarnak
