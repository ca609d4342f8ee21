// zarnak-query's target lists read a batch at a time: the output of any batch size is the
// output of one batch; a list read as a stream (standard input) lists what the same file lists;
// a bad line is reported by its line wherever it lies.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

// Every zone, stars in four of them, some near several targets, some near none.
void WriteStars(const TempDir& dir) {
  std::map<int, std::vector<ZoneRecord>> zones;
  zones[825] = {Star(RaOfHours(5.5), SpdOfDec(-5.5)),
                Star(RaOfHours(5.52), SpdOfDec(-5.3), 300, 120),
                Star(RaOfHours(5.6), SpdOfDec(-4.5), 180, 170), Star(RaOfHours(7), SpdOfDec(-5))};
  zones[900] = {Star(RaOfHours(5.55), SpdOfDec(1)), Star(RaOfHours(5.56), SpdOfDec(1.2), 90, 95)};
  zones[1725] = {Star(RaOfHours(12), SpdOfDec(83), 120, 110)};
  zones[0] = {Star(RaOfHours(0.01), SpdOfDec(-89.9), 140, 130)};
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
    WriteZone(dir, zone, zones[zone]);
}

// Names that each format quotes or escapes, targets that share stars, and one with none.
const char kTargets[] =
    "# a list of nine\n"
    "\"a, b\" 5:30:0 -5:30:0\n"
    "\"say \"\"hi\"\"\" 5.51 -5.4\n"
    "<&> 5.6 -4.5\r\n"
    "\xC3\x89toile 5.55 1.1\n"
    "\n"
    "nothing 18 40\n"
    "pole 0 -90\n"
    "north 12 83\n"
    "twice 5.5 -5.5\n"
    "again 7 -5\n";

// The listing of `args` with the given batch size ("" for the default), as bytes: standard
// output, or the file it writes with --output.
std::string Listing(const TempDir& dir, std::vector<std::string> args, const std::string& batch,
                    const std::string& output) {
  if (!output.empty()) args.insert(args.end(), {"--output", dir.File(output)});
  const std::string environment =
      batch.empty() ? "LC_ALL=C" : "LC_ALL=C ZARNAK_QUERY_TARGET_BATCH=" + batch;
  const QueryRun run = Query(dir, args, environment);
  EXPECT_EQ(run.status, 0) << batch << "\n" << run.err;
  return output.empty() ? run.out : dir.Read(output);
}

TEST(ZarnakQueryTargetBatches, EveryBatchSizeWritesTheBytesOfOneBatch) {
  TempDir dir;
  WriteStars(dir);
  dir.Write("targets.txt", kTargets);
  const std::vector<std::string> base = {"--catalog", dir.str(), "--targets",
                                         dir.File("targets.txt")};
  const std::vector<std::vector<std::string>> modes = {
      {"--radius", "60"},
      {"--radius", "90", "--sort", "dist", "--limit", "2"},
      {"--radius", "60", "--sort", "rmag"},
      {"--radius", "30", "--nearest"},
  };
  const std::vector<std::string> formats = {"csv", "tsv", "votable", "votable-binary2", "fits"};
  for (const std::vector<std::string>& mode : modes)
    for (const std::string& format : formats) {
      std::vector<std::string> args = base;
      args.insert(args.end(), mode.begin(), mode.end());
      args.insert(args.end(), {"--format", format});
      const std::string output = format == "fits" ? "list.fits" : "";
      SCOPED_TRACE(format + " " + mode[1] + (mode.size() > 2 ? " " + mode[2] : ""));
      const std::string whole = Listing(dir, args, "", output);
      ASSERT_GT(whole.size(), 200u);
      // Every target is in it (and the one without a star with --nearest).
      if (format == "csv") {
        for (const char* name : {"\"a, b\"", "twice", "again", "north", "pole"})
          EXPECT_NE(whole.find(std::string("\n") + name + ","), std::string::npos) << name;
      }
      for (const std::string batch : {"1", "2", "4", "9", "100"})
        EXPECT_EQ(Listing(dir, args, batch, output), whole) << "a batch of " << batch;
    }
}

TEST(ZarnakQueryTargetBatches, StandardInputListsWhatTheFileLists) {
  TempDir dir;
  WriteStars(dir);
  dir.Write("targets.txt", kTargets);
  for (const std::string format : {"csv", "votable-binary2"}) {
    const std::vector<std::string> tail = {"--radius", "60", "--format", format};
    std::vector<std::string> fromFile = {"--catalog", dir.str(), "--targets",
                                         dir.File("targets.txt")};
    std::vector<std::string> fromInput = {"--catalog", dir.str(), "--targets", "-"};
    fromFile.insert(fromFile.end(), tail.begin(), tail.end());
    fromInput.insert(fromInput.end(), tail.begin(), tail.end());
    const QueryRun file = Query(dir, fromFile);
    ASSERT_EQ(file.status, 0) << file.err;
    for (const std::string environment : {"LC_ALL=C", "LC_ALL=C ZARNAK_QUERY_TARGET_BATCH=2"}) {
      const QueryRun input = Query(dir, fromInput, environment, dir.File("targets.txt"));
      EXPECT_EQ(input.status, 0) << input.err;
      EXPECT_EQ(input.out, file.out) << format << " " << environment;
      EXPECT_EQ(input.err, file.err);
    }
  }
}

TEST(ZarnakQueryTargetBatches, ABadLineOfALaterBatchIsReportedByItsLine) {
  TempDir dir;  // no catalogue for the file: a search would fail with exit code 1
  WriteStars(dir);
  std::string text = kTargets;
  text += "fine 1 2\nbroken 1\n";  // line 13
  dir.Write("t.txt", text);
  const std::string batch = "LC_ALL=C ZARNAK_QUERY_TARGET_BATCH=2";

  // A file is checked whole before anything is searched: nothing is written.
  const QueryRun file = Query(
      dir, {"--catalog", dir.File("nowhere"), "--targets", dir.File("t.txt"), "--radius", "60"},
      batch);
  EXPECT_EQ(file.status, 2);
  EXPECT_NE(file.err.find(dir.File("t.txt") + ", line 13: expected NAME RA DEC, found 2 fields"),
            std::string::npos)
      << file.err;
  EXPECT_EQ(file.out, "");
  EXPECT_EQ(file.err.find("Matching entries"), std::string::npos) << file.err;

  // Standard input is checked as it is read: the line is found after the first batches were
  // searched, and an --output file is left as it was.
  dir.Write("old.csv", "an older list\n");
  const QueryRun input = Query(
      dir,
      {"--catalog", dir.str(), "--targets", "-", "--radius", "60", "--output", dir.File("old.csv")},
      batch, dir.File("t.txt"));
  EXPECT_EQ(input.status, 2);
  EXPECT_NE(input.err.find("standard input, line 13: expected NAME RA DEC, found 2 fields"),
            std::string::npos)
      << input.err;
  EXPECT_EQ(dir.Read("old.csv"), "an older list\n");

  // A bad first line of standard input is found before the search, as a file's is.
  dir.Write("first.txt", "a 25 2\n");
  const QueryRun first =
      Query(dir, {"--catalog", dir.File("nowhere"), "--targets", "-", "--radius", "1"}, "LC_ALL=C",
            dir.File("first.txt"));
  EXPECT_EQ(first.status, 2);
  EXPECT_NE(first.err.find("standard input, line 1: RA (hours): 25 is outside 0 to 24"),
            std::string::npos)
      << first.err;
  EXPECT_EQ(first.out, "");
}

TEST(ZarnakQueryTargetBatches, WhatAStreamCannotDoIsSaid) {
  TempDir dir;
  WriteStars(dir);
  dir.Write("targets.txt", kTargets);
  dir.Write("empty.txt", "# nothing\n");
  const QueryRun empty = Query(dir, {"--catalog", dir.str(), "--targets", "-", "--radius", "1"},
                               "LC_ALL=C", dir.File("empty.txt"));
  EXPECT_EQ(empty.status, 2);
  EXPECT_NE(empty.err.find("the target list standard input holds no target"), std::string::npos)
      << empty.err;

  // A FITS table's target column is as wide as the widest name, known only by a first pass.
  const QueryRun fits = Query(dir,
                              {"--catalog", dir.str(), "--targets", "-", "--radius", "1",
                               "--format", "fits", "--output", dir.File("t.fits")},
                              "LC_ALL=C", dir.File("targets.txt"));
  EXPECT_EQ(fits.status, 2);
  EXPECT_NE(fits.err.find("--format fits needs the target list in a file, not standard input"),
            std::string::npos)
      << fits.err;
  EXPECT_FALSE(std::filesystem::exists(dir.File("t.fits")));

  // A line longer than any target needs is refused by its number, not held.
  dir.Write("long.txt", "a 1 2\n" + std::string(3 << 20, 'x') + " 1 2\n");
  const QueryRun longLine =
      Query(dir, {"--catalog", dir.str(), "--targets", dir.File("long.txt"), "--radius", "1"});
  EXPECT_EQ(longLine.status, 2);
  EXPECT_NE(longLine.err.find("long.txt, line 2: longer than 1048576 bytes"), std::string::npos)
      << longLine.err;
}

}  // namespace
}  // namespace zarnak::testing
