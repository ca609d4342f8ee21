// The real message box behind the platform seam: the program's dialog font, whatever face the
// system gives its own messages.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>

#include "platform/qt_platform.h"

namespace zarnak {
namespace {

struct SeenBox {
  QString family;       // the family the box's text asks for
  QString drawnFamily;  // the face it is drawn in
  bool drawnBold = false;
};

SeenBox ShowAndClose(MessageIcon icon) {
  SeenBox seen;
  QTimer::singleShot(0, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) return;
    const auto* text = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    if (text != nullptr) {
      seen.family = text->font().family();
      seen.drawnFamily = QFontInfo(text->font()).family();
      seen.drawnBold = QFontInfo(text->font()).bold();
    }
    box->accept();
  });
  QtPlatform platform;
  platform.ShowMessage(nullptr, icon, QStringLiteral("The zone file zone0075.cat is missing."),
                       QStringLiteral("Error"));
  return seen;
}

TEST(MessageBox, TextInTheDialogFont) {
  for (MessageIcon icon : {MessageIcon::Stop, MessageIcon::Exclamation}) {
    SCOPED_TRACE(static_cast<int>(icon));
    const SeenBox seen = ShowAndClose(icon);
    EXPECT_EQ(seen.family.toStdString(), "MS Sans Serif");
    EXPECT_TRUE(seen.drawnBold);
    // A sans face of the fallbacks, never a serif one.
    const bool serif = seen.drawnFamily.contains(QStringLiteral("Serif")) &&
                       !seen.drawnFamily.contains(QStringLiteral("Sans"));
    EXPECT_FALSE(serif) << seen.drawnFamily.toStdString();
  }
}

}  // namespace
}  // namespace zarnak
