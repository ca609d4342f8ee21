// The result list and other programs through a SAMP hub: the real window offscreen, a real hub
// and a recording client (astropy's, tests/samp/samp_peer.py) on the loopback address with a
// lockfile of the test's own. Tables sent are read back by astropy; rows highlighted and
// selected go both ways; the hub goes away, is not there, or does not answer.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMenu>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/sent_table.h"
#include "catalog/search.h"
#include "tests/app/app_fixture.h"
#include "tests/app/samp_peer_process.h"

namespace zarnak {
namespace {

using testing::ProgramWindow;
using testing::SampPeer;
using testing::TempDir;

#define NEED_ASTROPY()        \
  if (!testing::PeerCanRun()) \
  GTEST_SKIP() << "python3-astropy is not installed (scripts/test installs it)"

// The window shown, with what the tests do to it through its list.
struct SampWindow : ProgramWindow {
  QStringList MenuTexts() {
    std::unique_ptr<QMenu> menu = form.starList.contextMenu();
    QStringList texts;
    for (QAction* action : menu->actions())
      if (action->isVisible())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
  }
  void ClickRow(int row, Qt::KeyboardModifiers keys = {}) {
    StarListView& list = form.starList;
    list.scrollToRow(row);
    const int y = (row - list.topRow()) * list.rowHeight() + list.rowHeight() / 2;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, keys, QPoint(20, y));
  }
  // The menu's entry that sends the selected rows, or the whole list when none is selected.
  QAction& SendEntry() {
    form.starList.contextMenu();  // the entries are enabled as the menu opens
    return form.starList.selection().empty() ? form.sendWholeListAction()
                                             : form.sendSelectedAction();
  }
  // Sends the selection (or the whole list), and waits until the table was settled.
  bool Send(int& receivers, int& replied) {
    QSignalSpy settled(&form.samp(), &SampLink::tableSettled);
    SendEntry().trigger();
    if (!settled.wait(20'000)) {
      ADD_FAILURE() << "not settled; the link says: " << form.samp().message().toStdString();
      return false;
    }
    replied = settled[0][0].toInt();
    receivers = settled[0][1].toInt();
    return true;
  }
};

// The window with a list of `count` stars of its own, each of them different in every column.
struct ListWindow : SampWindow {
  explicit ListWindow(int count) {
    for (int i = 0; i < count; ++i) {
      const std::uint32_t ra =
          static_cast<std::uint32_t>((1'000'000 + 7'654'321LL * i) % (24 * kRaUnitsPerHour));
      const std::uint32_t spd = static_cast<std::uint32_t>(3'000'000 + 123'457 * i);
      // Now and then an unreliable magnitude (above 25.0) and a flagged star.
      form.rows().Append(ZoneRecord{ra, spd,
                                    MagnitudeWord(i % 10, 100 + i, 100 + i % 150,
                                                  i % 7 == 3 ? 260 : 90 + i % 120, i % 5 == 1)});
    }
    form.listModel().AnnounceAppendedRows();
    ShowActive();
  }
};

// The values astropy read for one row, against the record it came from: its id when the table
// has one, then ra, dec, bmag, rmag, gsc, field, q.
void ExpectRow(const QJsonArray& row, const ZoneRecord& record, int index,
               const std::string& id = {}) {
  SCOPED_TRACE(index);
  ASSERT_EQ(row.size(), id.empty() ? 7 : 8);
  QJsonArray got = row;
  if (!id.empty()) {
    EXPECT_EQ(row[0].toString().toStdString(), id);
    got.removeFirst();
  }
  EXPECT_NEAR(got[0].toDouble(), record.ra / 360000.0, 1e-8);
  EXPECT_NEAR(got[1].toDouble(), (double(record.spd) - kSpdOfEquator) / 360000.0, 1e-8);
  const std::uint32_t magnitudes[] = {BlueTenths(record.mag), RedTenths(record.mag)};
  for (int m = 0; m < 2; ++m) {
    if (magnitudes[m] > 250)
      EXPECT_TRUE(got[2 + m].isNull());
    else
      EXPECT_NEAR(got[2 + m].toDouble(), magnitudes[m] / 10.0, 1e-5);
  }
  EXPECT_EQ(got[4].toBool(), GscFlagOf(record.mag));
  EXPECT_EQ(got[5].toInt(), static_cast<int>(FieldNumberOf(record.mag)));
  EXPECT_EQ(got[6].toInt(), static_cast<int>(QualityOf(record.mag)));
}

struct HubTest : ::testing::Test {
  void SetUp() override {
    NEED_ASTROPY();
    peer = std::make_unique<SampPeer>(work.str(), QStringList{"hub", "--client", "recorder"});
    ASSERT_TRUE(peer->ready());
    qputenv("SAMP_HUB", QByteArray::fromStdString(peer->hubVariable()));
  }
  TempDir work;
  std::unique_ptr<SampPeer> peer;
};

TEST_F(HubTest, TheMenuHasTheSampEntriesAfterCopy) {
  ListWindow w(5);
  EXPECT_EQ(w.MenuTexts(),
            (QStringList{"Copy", "-", "Send selected rows to SAMP clients",
                         "Send the whole list to SAMP clients", "Broadcast selection"}));
  EXPECT_FALSE(w.form.sendSelectedAction().isEnabled());  // until rows are selected
  EXPECT_TRUE(w.form.sendWholeListAction().isEnabled());
  EXPECT_FALSE(w.form.broadcastAction().isEnabled());  // until a table was sent
  EXPECT_TRUE(w.form.broadcastAction().isCheckable());
  EXPECT_TRUE(w.form.broadcastAction().isChecked());
  EXPECT_TRUE(w.platform.messages.empty());
}

// The whole list, or only the rows selected: every row sent reaches the client, as astropy
// reads the file at the URL it was given, and the file goes once the client replied.
TEST_F(HubTest, SendToSampClientsDeliversEveryRowSent) {
  const struct {
    const char* name;
    std::vector<int> selected;
    bool wholeList;  // sent by "Send the whole list", whatever is selected
    const char* tableName;
  } cases[] = {
      {"nothing selected", {}, true, "Zarnak: 60 stars"},
      {"the whole list with a row selected", {7}, true, "Zarnak: 60 stars"},
      {"selected rows", {1, 2, 3, 17, 40, 41}, false, "Zarnak: 6 stars"},
      {"one row selected", {33}, false, "Zarnak: 1 star"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ListWindow w(60);
    if (!c.selected.empty()) w.form.starList.selectRows(c.selected);
    w.form.starList.contextMenu();
    EXPECT_EQ(w.form.sendSelectedAction().isEnabled(), !c.selected.empty());
    int receivers = 0, replied = 0;
    QSignalSpy settled(&w.form.samp(), &SampLink::tableSettled);
    (c.wholeList ? w.form.sendWholeListAction() : w.form.sendSelectedAction()).trigger();
    ASSERT_TRUE(settled.wait(20'000)) << peer->Events();
    replied = settled[0][0].toInt();
    receivers = settled[0][1].toInt();
    EXPECT_EQ(receivers, 1);
    EXPECT_EQ(replied, 1);
    EXPECT_EQ(w.form.samp().tablesOut(), 0);
    const QJsonObject message = peer->TakeMessage("table.load.votable");
    ASSERT_FALSE(message.isEmpty());
    EXPECT_EQ(message["kind"], "call");
    EXPECT_EQ(message["sender_name"], "Zarnak");
    const QJsonObject params = message["params"].toObject();
    EXPECT_EQ(params["table-id"].toString().toStdString(), w.form.samp().tableId());
    EXPECT_EQ(params["url"].toString().toStdString(), w.form.samp().tableUrl());
    EXPECT_EQ(params["name"].toString().toStdString(), c.tableName);
    ASSERT_FALSE(message.contains("read_error")) << message["read_error"].toString().toStdString();
    std::vector<int> expected = c.wholeList ? std::vector<int>{} : c.selected;
    if (expected.empty())
      for (int i = 0; i < 60; ++i) expected.push_back(i);
    const QJsonArray rows = message["rows"].toArray();
    ASSERT_EQ(rows.size(), static_cast<qsizetype>(expected.size()));
    for (std::size_t i = 0; i < expected.size(); ++i)
      ExpectRow(rows[static_cast<qsizetype>(i)].toArray(),
                w.form.rows()[static_cast<std::size_t>(expected[i])], expected[i]);
    // Served from the window's callback server on the loopback address; once replied to, it is
    // served no more and its file is gone.
    EXPECT_TRUE(params["url"].toString().startsWith("http://127.0.0.1:"));
    EXPECT_FALSE(QFile::exists(w.form.samp().tablePath()));
    peer->Forget();
    peer->Send({{"cmd", "read"}, {"url", params["url"]}});
    const QJsonObject read = peer->Take([](const QJsonObject& e) { return e["event"] == "table"; });
    EXPECT_TRUE(read.contains("error"));
  }
}

// The records of one zone of a catalogue crowded on both sides of 0 h: a third of its stars in
// the hour after 0 h, a third in the hour before 24 h, the rest over the sky; every tenth star at
// the right ascension of the one before it, and now and then a record written three times.
std::vector<ZoneRecord> CrowdedZone(int zone) {
  std::vector<ZoneRecord> records;
  const std::uint32_t low = ZoneBandOf(zone).low;
  std::uint32_t ra = 0;
  for (std::uint32_t i = 0; i < 1500; ++i) {
    if (i % 10 != 5)
      ra = i < 500    ? i * 10'000
           : i < 1000 ? 24 * kRaUnitsPerHour - 1 - (i - 500) * 10'000
                      : i * 7'919'000 % (24 * kRaUnitsPerHour);
    const ZoneRecord record{ra, low + i * 7'777 % 2'700'000,
                            MagnitudeWord(i % 3, i % 1000, 100 + i % 150, 90 + i % 160)};
    for (int copy = 0; copy < (i % 100 == 7 ? 3 : 1); ++copy) records.push_back(record);
  }
  // Sorted by right ascension, stars of one right ascension in the order written.
  std::stable_sort(records.begin(), records.end(),
                   [](const ZoneRecord& a, const ZoneRecord& b) { return a.ra < b.ra; });
  return records;
}
constexpr int kCrowdedZones[] = {825, 900};
// Both zones, every right ascension; and the two sides of 0 h, searched one after the other.
constexpr QueryWindow kCrowdedWindow{0, 24, -7.5, 7.4, 25, -2};
constexpr QueryWindow kBefore0h{23, 24, -7.5, 7.4, 25, -2};
constexpr QueryWindow kAfter0h{0, 1, -7.5, 7.4, 25, -2};

void WriteCrowdedZone(const std::string& folder, int zone, const std::vector<ZoneRecord>& records) {
  std::string error;
  ASSERT_TRUE(WriteZoneFiles(folder, zone, records, error)) << error;
}

// The window listing the crowded catalogue in a folder of the test's own, search after search.
struct CrowdedWindow : SampWindow {
  explicit CrowdedWindow(const std::vector<QueryWindow>& searches) {
    std::filesystem::create_directories(TempDir::PathOf(folder));
    for (int zone : kCrowdedZones) WriteCrowdedZone(folder, zone, CrowdedZone(zone));
    state.catalogRoot = folder;
    for (const QueryWindow& query : searches) {
      state.queryWindow = query;
      form.ReadCatalogClicked();
    }
    ShowActive();
  }
  TempDir dir;
  const std::string folder = dir.File("usno");
};

// The ids zarnak-query gives the stars of the same searches, one after another, in the order
// listed: found by the command line's search, which knows each star's place.
std::vector<std::string> CommandLineIds(const std::string& folder,
                                        const std::vector<QueryWindow>& searches,
                                        const RowStore& listed) {
  std::vector<std::string> ids;
  for (const QueryWindow& query : searches) {
    const SearchOutcome outcome =
        ReadCatalogStars(query, folder, [&](std::vector<ListedStar>& stars) {
          for (const ListedStar& star : stars) {
            // The same star as the window's row.
            const ZoneRecord& row = listed[ids.size()];
            EXPECT_TRUE(row.ra == star.record.ra && row.spd == star.record.spd &&
                        row.mag == star.record.mag);
            char id[16];
            std::snprintf(id, sizeof id, "%04d-%08u", static_cast<int>(star.zone),
                          static_cast<unsigned>(star.number));
            ids.emplace_back(id);
          }
        });
    EXPECT_TRUE(outcome.ok()) << outcome.message;
  }
  EXPECT_EQ(ids.size(), listed.size());
  return ids;
}

// The table sent from a list that searches made has the command line's id of every star, found
// in the zone files: for the whole list and for a selection, copies of one record and stars of
// one right ascension told apart, and over 0 h (two searches in one list).
TEST_F(HubTest, TheTableSentHasTheCommandLinesIds) {
  enum class Sent { All, Scattered };
  const struct {
    const char* name;
    std::vector<QueryWindow> searches;
    Sent sent;
  } cases[] = {
      {"the whole list", {kCrowdedWindow}, Sent::All},
      {"a selection", {kCrowdedWindow}, Sent::Scattered},
      {"both sides of 0 h", {kBefore0h, kAfter0h}, Sent::All},
      {"a selection on both sides of 0 h", {kBefore0h, kAfter0h}, Sent::Scattered},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrowdedWindow w(c.searches);
    const RowStore& rows = w.form.rows();
    ASSERT_GT(rows.size(), 1000u);
    const std::vector<std::string> ids = CommandLineIds(w.folder, c.searches, rows);
    std::vector<int> sent;
    int secondsAlone = 0;  // second copies sent without the first
    for (int row = 0; row < static_cast<int>(rows.size()); ++row) {
      const auto same = [&](int a, int b) {
        return a >= 0 && rows[a].ra == rows[b].ra && rows[a].spd == rows[b].spd &&
               rows[a].mag == rows[b].mag;
      };
      // Scattered rows, a run through several blocks of records, and the second copy of a
      // record without the first.
      const bool second = same(row - 1, row) && !same(row - 2, row - 1);
      if (c.sent == Sent::All || row % 7 == 3 || (row >= 100 && row < 800) || second) {
        secondsAlone += second && (sent.empty() || sent.back() != row - 1);
        sent.push_back(row);
      }
    }
    if (c.sent == Sent::Scattered) {
      EXPECT_GT(secondsAlone, 0);
      w.form.starList.selectRows(sent);
    }
    int receivers = 0, replied = 0;
    ASSERT_TRUE(w.Send(receivers, replied)) << peer->Events();
    EXPECT_EQ(receivers, 1);
    const QJsonObject message = peer->TakeMessage("table.load.votable");
    ASSERT_FALSE(message.contains("read_error")) << message["read_error"].toString().toStdString();
    const QJsonArray got = message["rows"].toArray();
    ASSERT_EQ(got.size(), static_cast<qsizetype>(sent.size()));
    for (std::size_t i = 0; i < sent.size(); ++i) {
      const std::size_t row = static_cast<std::size_t>(sent[i]);
      ExpectRow(got[static_cast<qsizetype>(i)].toArray(), rows[row], sent[i], ids[row]);
    }
    EXPECT_TRUE(w.platform.messages.empty());
    peer->Forget();
  }
}

// The catalogue gone or changed since the search: the table goes without the id, as every
// other column of the rows, rather than with an id that may name another star.
TEST_F(HubTest, ATableWhoseStarsAreNoLongerFoundGoesWithoutIds) {
  const struct {
    const char* name;
    std::function<void(const std::string& folder)> change;
  } cases[] = {
      {"the folder removed",
       [](const std::string& folder) { std::filesystem::remove_all(TempDir::PathOf(folder)); }},
      {"a listed star changed in its place",
       [](const std::string& folder) {
         std::vector<ZoneRecord> records = CrowdedZone(900);
         records[records.size() / 2].mag ^= 1;
         WriteCrowdedZone(folder, 900, records);
       }},
      {"a star added before the listed ones, which all move on by one",
       [](const std::string& folder) {
         std::vector<ZoneRecord> records = CrowdedZone(900);
         records.insert(records.begin(), ZoneRecord{0, ZoneBandOf(900).low, records[0].mag});
         WriteCrowdedZone(folder, 900, records);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CrowdedWindow w({kCrowdedWindow});
    c.change(w.folder);
    int receivers = 0, replied = 0;
    ASSERT_TRUE(w.Send(receivers, replied)) << peer->Events();
    EXPECT_EQ(receivers, 1);
    EXPECT_EQ(replied, 1);
    const QJsonObject message = peer->TakeMessage("table.load.votable");
    ASSERT_FALSE(message.contains("read_error")) << message["read_error"].toString().toStdString();
    const QJsonArray got = message["rows"].toArray();
    ASSERT_EQ(got.size(), static_cast<qsizetype>(w.form.rows().size()));
    for (std::size_t i = 0; i < w.form.rows().size(); ++i)
      ExpectRow(got[static_cast<qsizetype>(i)].toArray(), w.form.rows()[i], static_cast<int>(i));
    EXPECT_TRUE(w.platform.messages.empty());
    peer->Forget();
  }
}

// A client that never replies: the table is served and its file kept until the wait for the
// replies ends, then neither; a client that refuses it is a reply like any other.
TEST(SampWindow, ATableIsRemovedWhenTheWaitForRepliesEnds) {
  NEED_ASTROPY();
  TempDir work;
  SampPeer peer(work.str(), {"hub", "--client", "mute:silent", "--client", "picky:error"});
  ASSERT_TRUE(peer.ready());
  qputenv("SAMP_HUB", QByteArray::fromStdString(peer.hubVariable()));
  ListWindow w(12);
  w.form.samp().SetLoadTimeout(std::chrono::seconds(3));
  QSignalSpy sent(&w.form.samp(), &SampLink::tableSent);
  QSignalSpy settled(&w.form.samp(), &SampLink::tableSettled);
  w.SendEntry().trigger();
  ASSERT_TRUE(sent.wait(10'000));
  EXPECT_EQ(sent[0][1].toInt(), 2);
  // Both clients have it; the silent one keeps it out.
  const QJsonObject mute = peer.Take(
      [](const QJsonObject& e) { return e["event"] == "message" && e["client"] == "mute"; });
  ASSERT_FALSE(mute.isEmpty());
  EXPECT_EQ(mute["rows"].toArray().size(), 12);
  ASSERT_TRUE(peer.Wait(
      [](const QJsonObject& e) { return e["event"] == "message" && e["client"] == "picky"; }));
  EXPECT_EQ(settled.size(), 0);
  EXPECT_EQ(w.form.samp().tablesOut(), 1);
  EXPECT_TRUE(QFile::exists(w.form.samp().tablePath()));
  ASSERT_TRUE(settled.wait(10'000));
  EXPECT_EQ(settled[0][0].toInt(), 1);  // the refusal
  EXPECT_EQ(settled[0][1].toInt(), 2);
  EXPECT_EQ(w.form.samp().tablesOut(), 0);
  EXPECT_FALSE(QFile::exists(w.form.samp().tablePath()));
  peer.Forget();
  peer.Send({{"cmd", "read"}, {"url", mute["params"].toObject()["url"]}});
  EXPECT_TRUE(
      peer.Take([](const QJsonObject& e) { return e["event"] == "table"; }).contains("error"));
}

// A client killed without unregistering keeps no other from the table, and a client that does
// not load it is named: each live client gets it, and one message says which failed and why.
// (A refused callAll to every client at once, which some hubs answer for one dead client, is
// never made.)
TEST(SampWindow, ADeadClientOrARefusalIsNamedAndTheOthersGetTheTable) {
  NEED_ASTROPY();
  TempDir work;
  SampPeer peer(work.str(), {"hub", "--client", "ghost:dead", "--client", "recorder", "--client",
                             "picky:error"});
  ASSERT_TRUE(peer.ready());
  qputenv("SAMP_HUB", QByteArray::fromStdString(peer.hubVariable()));
  ListWindow w(9);
  w.form.samp().SetLoadTimeout(std::chrono::seconds(3));
  QSignalSpy sent(&w.form.samp(), &SampLink::tableSent);
  QSignalSpy failed(&w.form.samp(), &SampLink::tableFailed);
  w.SendEntry().trigger();
  ASSERT_TRUE(failed.wait(20'000)) << peer.Events();
  ASSERT_EQ(sent.size(), 1);
  const QJsonObject got = peer.Take(
      [](const QJsonObject& e) { return e["event"] == "message" && e["client"] == "recorder"; });
  ASSERT_FALSE(got.isEmpty());
  EXPECT_EQ(got["rows"].toArray().size(), 9);
  ASSERT_EQ(w.platform.messages.size(), 1u);
  const QStringList lines = w.platform.messages[0].text.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 2) << w.platform.messages[0].text.toStdString();
  // As the hub has it: it refuses the call to a client it cannot reach, or passes it on and
  // the client never replies.
  EXPECT_TRUE(lines.contains("picky did not load the table: refused by the test"));
  const QString ghost = lines[lines[0].startsWith("ghost") ? 0 : 1];
  EXPECT_TRUE(ghost.startsWith("ghost could not be reached: ") ||
              ghost == "ghost did not reply within 3 s")
      << ghost.toStdString();
  EXPECT_EQ(w.platform.messages[0].title, "Send to SAMP clients");
  EXPECT_EQ(w.form.samp().tablesOut(), 0);
}

// The submenu names each client that takes tables; an entry of it sends to that client alone,
// the selected rows or the whole list.
TEST(SampWindow, OneClientChosenByNameGetsTheTableAlone) {
  NEED_ASTROPY();
  TempDir work;
  SampPeer peer(work.str(), {"hub", "--client", "topcat", "--client", "SAOImageDS9"});
  ASSERT_TRUE(peer.ready());
  qputenv("SAMP_HUB", QByteArray::fromStdString(peer.hubVariable()));
  const struct {
    const char* entry;
    std::vector<int> selected;
    qsizetype rows;
  } cases[] = {{"The whole list", {2}, 14}, {"Selected rows", {2, 3, 9}, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry);
    ListWindow w(14);
    w.form.starList.selectRows(c.selected);
    std::unique_ptr<QMenu> menu;
    QMenu* one = nullptr;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          menu = w.form.starList.contextMenu();
          for (QAction* action : menu->actions())
            if (action->isVisible() && action->text() == "Send to one SAMP client")
              one = action->menu();
          return one != nullptr;
        },
        10'000));
    QStringList names;
    QAction* chosen = nullptr;
    for (QAction* client : one->actions()) {
      names << client->text();
      if (client->text() == "SAOImageDS9")
        for (QAction* entry : client->menu()->actions())
          if (entry->text() == c.entry) chosen = entry;
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{"SAOImageDS9", "topcat"}));
    ASSERT_NE(chosen, nullptr);
    EXPECT_TRUE(chosen->isEnabled());
    QSignalSpy settled(&w.form.samp(), &SampLink::tableSettled);
    chosen->trigger();
    ASSERT_TRUE(settled.wait(20'000)) << peer.Events();
    EXPECT_EQ(settled[0][1].toInt(), 1);
    const QJsonObject got = peer.TakeMessage("table.load.votable");
    EXPECT_EQ(got["client"], "SAOImageDS9");
    EXPECT_EQ(got["rows"].toArray().size(), c.rows);
    EXPECT_TRUE(peer.TakeMessage("table.load.votable", 1'000).isEmpty());  // topcat got nothing
    EXPECT_TRUE(w.platform.messages.empty());
  }
}

// The rows of a table file as astropy reads it, one JSON array a row: null for a masked or NaN
// value, the gsc flag as a boolean.
const char* const kReadTable = R"(
import json, math, sys, warnings
warnings.simplefilter("ignore")
from astropy.table import Table
import numpy as np
table = Table.read(sys.argv[1], format=sys.argv[2])
print(json.dumps(table.colnames))
for row in table:
    values = []
    for name in table.colnames:
        v = row[name]
        if v is np.ma.masked or (isinstance(v, float) and math.isnan(v)):
            values.append(None)
        elif name == "gsc":
            values.append(bool(v))
        elif isinstance(v, (np.integer, int)):
            values.append(int(v))
        elif isinstance(v, (np.floating, float)):
            values.append(None if math.isnan(v) else float(v))
        else:
            values.append(str(v))
    print(json.dumps(values))
)";

// Create Catalog's types besides the text rows: each file, written through the export's safe
// writer, read back by astropy, every row against its record and in the list's order.
TEST(SaveAsData, CreateCatalogWritesTablesThatAstropyReads) {
  NEED_ASTROPY();
  TempDir work;
  const struct {
    const char* file;
    const char* astropyFormat;
  } cases[] = {{"stars.csv", "ascii.csv"}, {"stars.vot", "votable"}, {"stars.fits", "fits"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ListWindow w(75);
    const std::string path = work.File(c.file);
    w.platform.saveAnswers.push_back(QString::fromStdString(path));
    QTest::mouseClick(&w.form.exportButton, Qt::LeftButton);
    ASSERT_EQ(w.platform.saveRequests.size(), 1u);
    const SaveFileRequest& request = w.platform.saveRequests[0];
    EXPECT_EQ(request.filter, "*.txt");  // the text rows first, and the default
    EXPECT_EQ(request.defaultExtension, "txt");
    EXPECT_EQ(request.moreFilters, (QStringList{"CSV table (*.csv)", "VOTable (*.vot *.xml)",
                                                "FITS table (*.fits *.fit)"}));
    EXPECT_TRUE(w.platform.messages.empty());
    EXPECT_FALSE(w.form.creatingBanner.isVisible());

    const std::optional<std::string> peerPath = testing::PeerPathOf(path);
    ASSERT_TRUE(peerPath);
    QProcess python;
    python.start(testing::PeerPython(), {"-c", kReadTable, QString::fromStdString(*peerPath),
                                         QString::fromLatin1(c.astropyFormat)});
    ASSERT_TRUE(python.waitForFinished(60'000));
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    ASSERT_EQ(lines.size(), 76);
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).array(),
              (QJsonArray{"ra", "dec", "bmag", "rmag", "gsc", "field", "q"}));
    for (int i = 0; i < 75; ++i)
      ExpectRow(QJsonDocument::fromJson(lines[i + 1]).array(),
                w.form.rows()[static_cast<std::size_t>(i)], i);
  }
}

// Rows the user clicks or selects go to the client as rows of the table sent, which holds only
// the rows that were selected when it was sent.
TEST_F(HubTest, TheSelectionGoesToTheClientsAsRowsOfTheTableSent) {
  ListWindow w(80);
  w.form.starList.selectRows({10, 11, 12, 30, 31, 50});  // table rows 0 to 5
  int receivers = 0, replied = 0;
  ASSERT_TRUE(w.Send(receivers, replied));
  ASSERT_EQ(receivers, 1);
  const std::string id = w.form.samp().tableId();
  ASSERT_TRUE(w.form.broadcastAction().isEnabled());
  w.form.broadcastAction().setChecked(true);

  const struct {
    const char* name;
    std::vector<std::pair<int, Qt::KeyboardModifiers>> clicks;
    const char* mtype;
    std::vector<int> tableRows;
  } cases[] = {
      {"one row", {{30, {}}}, "table.highlight.row", {3}},
      {"another", {{12, {}}}, "table.highlight.row", {2}},
      {"several",
       {{11, {}}, {31, Qt::ControlModifier}, {50, Qt::ControlModifier}},
       "table.select.rowList",
       {1, 4, 5}},
      {"a range across rows not sent",
       {{10, {}}, {31, Qt::ShiftModifier}},
       "table.select.rowList",
       {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    peer->Forget();
    for (const auto& [row, keys] : c.clicks) w.ClickRow(row, keys);
    // The last message of the case is the one that counts: each click sends its own.
    QJsonObject message;
    ASSERT_TRUE(peer->Wait([&](const QJsonObject& e) {
      if (e["event"] != "message" || e["mtype"] != c.mtype) return false;
      const QJsonObject p = e["params"].toObject();
      std::vector<int> rows;
      if (p.contains("row"))
        rows.push_back(p["row"].toString().toInt());
      else
        for (const QJsonValue v : p["row-list"].toArray()) rows.push_back(v.toString().toInt());
      if (rows != c.tableRows) return false;
      message = e;
      return true;
    }));
    EXPECT_EQ(message["kind"], "notification");
    EXPECT_EQ(message["params"].toObject()["table-id"].toString().toStdString(), id);
  }

  // Not broadcasting: a click sends nothing.
  w.form.broadcastAction().setChecked(false);
  peer->Forget();
  w.ClickRow(50);
  EXPECT_FALSE(peer->Wait([](const QJsonObject& e) { return e["event"] == "message"; }, 1500));
}

// Rows another client highlights or selects in the table the window sent are selected in the
// list and scrolled to; rows of another table change nothing.
TEST_F(HubTest, RowsTheClientSelectsAreSelectedInTheListAndScrolledTo) {
  ListWindow w(400);
  std::vector<int> sent;
  for (int row = 100; row < 400; row += 3) sent.push_back(row);  // table row k is list row 100 + 3k
  w.form.starList.selectRows(sent);
  int receivers = 0, replied = 0;
  ASSERT_TRUE(w.Send(receivers, replied));
  w.form.starList.setCurrentRow(0);
  const QString id = QString::fromStdString(w.form.samp().tableId());
  const QString url = QString::fromStdString(w.form.samp().tableUrl());

  const struct {
    const char* name;
    QJsonObject command;
    std::vector<int> listRows;
  } cases[] = {
      {"a highlight",
       {{"cmd", "highlight"}, {"from", "recorder"}, {"table_id", id}, {"url", url}, {"row", 90}},
       {370}},
      {"a selection",
       {{"cmd", "select"},
        {"from", "recorder"},
        {"table_id", id},
        {"url", url},
        {"rows", QJsonArray{5, 2, 60}}},
       {106, 115, 280}},
      {"by its URL alone",
       {{"cmd", "highlight"}, {"from", "recorder"}, {"table_id", ""}, {"url", url}, {"row", 1}},
       {103}},
      {"rows beyond the table are left out",
       {{"cmd", "select"},
        {"from", "recorder"},
        {"table_id", id},
        {"url", url},
        {"rows", QJsonArray{0, 100, 5000}}},
       {100}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    w.form.starList.setCurrentRow(0);
    peer->Send(c.command);
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.form.starList.currentRow() == c.listRows.front(); }));
    std::vector<RowRange> expected;
    for (int row : c.listRows) expected.push_back({row, row});
    const auto& got = w.form.starList.selection().ranges();
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].first, expected[i].first);
      EXPECT_EQ(got[i].last, expected[i].last);
    }
    const int top = w.form.starList.topRow();
    EXPECT_LE(top, c.listRows.front());
    EXPECT_LT(c.listRows.front(), top + w.form.starList.visibleRows());
  }

  // Another table's rows: the list stays as it is.
  w.form.starList.setCurrentRow(7);
  peer->Send({{"cmd", "highlight"},
              {"from", "recorder"},
              {"table_id", "other"},
              {"url", "file:///nowhere.vot"},
              {"row", 3}});
  ASSERT_TRUE(peer->Wait([](const QJsonObject& e) { return e["event"] == "sent"; }));
  QTest::qWait(300);
  EXPECT_EQ(w.form.starList.currentRow(), 7);
}

// The hub shuts down while the window runs: the menu says so and the window goes on; a send
// after a new hub has started registers with that one.
TEST_F(HubTest, TheHubShuttingDownAndANewOne) {
  ListWindow w(20);
  int receivers = 0, replied = 0;
  ASSERT_TRUE(w.Send(receivers, replied));
  ASSERT_EQ(receivers, 1);
  peer->Send({{"cmd", "shutdown"}});
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w.form.samp().state() == SampLink::HubState::NoHub; }, 10'000));
  EXPECT_EQ(w.MenuTexts()[2], "Send selected rows to SAMP clients (no hub)");
  w.ClickRow(3);  // the window still takes the user's clicks
  EXPECT_EQ(w.form.starList.currentRow(), 3);

  TempDir again;
  SampPeer second(again.str(), {"hub", "--client", "second"});
  ASSERT_TRUE(second.ready());
  qputenv("SAMP_HUB", QByteArray::fromStdString(second.hubVariable()));
  // The menu, opened again, finds the new hub.
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return w.MenuTexts()[2] == "Send selected rows to SAMP clients"; }));
  // No line of a reason: the entries, and the new hub's client once it has named it.
  QStringList texts = w.MenuTexts();
  texts.removeAll("Send to one SAMP client");
  EXPECT_EQ(texts.size(), 5);
  ASSERT_TRUE(w.Send(receivers, replied));
  EXPECT_EQ(receivers, 1);
  EXPECT_EQ(w.MenuTexts()[2], "Send selected rows to SAMP clients");
  const QJsonObject message = second.TakeMessage("table.load.votable");
  ASSERT_FALSE(message.isEmpty());
  EXPECT_EQ(message["rows"].toArray().size(), 1);  // the one row selected by the click
}

// The window registers at start when a hub is running, and unregisters when it goes.
TEST_F(HubTest, RegistersAtStartAndUnregistersAtTheEnd) {
  const auto names = [&] {
    peer->Forget();
    peer->Send({{"cmd", "clients"}});
    const QJsonObject e = peer->Take([](const QJsonObject& e) { return e["event"] == "clients"; });
    QStringList found;
    for (const QJsonValue c : e["clients"].toArray()) found << c.toObject()["name"].toString();
    return found;
  };
  {
    ListWindow w(3);
    w.form.StartSamp();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return w.form.samp().state() == SampLink::HubState::Connected; }));
    EXPECT_TRUE(names().contains("Zarnak"));
  }
  EXPECT_FALSE(names().contains("Zarnak"));
}

// Hubs that are not there, answer nonsense or do not answer: the menu says so, with the
// reason on a line of its own, and the window goes on taking the user's input meanwhile; a send
// tells the user in one line and leaves no file behind.
TEST(SampWindow, NoHubAGarbageHubOrASilentOneIsShownOnTheMenu) {
  NEED_ASTROPY();
  TempDir silentWork, garbageWork;
  SampPeer silent(silentWork.str(), {"silent"});
  ASSERT_TRUE(silent.ready());
  SampPeer garbage(garbageWork.str(), {"garbage", "--kind", "html"});
  ASSERT_TRUE(garbage.ready());
  const struct {
    const char* name;
    std::string hub;
    const char* text;
    const char* reason;  // a part of the reason the menu gives
  } cases[] = {
      {"no hub",
       "std-lockurl:" +
           samp::FileUrlOfPath(silentWork.File("no-such-lockfile"), samp::kWindowsPaths),
       "Send selected rows to SAMP clients (no hub)", "no-such-lockfile"},
      {"a hub answering nonsense", garbage.hubVariable(),
       "Send selected rows to SAMP clients (failed)", "127.0.0.1"},
      {"a silent hub", silent.hubVariable(),
       "Send selected rows to SAMP clients (hub not answering)", "127.0.0.1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    qputenv("SAMP_HUB", QByteArray::fromStdString(c.hub));
    ListWindow w(10);
    w.form.StartSamp();
    // The window's patience runs out first, and then the call's own bound, whose message
    // names the hub.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          const QStringList texts = w.MenuTexts();
          if (texts.size() != 6 || texts[2] != c.text) return false;
          // The reason in full on the entry's tooltip, and on the line below as far as it fits.
          const QString tip = w.form.sendWholeListAction().toolTip(), line = texts[5];
          return tip.contains(c.reason) &&
                 (line == tip || (line.endsWith(QChar(0x2026)) && tip.startsWith(line.chopped(1))));
        },
        5'000))
        << w.MenuTexts().join(" | ").toStdString();
    // The window takes clicks while the hub keeps it waiting.
    w.ClickRow(4);
    EXPECT_EQ(w.form.starList.currentRow(), 4);
    // A send goes nowhere: one line says so, and its file does not stay.
    w.form.starList.setCurrentRow(-1);
    QSignalSpy sent(&w.form.samp(), &SampLink::tableSent);
    w.SendEntry().trigger();
    ASSERT_TRUE(sent.wait(10'000));
    EXPECT_EQ(sent[0][1].toInt(), -1);
    EXPECT_EQ(w.form.samp().tablesOut(), 0);
    EXPECT_FALSE(QFile::exists(w.form.samp().tablePath()));
    EXPECT_EQ(w.MenuTexts()[2], c.text);
    ASSERT_EQ(w.platform.messages.size(), 1u);
    EXPECT_FALSE(w.platform.messages[0].text.contains('\n'));
    if (std::string(c.name) == "no hub") {
      EXPECT_EQ(w.platform.messages[0].text, "No SAMP hub is running.");
    }
    EXPECT_FALSE(w.form.broadcastAction().isEnabled());
  }
}

TEST(SampWindow, SentRowsMapTableRowsAndListRows) {
  const SentRows sent({{2, 4}, {10, 10}, {20, 22}});
  EXPECT_EQ(sent.size(), 7);
  const std::pair<int, std::int64_t> pairs[] = {{2, 0}, {4, 2}, {10, 3}, {20, 4}, {22, 6}};
  for (const auto& [list, table] : pairs) {
    EXPECT_EQ(sent.TableRowOf(list), table) << list;
    EXPECT_EQ(sent.ListRowOf(table), list) << table;
  }
  for (int list : {0, 1, 5, 9, 11, 19, 23}) EXPECT_EQ(sent.TableRowOf(list), -1) << list;
  for (std::int64_t table : {-1, 7, 100}) EXPECT_EQ(sent.ListRowOf(table), -1) << table;
}

}  // namespace
}  // namespace zarnak
