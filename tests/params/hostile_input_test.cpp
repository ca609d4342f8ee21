// Anything a keyboard or a clipboard holds, into every field of the filters dialog: a megabyte
// of text, thousands of digits, non-Latin and control characters. Each field keeps what it was
// given when its rule accepts it and its put-back text otherwise, touches no other field, and
// the dialog goes on answering keystrokes; "Ok!" still computes a window of finite numbers.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "params/field_controls.h"
#include "params/filters_dialog.h"
#include "tests/support/fake_platform.h"

namespace zarnak::testing {
namespace {

struct Hostile {
  const char* name;
  QString text;
};

QString Repeat(const QString& piece, int times) {
  return piece.repeated(times);
}

std::vector<Hostile> HostileTexts() {
  const int kMegabyte = 1 << 20;
  return {
      {"a megabyte of letters", QString(kMegabyte, QChar('x'))},
      {"a megabyte of nines", QString(kMegabyte, QChar('9'))},
      {"a megabyte of zeros", QString(kMegabyte, QChar('0'))},
      {"a megabyte of numbers and points", Repeat(QStringLiteral("12."), kMegabyte / 3)},
      {"a megabyte of minus signs", QString(kMegabyte, QChar('-'))},
      {"thousands of digits", QString(5000, QChar('9'))},
      {"thousands of digits after a minus", QStringLiteral("-") + QString(5000, QChar('9'))},
      {"thousands of digits after the point", QStringLiteral("0.") + QString(5000, QChar('9'))},
      {"thousands of zeros before a digit", QString(5000, QChar('0')) + QStringLiteral("7")},
      {"thousands of zeros after the point",
       QStringLiteral("0.") + QString(5000, QChar('0')) + QStringLiteral("1")},
      {"a number beyond a double", QStringLiteral("1") + QString(400, QChar('0'))},
      {"Arabic-Indic digits", QString::fromUtf8("\u0663\u0660")},
      {"Devanagari digits", QString::fromUtf8("\u0969\u0966")},
      {"full-width digits", QString::fromUtf8("\uff13\uff10")},
      {"CJK numerals", QString::fromUtf8("\u4e8c\u5341")},
      {"Cyrillic and Greek", QString::fromUtf8("\u0417\u043e \u03b1\u03b2\u03b3")},
      {"right-to-left mark before digits", QString::fromUtf8("\u200f30")},
      {"byte-order mark before digits", QString::fromUtf8("\ufeff30")},
      {"no-break space before digits", QString::fromUtf8("\u00a030")},
      {"emoji", QString::fromUtf8("\U0001F31F30\U0001F31F")},
      {"combining mark inside a number", QString::fromUtf8("3\u03010")},
      {"lone surrogate", QString(QChar(0xd800)) + QStringLiteral("5")},
      {"replacement character", QString::fromUtf8("\ufffd\ufffd")},
      {"control characters", QString::fromLatin1("\x01\x02\x03\x1b[2J\x7f")},
      {"a line break inside a number", QStringLiteral("3\n0")},
      {"carriage return and line feed", QStringLiteral("\r\n12\r\n")},
      {"a tab before a number", QStringLiteral("\t30")},
      {"NUL before a number", QString(QChar(0)) + QStringLiteral("30")},
      {"NUL inside a number", QStringLiteral("1") + QString(QChar(0)) + QStringLiteral("99")},
      {"exponent", QStringLiteral("1e400")},
      {"plus sign", QStringLiteral("+30")},
      {"hexadecimal", QStringLiteral("0x30")},
      {"infinity", QStringLiteral("inf")},
      {"minus infinity", QStringLiteral("-inf")},
      {"not a number", QStringLiteral("nan")},
      {"two minus signs", QStringLiteral("--5")},
      {"two points", QStringLiteral("..5")},
      {"a point and a minus", QStringLiteral("-.5")},
  };
}

class HostileInput : public ::testing::Test {
 protected:
  HostileInput() { dialog.show(); }

  std::vector<QString> Texts() const {
    std::vector<QString> texts;
    for (QLineEdit* field : dialog.fields()) texts.push_back(field->text());
    return texts;
  }

  // The field either kept the text that Qt made of the input (a plain QLineEdit given the same
  // input shows it) when its rule accepts that, or holds its put-back text.
  void ExpectAcceptedOrPutBack(std::size_t index, const QString& held) {
    const FieldRule& rule = kFieldRules[index];
    const QString text = dialog.fields()[index]->text();
    if (IsOutOfRange(rule, held.toStdString()))
      EXPECT_EQ(text.toStdString(), std::string(rule.putBackText));
    else
      EXPECT_TRUE(text == held) << "the field changed an accepted text";
    EXPECT_FALSE(IsOutOfRange(rule, text.toStdString()));
  }

  // The dialog still answers: a key typed into the emptied field is taken and checked.
  void ExpectResponsive(QLineEdit& field) {
    QApplication::processEvents();
    field.clear();
    QTest::keyClicks(&field, QStringLiteral("1"));
    EXPECT_EQ(field.text(), QStringLiteral("1"));
  }

  // "Ok!" reads every field as it stands into finite numbers.
  void ExpectFiniteWindow() {
    dialog.OkClicked();
    for (double value : {query.raLower, query.raUpper, query.decLower, query.decUpper,
                         query.faintLimit, query.brightLimit})
      EXPECT_TRUE(std::isfinite(value)) << value;
    dialog.show();
  }

  // Gives field `index` the hostile input, then checks it against `held`, the text Qt makes of
  // that input; checks that no other field changed and that the dialog still works; and puts
  // the field's default text back for the next case.
  void Enter(std::size_t index, const QString& held, const std::function<void(QLineEdit&)>& input) {
    QLineEdit& field = *dialog.fields()[index];
    std::vector<QString> others = Texts();
    input(field);
    ExpectAcceptedOrPutBack(index, held);
    std::vector<QString> now = Texts();
    others[index] = now[index];
    EXPECT_TRUE(now == others) << "another field changed";
    ExpectFiniteWindow();
    ExpectResponsive(field);
    SetDefaultText(index);
  }

  void SetDefaultText(std::size_t index) {
    const std::string_view text = kFieldRules[index].defaultText;
    dialog.fields()[index]->setText(QString::fromUtf8(text.data(), static_cast<int>(text.size())));
  }

  QueryWindow query;
  FakePlatform platform;
  FiltersDialog dialog{query, platform};
};

TEST_F(HostileInput, SetTextIntoEveryField) {
  for (const Hostile& hostile : HostileTexts()) {
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      SCOPED_TRACE(std::string(hostile.name) + " into " + std::string(kFieldControls[i]));
      QLineEdit plain;
      plain.setMaxLength(dialog.fields()[i]->maxLength());
      plain.setText(hostile.text);
      Enter(i, plain.text(), [&](QLineEdit& field) { field.setText(hostile.text); });
    }
  }
}

// A pasted megabyte costs Qt's line edit tens of milliseconds, so each field gets one of the
// megabytes, taking turns; every other text goes into every field.
TEST_F(HostileInput, PasteFromTheClipboardIntoEveryField) {
  QClipboard* clipboard = QApplication::clipboard();
  int megabytes = 0;
  const std::vector<Hostile> hostiles = HostileTexts();
  for (const Hostile& hostile : hostiles) megabytes += hostile.text.size() >= (1 << 19);
  int megabyte = 0;
  for (const Hostile& hostile : hostiles) {
    const bool isMegabyte = hostile.text.size() >= (1 << 19);
    clipboard->setText(hostile.text);
    // What Qt makes of the paste, seen in a plain line edit of the same length limit.
    QLineEdit plain;
    plain.setMaxLength(dialog.ra1Hours.maxLength());
    plain.paste();
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      if (isMegabyte && static_cast<int>(i) % megabytes != megabyte) continue;
      SCOPED_TRACE(std::string(hostile.name) + " into " + std::string(kFieldControls[i]));
      ASSERT_EQ(dialog.fields()[i]->maxLength(), plain.maxLength());
      Enter(i, plain.text(), [](QLineEdit& field) {
        field.setFocus();
        field.selectAll();
        QTest::keySequence(&field, QKeySequence::Paste);
      });
    }
    megabyte += isMegabyte;
  }
}

// Typed key by key, each keystroke is judged as it comes: whatever the keys, the field ends
// holding a text its rule accepts. Keys that are not printable are ignored, as on a keyboard.
TEST_F(HostileInput, TypedKeyByKeyIntoEveryField) {
  for (const Hostile& hostile : HostileTexts()) {
    if (hostile.text.size() > 500) continue;  // the megabytes come by paste
    for (std::size_t i = 0; i < kFieldCount; ++i) {
      SCOPED_TRACE(std::string(hostile.name) + " into " + std::string(kFieldControls[i]));
      QLineEdit& field = *dialog.fields()[i];
      field.clear();
      for (const char32_t key : hostile.text.left(60).toUcs4()) {
        if (key >= 0x20 && key < 0x7f)
          QTest::keyClick(&field, static_cast<char>(key));
        else
          QTest::sendKeyEvent(QTest::Click, &field, Qt::Key_unknown, QString::fromUcs4(&key, 1),
                              Qt::NoModifier);
        ASSERT_FALSE(IsOutOfRange(kFieldRules[i], field.text().toStdString()))
            << field.text().toStdString();
      }
      ExpectResponsive(field);
      SetDefaultText(i);
    }
  }
  ExpectFiniteWindow();
}

}  // namespace
}  // namespace zarnak::testing
