// The table writer on its own: what it writes never depends on how many threads format it, on
// how the stars come in batches, or on how the search's threads cut a rectangle into runs when
// they make its text themselves.
#include "formats/table_writer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalog/sample_catalog.h"
#include "catalog/search.h"
#include "formats/star_values.h"
#include "tests/support/temp_dir.h"

namespace zarnak {
namespace {

class StringSink : public ByteSink {
 public:
  bool Write(const char* data, std::size_t size) override {
    text.append(data, size);
    return true;
  }
  std::string text;
};

// Stars of every kind: flagged, unreliable magnitudes, every target, and empty rows.
std::vector<ListedStar> ManyStars(std::size_t count, std::uint32_t targets) {
  std::mt19937 random(7);
  std::vector<ListedStar> stars(count);
  for (std::size_t i = 0; i < count; ++i) {
    ListedStar& s = stars[i];
    s.record = {static_cast<std::uint32_t>(random() % 129'600'000),
                static_cast<std::uint32_t>(random() % 64'800'000),
                MagnitudeWord(random() % 3, random() % 1000, random() % 1000, random() % 1000,
                              random() % 5 == 0)};
    s.zone = static_cast<std::uint16_t>(s.record.spd / 2'700'000 * 75);
    s.number = i % 97 == 5 ? 0 : static_cast<std::uint32_t>(i + 1);  // now and then no star
    s.target = static_cast<std::uint32_t>(i % targets);
    s.distanceArcmin = (random() % 1'000'000) / 997.0;
  }
  return stars;
}

std::string Written(const std::vector<ListedStar>& stars, TableOptions options, unsigned workers,
                    std::size_t batch) {
  options.workers = workers;
  StringSink sink;
  const std::unique_ptr<TableWriter> writer = MakeTableWriter(sink, options);
  for (std::size_t at = 0; at < stars.size(); at += batch) {
    const std::vector<ListedStar> part(
        stars.begin() + static_cast<std::ptrdiff_t>(at),
        stars.begin() + static_cast<std::ptrdiff_t>(std::min(stars.size(), at + batch)));
    EXPECT_TRUE(writer->Add(part));
  }
  EXPECT_TRUE(writer->Finish());
  return sink.text;
}

// The whole table of `stars` at once: head, rows, end. False when a write failed.
bool WriteListing(ByteSink& sink, const std::vector<ListedStar>& stars,
                  const TableOptions& options) {
  const std::unique_ptr<TableWriter> writer = MakeTableWriter(sink, options);
  return writer->Add(stars) && writer->Finish();
}

// A field's degrees as the text formats write them: RA, and dec (SPD less the equator's).
std::string DegreesOfRa(std::uint32_t ra) {
  char text[24];
  return std::string(text, PutDegrees(text, ra));
}
std::string DegreesOfSpd(std::uint32_t spd) {
  char text[24];
  return std::string(text, PutDegrees(text, std::int64_t{spd} - kSpdOfEquator));
}

// The degrees of a field in 1/360 000, 8 decimals rounded half up, and "ZZZZ-NNNNNNNN", made
// here the slow way: the edges of every digit and a million fields and numbers at random.
TEST(StarValues, DegreesAndIdsHaveTheirDigitsInPlace) {
  const auto degrees = [](std::int64_t units) {
    const std::uint64_t rounded = (static_cast<std::uint64_t>(std::llabs(units)) * 2500 + 4) / 9;
    char text[40];
    std::snprintf(text, sizeof text, "%s%llu.%08llu", units < 0 ? "-" : "",
                  static_cast<unsigned long long>(rounded / 100'000'000),
                  static_cast<unsigned long long>(rounded % 100'000'000));
    return std::string(text);
  };
  const auto id = [](std::uint16_t zone, std::uint32_t number) {
    char text[40];
    std::snprintf(text, sizeof text, "%04u-%08u", unsigned{zone}, unsigned{number});
    return std::string(text);
  };
  std::vector<std::uint32_t> values = {0, 1, 9, 10, 99, 100, 35'999, 36'000, 359'999, 360'000};
  for (std::uint32_t power = 1; power <= 100'000'000; power *= 10)
    for (std::uint32_t v : {power - 1, power, power + 1, 99 * power / 10 + 9}) values.push_back(v);
  std::mt19937 random(11);
  for (int i = 0; i < 1'000'000; ++i) values.push_back(static_cast<std::uint32_t>(random()));
  for (const std::uint32_t v : values) {
    const std::uint32_t field = v % 129'600'000, spd = v % 64'800'001;
    ASSERT_EQ(DegreesOfRa(field), degrees(field)) << field;
    ASSERT_EQ(DegreesOfSpd(spd), degrees(std::int64_t{spd} - kSpdOfEquator)) << spd;
    ListedStar star;
    star.zone = static_cast<std::uint16_t>(v % 1800);
    star.number = v % 100'000'000;
    ASSERT_EQ(StarId(star), id(star.zone, star.number)) << v;
  }
}

TEST(TableWriter, TheSameBytesFromOneThreadAndFromEveryCoreInAnyBatches) {
  const std::vector<std::string> names = {"M 42", "\xC3\x89toile <&> \"'", "x"};
  const std::vector<ListedStar> stars = ManyStars(270'000, 3);
  for (const ListFormat format : {ListFormat::Rows, ListFormat::Csv, ListFormat::Tsv,
                                  ListFormat::VoTable, ListFormat::VoTableBinary2})
    for (const auto& [targets, unplaced] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
      if (unplaced && format == ListFormat::Rows) continue;
      TableOptions options;
      options.format = format;
      options.columns.distance = targets;
      options.columns.targetNames = targets ? &names : nullptr;
      options.columns.id = !unplaced;
      SCOPED_TRACE(static_cast<int>(format));
      SCOPED_TRACE(targets ? "with targets" : "without targets");
      SCOPED_TRACE(unplaced ? "without places" : "with places");
      const std::string one = Written(stars, options, 0, stars.size());
      EXPECT_GT(one.size(), stars.size() * (unplaced ? 30 : 40));
      for (const auto& [workers, batch] :
           {std::pair{TableOptions::kEveryCore, stars.size()}, std::pair{3u, std::size_t{65'536}},
            std::pair{TableOptions::kEveryCore, std::size_t{1'001}}})
        EXPECT_TRUE(Written(stars, options, workers, batch) == one)
            << workers << " workers, batches of " << batch;
    }
}

// Rows without their place (the window's list): the columns of the data formats but the id, and
// every row a star, whatever its record number says.
TEST(TableWriter, RowsWithoutPlacesHaveNoIdAndAreAllStars) {
  ListedStar star;
  star.record = {20'000'000, 48'693'900, MagnitudeWord(0, 7, 150, 251, true)};
  const struct {
    ListFormat format;
    bool unplaced;
    std::string expected;
  } cases[] = {
      {ListFormat::Csv, true,
       "ra,dec,bmag,rmag,gsc,field,q\n55.55555556,45.26083333,15.0,,1,7,0\n"},
      {ListFormat::Tsv, true,
       "ra\tdec\tbmag\trmag\tgsc\tfield\tq\n55.55555556\t45.26083333\t15.0\t\t1\t7\t0\n"},
      {ListFormat::Csv, false,
       "id,ra,dec,bmag,rmag,gsc,field,q\n,,,,,,,\n"},  // a target's empty row
  };
  for (const auto& c : cases) {
    TableOptions options;
    options.format = c.format;
    options.columns.id = !c.unplaced;
    StringSink sink;
    ASSERT_TRUE(WriteListing(sink, {star}, options));
    EXPECT_EQ(sink.text, c.expected);
  }
  TableOptions votable;
  votable.format = ListFormat::VoTable;
  votable.columns.id = false;
  votable.votable.description = "Sent from the window";
  StringSink sink;
  ASSERT_TRUE(WriteListing(sink, {star}, votable));
  EXPECT_EQ(sink.text.find("name=\"id\""), std::string::npos);
  EXPECT_NE(sink.text.find("<DESCRIPTION>Sent from the window</DESCRIPTION>"), std::string::npos);
  EXPECT_NE(sink.text.find("<TD>55.55555556</TD>"), std::string::npos);
  // BINARY2 without the id: the flags (rmag null), ra, dec, bmag, rmag, gsc, field and q.
  votable.format = ListFormat::VoTableBinary2;
  StringSink binary;
  ASSERT_TRUE(WriteListing(binary, {star}, votable));
  EXPECT_EQ(binary.text.find("name=\"id\""), std::string::npos);
  EXPECT_NE(binary.text.find("EEBLxxxxxxxyQEahYvyWL8lBcAAAf8AAAFQABwAA"), std::string::npos)
      << binary.text;
}

// A rectangle's text made by the search's threads, run by run (BINARY2's rows made binary there
// and put in base64 by the writer, whose groups and lines run on from run to run), is what the
// writer makes of the same stars handed to it, however the runs are cut and however many
// threads scan them: runs of a few records, many of them empty.
TEST(TableWriter, TheSameBytesFromTheSearchsThreadsInAnyRuns) {
  testing::TempDir dir;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
    std::string error;
    ASSERT_TRUE(WriteZoneFiles(dir.str(), zone, SampleZone(zone, 400'000, 3), error)) << error;
  }
  const QueryWindow window{1.0, 3.5, -60, 70, 25, -2};
  std::vector<ListedStar> stars;
  ASSERT_TRUE(ReadCatalogStars(window, dir.str(), [&](std::vector<ListedStar>& batch) {
                stars.insert(stars.end(), batch.begin(), batch.end());
              }).ok());
  ASSERT_GT(stars.size(), 20'000u);
  for (const ListFormat format :
       {ListFormat::Csv, ListFormat::Tsv, ListFormat::VoTable, ListFormat::VoTableBinary2}) {
    SCOPED_TRACE(static_cast<int>(format));
    TableOptions options;
    options.format = format;
    const std::string expected = Written(stars, options, 0, stars.size());
    for (const SearchOptions& way : {SearchOptions{.workers = 0}, SearchOptions{},
                                     SearchOptions{.workers = 3, .partRecords = 7},
                                     SearchOptions{.workers = 6, .partRecords = 1'000}}) {
      StringSink sink;
      const std::unique_ptr<TableWriter> writer = MakeTableWriter(sink, options);
      ASSERT_NE(writer->RunFormat(), nullptr);
      std::size_t listed = 0;
      bool ok = true;
      const SearchOutcome outcome = ReadCatalogText(
          window, dir.str(), *writer->RunFormat(),
          [&](const std::string& text, std::size_t count) {
            listed += count;
            ok = ok && writer->AddText(text);
          },
          way);
      EXPECT_TRUE(outcome.ok());
      EXPECT_TRUE(ok && writer->Finish());
      EXPECT_EQ(listed, stars.size());
      EXPECT_TRUE(sink.text == expected)
          << way.workers << " workers, runs of " << way.partRecords << ": " << sink.text.size()
          << " bytes against " << expected.size();
    }
  }
}

}  // namespace
}  // namespace zarnak
