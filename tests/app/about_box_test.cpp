/*
 * Tests the about box through a real main window: AboutClicked opens it, simulated input or
 * close() hides it, and a second AboutClicked must show the same object again with its place and
 * texts. The other test runs a search while the box is open. Each case builds its own window, so
 * none depends on what an earlier one left.
 */
#include "app/about_box.h"

#include <gtest/gtest.h>

#include <QTest>

#include "tests/app/app_fixture.h"

namespace zarnak {
namespace {

using testing::FixtureWindow;
using testing::ProgramWindow;

// The texts come in the order findChildren gives, so two lists of the same box can be compared
// whole.
std::vector<QString> Texts(const AboutBox& a) {
  std::vector<QString> texts;
  for (const QLabel* label : a.findChildren<QLabel*>()) texts.push_back(label->text());
  return texts;
}

TEST(AboutBox, OkOrClosingHidesTheBoxWhichComesBackAsTheUserLeftIt) {
  enum class Way { Click, Enter, Space, Frame };
  for (Way way : {Way::Click, Way::Enter, Way::Space, Way::Frame}) {
    // A failure then shows the number of the way that was tried, from 0 for Click to 3 for Frame.
    SCOPED_TRACE(static_cast<int>(way));
    ProgramWindow w;
    w.ShowActive();
    w.form.AboutClicked();
    AboutBox* a = w.form.aboutBox();
    ASSERT_TRUE(QTest::qWaitForWindowActive(a));
    const std::vector<QString> texts = Texts(*a);
    // A place set by the test, so that the check after reopening can tell a kept position from a
    // newly chosen one.
    a->move(200, 150);

    switch (way) {
      case Way::Click:
        QTest::mouseClick(&a->okButton, Qt::LeftButton);
        break;
      case Way::Enter:
        QTest::keyClick(&a->okButton, Qt::Key_Return);
        break;
      case Way::Space:
        QTest::keyClick(&a->okButton, Qt::Key_Space);
        break;
      case Way::Frame:
        EXPECT_TRUE(a->close());
        break;
    }
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(w.form.isVisible());  // the main window is not affected

    w.form.AboutClicked();
    // The same pointer is expected because closing only hides the box; a box made anew would lose
    // its place.
    EXPECT_EQ(w.form.aboutBox(), a);
    EXPECT_TRUE(a->isVisible());
    EXPECT_EQ(a->pos(), QPoint(200, 150));
    EXPECT_EQ(Texts(*a), texts);
    EXPECT_TRUE(w.platform.messages.empty());
  }
}

TEST(AboutBox, StaysWhereItIsWhileTheMainWindowSearches) {
  FixtureWindow w;
  w.ShowActive();
  w.form.AboutClicked();
  AboutBox* a = w.form.aboutBox();
  const QPoint place = a->pos();

  QTest::mouseClick(&w.form.readButton, Qt::LeftButton);
  // All seven fixture stars are listed, so the search has really run by the time the box is
  // checked.
  EXPECT_EQ(w.form.rows().size(), 7u);
  EXPECT_TRUE(a->isVisible());
  EXPECT_EQ(a->pos(), place);
}

}  // namespace
}  // namespace zarnak
