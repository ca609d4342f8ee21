// The data formats' writer on its own: what it writes never depends on how many threads format
// it or on how the stars come in batches.
#include "tools/star_formats.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tools/sample_catalog.h"

namespace zarnak {
namespace {

// Gathers the writer's output in memory, so whole listings can be compared however the writer cuts
// its calls. Write accepts everything, which means a failing sink is not exercised here.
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
  // The fixed seed repeats the same stars on each run of a build. The order in which the arguments
  // of MagnitudeWord draw from it is the compiler's choice, so compare listings within one run,
  // not with stored text.
  std::mt19937 random(7);
  std::vector<ListedStar> stars(count);
  for (std::size_t i = 0; i < count; ++i) {
    ListedStar& s = stars[i];
    s.record = {static_cast<std::uint32_t>(random() % 129'600'000),
                static_cast<std::uint32_t>(random() % 64'800'000),
                MagnitudeWord(random() % 3, random() % 1000, random() % 1000, random() % 1000,
                              random() % 5 == 0)};
    // The integer division comes first and rounds down to a band of 7.5 degrees: spd 48,693,900
    // gives 18, hence zone 1350. The largest is 23 * 75 = 1725.
    s.zone = static_cast<std::uint16_t>(s.record.spd / 2'700'000 * 75);
    s.number = i % 97 == 5 ? 0 : static_cast<std::uint32_t>(i + 1);  // now and then no star
    // Needs targets above 0, and no more than the names handed to the writer, as this is an index
    // into them.
    s.target = static_cast<std::uint32_t>(i % targets);
    s.distanceArcmin = (random() % 1'000'000) / 997.0;
  }
  return stars;
}

// Takes the options by value, so setting workers leaves the caller's untouched. batch must be
// above 0, or the loop would not advance.
std::string Written(const std::vector<ListedStar>& stars, FormatOptions options, unsigned workers,
                    std::size_t batch) {
  options.workers = workers;
  StringSink sink;
  ListingWriter writer(sink, options);
  for (std::size_t at = 0; at < stars.size(); at += batch) {
    // The last batch is cut to what is left: 270,000 stars by 65,536 end with one of 7,856.
    const std::vector<ListedStar> part(
        stars.begin() + static_cast<std::ptrdiff_t>(at),
        stars.begin() + static_cast<std::ptrdiff_t>(std::min(stars.size(), at + batch)));
    EXPECT_TRUE(writer.Add(part));
  }
  EXPECT_TRUE(writer.Finish());
  return sink.text;
}

TEST(ListingWriter, TheSameBytesFromOneThreadAndFromEveryCoreInAnyBatches) {
  // Three names for the three targets of ManyStars, with a two-byte letter, markup characters and
  // both quotes.
  const std::vector<std::string> names = {"M 42", "\xC3\x89toile <&> \"'", "x"};
  const std::vector<ListedStar> stars = ManyStars(270'000, 3);
  for (const ListFormat format : {ListFormat::Rows, ListFormat::Csv, ListFormat::Tsv,
                                  ListFormat::VoTable, ListFormat::VoTableBinary2})
    for (const auto& [targets, unplaced] :
         {std::pair{false, false}, std::pair{true, false}, std::pair{false, true}}) {
      if (unplaced && format == ListFormat::Rows) continue;
      FormatOptions options;
      options.format = format;
      options.distance = targets;
      options.targetNames = targets ? &names : nullptr;
      options.unplaced = unplaced;
      SCOPED_TRACE(static_cast<int>(format));
      SCOPED_TRACE(targets ? "with targets" : "without targets");
      SCOPED_TRACE(unplaced ? "without places" : "with places");
      const std::string one = Written(stars, options, 0, stars.size());
      // A floor on the size, 8,100,000 or 10,800,000 bytes, so that two empty or truncated
      // listings cannot pass as equal.
      EXPECT_GT(one.size(), stars.size() * (unplaced ? 30 : 40));
      for (const auto& [workers, batch] :
           {std::pair{FormatOptions::kEveryCore, stars.size()}, std::pair{3u, std::size_t{65'536}},
            std::pair{FormatOptions::kEveryCore, std::size_t{1'001}}})
        EXPECT_TRUE(Written(stars, options, workers, batch) == one)
            << workers << " workers, batches of " << batch;
    }
}

// Rows without their place (the window's list): the columns of the data formats but the id, and
// every row a star, whatever its record number says.
TEST(ListingWriter, RowsWithoutPlacesHaveNoIdAndAreAllStars) {
  ListedStar star;
  // Positions count 360,000 to the degree: 20,000,000 is 55.55555556, and 48,693,900 less 90
  // degrees is 45.26083333. Blue 150 is written 15.0; red 251 leaves its column empty.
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
    FormatOptions options;
    options.format = c.format;
    options.unplaced = c.unplaced;
    // A new sink for each case, since text only grows.
    StringSink sink;
    ASSERT_TRUE(WriteListing(sink, {star}, options));
    EXPECT_EQ(sink.text, c.expected);
  }
  FormatOptions votable;
  votable.format = ListFormat::VoTable;
  votable.unplaced = true;
  votable.description = "Sent from the window";
  StringSink sink;
  ASSERT_TRUE(WriteListing(sink, {star}, votable));
  EXPECT_EQ(sink.text.find("name=\"id\""), std::string::npos);
  EXPECT_NE(sink.text.find("<DESCRIPTION>Sent from the window</DESCRIPTION>"), std::string::npos);
  EXPECT_NE(sink.text.find("<TD>55.55555556</TD>"), std::string::npos);
}

}  // namespace
}  // namespace zarnak
