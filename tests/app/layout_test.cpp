// Every control of the main window and of the about box against the table it is drawn up
// from: place and size in twips, caption, font and colours.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QStyle>
#include <QStyleFactory>
#include <QtEndian>
#include <algorithm>
#include <cstdlib>
#include <optional>
#include <utility>
#include <vector>

#include "app/about_box.h"
#include "app/main_window.h"
#include "platform/window_layout.h"
#include "tests/app/app_fixture.h"

namespace zarnak {
namespace {

using testing::ProgramWindow;

struct FontSpec {
  const char* family;
  double points;
  bool bold;
  bool underline = false;
};
const FontSpec kDialogFont{"MS Sans Serif", 8.25, true};
const FontSpec kButtonFont{"MS Sans Serif", 8.25, false};
const FontSpec kRegular{"MS Sans Serif", 8.25, false};

struct ControlCase {
  const char* name;
  QWidget* control;
  int left, top, width, height;  // twips
  QString text;
  FontSpec font;
  std::optional<QColor> background = std::nullopt;
  std::optional<QColor> foreground = std::nullopt;
  Qt::Alignment alignment = {};
};

QRect PixelsOfTwips(int left, int top, int width, int height) {
  auto px = [](int twips) { return (twips + 7) / 15; };
  return QRect(px(left), px(top), px(width), px(height));
}

QString TextOf(QWidget* control) {
  if (auto* button = qobject_cast<QPushButton*>(control)) return button->text();
  if (auto* label = qobject_cast<QLabel*>(control)) return label->text();
  return {};
}

void CheckControls(const std::vector<ControlCase>& cases) {
  for (const ControlCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The control goes by the name of the window's table.
    EXPECT_EQ(c.control->objectName(), QString::fromLatin1(c.name));
    EXPECT_EQ(c.control->geometry(), PixelsOfTwips(c.left, c.top, c.width, c.height));
    EXPECT_EQ(TextOf(c.control), c.text);
    const QFont font = c.control->font();
    EXPECT_EQ(font.family(), QString::fromLatin1(c.font.family));
    EXPECT_DOUBLE_EQ(font.pointSizeF(), c.font.points);
    EXPECT_EQ(font.bold(), c.font.bold);
    EXPECT_EQ(font.underline(), c.font.underline);
    if (c.background) {
      // A button's colour is drawn flat by the button itself, whatever the style.
      if (auto* button = qobject_cast<CommandButton*>(c.control)) {
        EXPECT_EQ(button->flatColour(), *c.background);
      } else {
        EXPECT_EQ(c.control->palette().color(QPalette::Window), *c.background);
        EXPECT_TRUE(c.control->autoFillBackground());
      }
    }
    if (c.foreground) {
      EXPECT_EQ(c.control->palette().color(QPalette::WindowText), *c.foreground);
    }
    if (c.alignment) {
      auto* label = qobject_cast<QLabel*>(c.control);
      ASSERT_NE(label, nullptr);
      EXPECT_EQ(label->alignment() & Qt::AlignHorizontal_Mask, c.alignment);
      EXPECT_TRUE(label->wordWrap());
    }
  }
}

struct LineCase {
  const char* name;
  LineShape* line;
  int x1, y1, x2, y2;  // twips
  QColor colour;
};

void CheckLines(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.line->objectName(), QString::fromLatin1(c.name));
    const QRect from = PixelsOfTwips(c.x1, c.y1, 0, 0), to = PixelsOfTwips(c.x2, c.y2, 0, 0);
    // One pixel wide, covering both end points.
    const QRect expected(QPoint(std::min(from.x(), to.x()), std::min(from.y(), to.y())),
                         QPoint(std::max(from.x(), to.x()), std::max(from.y(), to.y())));
    EXPECT_EQ(c.line->geometry(), expected);
    EXPECT_TRUE(c.line->geometry().width() == 1 || c.line->geometry().height() == 1);
    EXPECT_EQ(c.line->colour(), c.colour);
  }
}

TEST(Layout, MainWindowControls) {
  ProgramWindow w;
  MainWindow& f = w.form;
  const QColor windowColour(0, 192, 192);
  EXPECT_EQ(f.objectName(), "Form1");
  CheckControls({
      {"Command4", &f.driveButton, 0, 0, 1095, 375, "&Drive", kButtonFont},
      {"Command3", &f.filtersButton, 1080, 0, 975, 375, "&Filters", kButtonFont},
      {"Command1", &f.readButton, 2040, 0, 1575, 375, "&Read Catalog", kButtonFont},
      {"Command6", &f.exportButton, 3600, 0, 1335, 375, "&Create Catalog", kButtonFont},
      {"Command2", &f.clearButton, 4920, 0, 1095, 375, "C&lear list", kButtonFont,
       QColor(192, 64, 0)},
      {"Command5", &f.exitButton, 6000, 0, 975, 375, "&Exit", kButtonFont},
      {"Command7", &f.aboutButton, 240, 1680, 1215, 375, "&About...", kButtonFont},
      {"Picture1", &f.logo, 240, 720, 1200, 945, "", kDialogFont},
      {"Label1", &f.columnHeader, 1800, 480, 4935, 255,
       "   R.A. (2000.0)           Dec. (2000.0)       Blue    Red", kDialogFont,
       QColor(255, 224, 192)},
      {"List1",
       &f.starList,
       1800,
       720,
       4935,
       3390,
       "",
       {"Arial", 9.75, false},
       QColor(255, 255, 224)},
      {"Label2",
       &f.counter,
       1800,
       4080,
       4935,
       255,
       "Matching entries: 0",
       {"MS Sans Serif", 9.75, true},
       windowColour},
      {"Picture2", &f.searchingBanner, 3360, 2160, 2175, 615, "", kDialogFont},
      {"Picture3", &f.creatingBanner, 3000, 2160, 2895, 615, "", kDialogFont},
  });
  CheckLines({
      {"Line2", &f.headerTopEdge, 1800, 480, 6720, 480, Qt::black},
      {"Line1", &f.headerLeftEdge, 1800, 720, 1800, 480, Qt::black},
      {"Line3", &f.headerRightEdge, 6720, 480, 6720, 720, Qt::black},
  });
}

TEST(Layout, TheTopRowOfButtonsTouchesAndSpansTheWindow) {
  ProgramWindow w;
  MainWindow& f = w.form;
  const QPushButton* row[] = {&f.driveButton,  &f.filtersButton, &f.readButton,
                              &f.exportButton, &f.clearButton,   &f.exitButton};
  EXPECT_EQ(row[0]->geometry().left(), 0);
  for (std::size_t i = 1; i < std::size(row); ++i)  // one pixel of overlap
    EXPECT_EQ(row[i]->geometry().left(), row[i - 1]->geometry().right()) << i;
  EXPECT_EQ(row[5]->geometry().right(), f.width() - 1);
  // The header's box: lines on its top, left and right edges; the list closes it below.
  EXPECT_EQ(f.headerTopEdge.geometry().top(), f.columnHeader.geometry().top());
  EXPECT_EQ(f.headerLeftEdge.geometry().left(), f.columnHeader.geometry().left());
  EXPECT_EQ(f.headerRightEdge.geometry().left(), f.columnHeader.geometry().right());
  EXPECT_EQ(f.starList.geometry().top(), f.columnHeader.geometry().bottom());  // one pixel shared
  EXPECT_EQ(f.headerLeftEdge.geometry().bottom(), f.starList.geometry().top());
}

TEST(Layout, PicturesAreTheirBitmapsInASingleLineBorder) {
  ProgramWindow w;
  const struct {
    const char* name;
    PictureBox* box;
    QSize bitmap;
  } cases[] = {
      {"Picture1", &w.form.logo, {78, 61}},
      {"Picture2", &w.form.searchingBanner, {145, 39}},
      {"Picture3", &w.form.creatingBanner, {193, 39}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.box->pixmap().size(), c.bitmap);
    EXPECT_EQ(c.box->frameShape(), QFrame::Box);
    EXPECT_EQ(c.box->frameShadow(), QFrame::Plain);
    EXPECT_EQ(c.box->lineWidth(), 1);
  }
  // The logo's box is its picture plus the border.
  EXPECT_EQ(w.form.logo.size(), QSize(78 + 2, 61 + 2));
  // The banners lie in front of the list.
  const QObjectList& children = w.form.children();
  EXPECT_GT(children.indexOf(&w.form.searchingBanner), children.indexOf(&w.form.starList));
  EXPECT_GT(children.indexOf(&w.form.creatingBanner), children.indexOf(&w.form.starList));
}

TEST(Layout, BannersAreRedWordsOnLightCyan) {
  ProgramWindow w;
  for (PictureBox* banner : {&w.form.searchingBanner, &w.form.creatingBanner}) {
    const QImage image = banner->pixmap().toImage();
    EXPECT_EQ(image.pixelColor(0, 0), QColor(128, 255, 255));
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), QColor(128, 255, 255));
    bool red = false;
    for (int y = 0; y < image.height() && !red; ++y)
      for (int x = 0; x < image.width() && !red; ++x)
        red = image.pixelColor(x, y) == QColor(255, 0, 0);
    EXPECT_TRUE(red);
  }
}

TEST(Layout, AboutBoxControls) {
  ProgramWindow w;
  w.form.AboutClicked();
  AboutBox& a = *w.form.aboutBox();
  EXPECT_EQ(a.objectName(), "Acerca");
  EXPECT_EQ(a.windowTitle(), QStringLiteral("About..."));
  EXPECT_EQ(a.pos(), QPoint(1815 / 15, 360 / 15));
  EXPECT_EQ(a.size(), QSize(392, 425));
  EXPECT_EQ(a.minimumSize(), a.maximumSize());
  EXPECT_EQ(a.palette().color(QPalette::Window), QColor(255, 255, 224));
  EXPECT_FALSE(a.windowIcon().isNull());

  const QColor yellow(255, 255, 224), navy(0, 0, 128);
  const auto left = Qt::AlignLeft, centre = Qt::AlignHCenter;
  CheckControls({
      {"Label1",
       &a.nameAndVersion,
       120,
       120,
       4935,
       255,
       "Zarnak  (Version 1.0)",
       {"MS Sans Serif", 9.75, true, true},
       yellow,
       navy,
       left},
      {"Command1", &a.okButton, 4680, 480, 975, 375, "Ok!", kDialogFont},
      {"Label2",
       &a.usageHeading,
       120,
       600,
       2055,
       255,
       "Button's usage:",
       {"MS Sans Serif", 8.25, true, true},
       yellow,
       navy,
       left},
      {"Label3", &a.driveUsage, 240, 960, 4815, 255, "- DRIVE: select catalog location.",
       kDialogFont, yellow, navy, left},
      {"Label4", &a.filtersUsage, 240, 1200, 5535, 255,
       "- FILTERS: specificate the parameters of access in the catalog.", kDialogFont, yellow, navy,
       left},
      {"Label5", &a.readUsage, 240, 1440, 5415, 375,
       "- READ CATALOG: search the stars that match the parameters specified in \"filters\".",
       kDialogFont, yellow, navy, left},
      {"Label6", &a.createUsage, 240, 1875, 5055, 405,
       "- CREATE CATALOG: make an ASCII file with the data displayed in the list.", kDialogFont,
       yellow, navy, left},
      {"Label7", &a.clearUsage, 240, 2295, 5055, 255, "- CLEAR LIST: clean the list of data.",
       kDialogFont, yellow, navy, left},
      {"Label8", &a.exitUsage, 240, 2520, 5055, 255, "- EXIT: quit the program.", kDialogFont,
       yellow, navy, left},
      {"Label9", &a.magnitudeNote, 120, 3000, 5655, 615,
       "The labels \"BLUE\" and \"RED\" refer to the respective magnitudes. Whenever they are "
       "unreliable, they are indicated \"--.-\".",
       kDialogFont, yellow, navy, left},
      {"Label10", &a.catalogNote, 120, 3720, 5535, 495,
       "More information about the catalog itself can be found in its distribution disk.",
       kDialogFont, yellow, navy, left},
      {"Label11", &a.distributionNotice, 120, 4560, 5655, 735, a.distributionNotice.text(),
       kRegular, yellow, navy, centre},
      {"Label12", &a.disclaimer, 120, 5640, 5655, 400,
       "This software is supplied \"AS IS\" and without warranties as to performance or any "
       "other kind, either express or implied.",
       kRegular, yellow, navy, centre},
      {"Label13", &a.displayNote, 120, 6120, 5655, 200,
       "- This program has been optimized for 16 bits video or better. -", kRegular, yellow, navy,
       centre},
  });
  const QColor blue(0, 0, 192);
  CheckLines({
      {"Line1", &a.noticeLine, 1320, 4320, 4320, 4320, blue},
      {"Line2", &a.disclaimerLine, 1320, 5520, 4320, 5520, blue},
      {"Line3", &a.displayNoteLine, 1800, 6090, 3840, 6090, blue},
  });
  // Every control lies wholly inside the client area.
  for (QWidget* child : a.findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(a.rect().contains(child->geometry())) << child->objectName().toStdString();
}

TEST(Layout, TheDistributionNoticeNamesNoPersonAndSaysWhereNewVersionsAre) {
  ProgramWindow w;
  w.form.AboutClicked();
  const QString notice = w.form.aboutBox()->distributionNotice.text();
  EXPECT_TRUE(notice.contains(QStringLiteral("free of charge")));
  EXPECT_TRUE(notice.contains(QStringLiteral("README")));
  EXPECT_FALSE(notice.contains(QLatin1Char('@')));
}

TEST(Layout, OnlyTheAboutBoxButtonTakesTheFocus) {
  ProgramWindow w;
  w.form.AboutClicked();
  AboutBox& a = *w.form.aboutBox();
  for (QWidget* child : a.findChildren<QWidget*>()) {
    if (child == &a.okButton) continue;
    EXPECT_EQ(child->focusPolicy(), Qt::NoFocus);
  }
  EXPECT_EQ(a.focusWidget(), &a.okButton);
  EXPECT_FALSE(a.okButton.text().contains(QLatin1Char('&')));
}

// How much ink `text` takes in `font`, drawn black on white: the darkness of its pixels summed,
// in whole black pixels.
double InkOf(const QFont& font, const QString& text) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 8, metrics.height() + 4, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(4, 2 + metrics.ascent(), text);
  }
  double ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) ink += 255 - qGray(image.pixel(x, y));
  return ink / 255;
}

// A font file's bytes, big-endian, as the TrueType tables hold them.
void PutBigEndian(QByteArray& bytes, quint32 value, int size) {
  for (int shift = 8 * (size - 1); shift >= 0; shift -= 8)
    bytes.append(static_cast<char>((value >> shift) & 0xff));
}

// A TrueType font of the tables of `from`'s regular face under a family name of its own, which
// then has that regular face and no other: the case of a face found without its bold. The
// tables are taken from the font as the system has it, the name table made anew.
QByteArray RegularFaceRenamed(const QString& from, const QString& family) {
  const QRawFont raw = QRawFont::fromFont(QFont(from));
  std::vector<std::pair<QByteArray, QByteArray>> tables;  // by tag, in the order of their tags
  for (const char* tag : {"OS/2", "cmap", "cvt ", "fpgm", "gasp", "glyf", "head", "hhea", "hmtx",
                          "kern", "loca", "maxp", "post", "prep"}) {
    const QByteArray table = raw.fontTable(tag);
    if (!table.isEmpty()) tables.emplace_back(tag, table);
  }
  QByteArray name;
  const std::vector<std::pair<int, QString>> names = {
      {1, family},
      {2, QStringLiteral("Regular")},
      {4, family},
      {6, QString(family).remove(QLatin1Char(' '))}};
  PutBigEndian(name, 0, 2);
  PutBigEndian(name, names.size(), 2);
  PutBigEndian(name, 6 + 12 * names.size(), 2);
  QByteArray strings;
  for (const auto& [id, text] : names) {
    for (const int field : {3, 1, 0x409, id}) PutBigEndian(name, field, 2);  // Windows, UTF-16
    PutBigEndian(name, 2 * text.size(), 2);
    PutBigEndian(name, strings.size(), 2);
    for (const QChar c : text) PutBigEndian(strings, c.unicode(), 2);
  }
  tables.emplace_back("name", name + strings);
  std::sort(tables.begin(), tables.end());

  QByteArray font;
  PutBigEndian(font, 0x00010000, 4);
  PutBigEndian(font, tables.size(), 2);
  int power = 1, log = 0;
  while (power * 2 <= static_cast<int>(tables.size())) power *= 2, ++log;
  PutBigEndian(font, 16 * power, 2);
  PutBigEndian(font, log, 2);
  PutBigEndian(font, 16 * (tables.size() - power), 2);
  quint32 offset = 12 + 16 * tables.size();
  QByteArray body;
  for (auto& [tag, table] : tables) {
    const quint32 length = table.size();
    table.append(QByteArray((4 - length % 4) % 4, '\0'));
    quint32 sum = 0;
    for (int i = 0; i < table.size(); i += 4)
      sum += qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(table.constData()) + i);
    font.append(tag);
    PutBigEndian(font, sum, 4);
    PutBigEndian(font, offset, 4);
    PutBigEndian(font, length, 4);
    offset += table.size();
    body.append(table);
  }
  return font + body;
}

// Bold is a weight on whatever face is found, never a face that must be present: every caption
// of the main window and the about box that the tables give in bold is drawn with clearly more
// ink than the same caption in the same font regular, and so is a bold caption whose face is
// missing (a stand-in is found) or has no bold face of its own (it is drawn emboldened), as on a
// Windows machine without Arial or with MS Sans Serif's regular face alone.
TEST(Layout, BoldCaptionsAreDrawnBoldWhateverFaceIsFound) {
  ProgramWindow w;
  w.form.AboutClicked();
  struct Caption {
    QString name;
    QFont font;
    QString text;
  };
  std::vector<Caption> captions;
  // The about box's labels are the main window's children too: each label once.
  QList<QLabel*> labels = w.form.findChildren<QLabel*>();
  for (QLabel* label : w.form.aboutBox()->findChildren<QLabel*>())
    if (!labels.contains(label)) labels.append(label);
  for (QLabel* label : labels)
    if (!label->text().isEmpty() && label->font().bold())
      captions.push_back({label->objectName(), label->font(), label->text().left(40)});
  EXPECT_GE(captions.size(), 12u);  // the header, the counter and ten of the about box
  const QString sample = QStringLiteral("- DRIVE: select catalog location. It was developed");
  captions.push_back({QStringLiteral("a face the system lacks"),
                      SansFont(QStringLiteral("Zarnak No Such Face"), 8.25, true), sample});
  const QString withoutBold = QStringLiteral("Zarnak Regular Only");
  const int added = QFontDatabase::addApplicationFontFromData(
      RegularFaceRenamed(QFontInfo(DialogFont()).family(), withoutBold));
  ASSERT_NE(added, -1);
  EXPECT_EQ(QFontDatabase::applicationFontFamilies(added), QStringList{withoutBold});
  EXPECT_EQ(QFontDatabase::styles(withoutBold).size(), 1);
  captions.push_back(
      {QStringLiteral("a face without bold"), SansFont(withoutBold, 8.25, true), sample});
  EXPECT_EQ(QFontInfo(captions.back().font).family(), withoutBold);
  for (const Caption& caption : captions) {
    SCOPED_TRACE(caption.name.toStdString() + " in " +
                 QFontInfo(caption.font).family().toStdString());
    EXPECT_TRUE(QFontInfo(caption.font).bold());
    QFont regular = caption.font;
    regular.setBold(false);
    const double bold = InkOf(caption.font, caption.text), thin = InkOf(regular, caption.text);
    EXPECT_GT(bold, 1.2 * thin) << "bold " << bold << ", regular " << thin;
  }
  QFontDatabase::removeApplicationFont(added);
}

}  // namespace
}  // namespace zarnak

namespace zarnak {
namespace {

// The style of the whole program for as long as it lives, then the one before.
class StyleScope {
 public:
  explicit StyleScope(const char* name) : before_(QApplication::style()->name()) {
    QApplication::setStyle(QStyleFactory::create(QString::fromLatin1(name)));
  }
  ~StyleScope() { QApplication::setStyle(QStyleFactory::create(before_)); }

 private:
  QString before_;
};

// Where ink begins in each run of inked columns of `image` (rows `top` to `bottom`), runs being
// parted by more than `gap` blank columns; ink is any pixel unlike `ground`.
std::vector<int> InkRunStarts(const QImage& image, int top, int bottom, QRgb ground, int gap) {
  std::vector<int> starts;
  int lastInk = -1000;
  for (int x = 0; x < image.width(); ++x) {
    bool ink = false;
    for (int y = top; y <= bottom && !ink; ++y) {
      const QColor c = image.pixelColor(x, y);
      const QColor g(ground);
      ink = std::abs(c.red() - g.red()) + std::abs(c.green() - g.green()) +
                std::abs(c.blue() - g.blue()) >
            120;
    }
    if (!ink) continue;
    if (x - lastInk > gap + 1) starts.push_back(x);
    lastInk = x;
  }
  return starts;
}

// Under the Linux style and the Windows style: each word of the column header starts over the
// column of the rows it names (within two pixels), as drawn; the header's text is unchanged.
TEST(Layout, HeaderWordsStartOverTheirColumnsUnderEveryStyle) {
  for (const char* style : {"Fusion", "Windows"}) {
    SCOPED_TRACE(style);
    const StyleScope scope(style);
    ProgramWindow w;
    // A northern star with both magnitudes, as most rows are.
    const ZoneRecord star = testing::Star(testing::RaOfHours(3.7), testing::SpdOfDec(45.26));
    w.form.rows().Append(&star, 1);
    w.form.listModel().AnnounceAppendedRows();
    w.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
    EXPECT_EQ(w.form.columnHeader.text(), QString::fromLatin1(kColumnHeader));

    const QImage window = w.form.grab().toImage();
    // Inside the box's left and right lines, which stand on the label's edges.
    const QRect header = w.form.columnHeader.geometry().adjusted(2, 0, -2, 0);
    const QRect firstRow(
        w.form.starList.mapTo(&w.form, w.form.starList.viewport()->geometry().topLeft()),
        QSize(w.form.starList.viewport()->width(), w.form.starList.rowHeight()));
    // Words of the header: parted by wide gaps; fields of the row: parted by two blanks or more.
    const std::vector<int> words =
        InkRunStarts(window.copy(header), 2, header.height() - 3, qRgb(255, 224, 192), 8);
    const std::vector<int> fields =
        InkRunStarts(window.copy(firstRow), 0, firstRow.height() - 1, qRgb(255, 255, 224), 4);
    ASSERT_EQ(words.size(), 4u) << ::testing::PrintToString(words);
    ASSERT_EQ(fields.size(), 8u);  // 03h 42m 13.33s +45g 15m 36.00s 15.0 14.0
    const struct {
      const char* word;
      std::size_t field;
    } named[] = {{"R.A.", 0}, {"Dec.", 3}, {"Blue", 6}, {"Red", 7}};
    for (std::size_t i = 0; i < 4; ++i) {
      const int wordX = header.x() + words[i];
      const int fieldX = firstRow.x() + fields[named[i].field];
      EXPECT_LE(std::abs(wordX - fieldX), 2)
          << named[i].word << " at " << wordX << ", its column at " << fieldX;
    }
  }
}

// Under both styles the colours of the window's table are on the screen flat: the Clear list
// button's 192, 64, 0 all over its face but for its caption and border, the header's, the
// list's and the window's backgrounds.
TEST(Layout, TheTablesColoursAreDrawnFlatUnderEveryStyle) {
  for (const char* style : {"Fusion", "Windows"}) {
    SCOPED_TRACE(style);
    const StyleScope scope(style);
    ProgramWindow w;
    w.form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.form));
    const QImage window = w.form.grab().toImage();
    const QRect clear = w.form.clearButton.geometry();
    const struct {
      const char* name;
      QPoint at;
      QColor colour;
    } samples[] = {
        {"Clear list, left of its caption", clear.topLeft() + QPoint(5, clear.height() / 2),
         QColor(192, 64, 0)},
        {"Clear list, top", clear.topLeft() + QPoint(clear.width() / 2, 3), QColor(192, 64, 0)},
        {"Clear list, bottom", clear.bottomLeft() + QPoint(clear.width() / 2, -3),
         QColor(192, 64, 0)},
        {"Clear list, right", clear.topRight() + QPoint(-5, clear.height() / 2),
         QColor(192, 64, 0)},
        {"window", QPoint(60, 250), QColor(0, 192, 192)},
        {"header", w.form.columnHeader.geometry().topRight() + QPoint(-5, 5),
         QColor(255, 224, 192)},
        {"list", w.form.starList.geometry().center(), QColor(255, 255, 224)},
        {"counter", w.form.counter.geometry().topRight() + QPoint(-5, 5), QColor(0, 192, 192)},
    };
    for (const auto& s : samples)
      EXPECT_EQ(window.pixelColor(s.at), s.colour)
          << s.name << " at " << s.at.x() << "," << s.at.y();
  }
}

}  // namespace
}  // namespace zarnak
