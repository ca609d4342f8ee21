// zarnak-query as a process: its arguments, its output and its exit codes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

const char* kHeaderLf = "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\n";

TEST(ZarnakQuery, ListsTheRectangleUnderTheHeader) {
  TempDir dir;
  WriteTwoZones(dir);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int rows;
  } cases[] = {
      {"sexagesimal",
       {"--ra1", "5:30:0", "--ra2", "5:40:0", "--dec1", "-5:30:0", "--dec2", "+2:0:0"},
       3},
      {"decimal, = form", {"--ra1=5.5", "--ra2=5.6", "--dec1=-5.5", "--dec2=-4.5"}, 2},
      {"negative as its own word",
       {"--ra1", "5.5", "--ra2", "5.6", "--dec1", "-5.5", "--dec2", "-5"},
       1},
      {"magnitude band",
       {"--ra1", "5.5", "--ra2", "5.6", "--dec1", "-6", "--dec2", "-4", "--faint", "13"},
       1},
      {"nothing there", {"--ra1", "10", "--ra2", "11", "--dec1", "-6", "--dec2", "-4"}, 0},
      // "-0" is 0, as it reads.
      {"minus zero", {"--ra1", "-0", "--ra2", "5.6", "--dec1", "-5.5", "--dec2", "-0"}, 2},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--catalog", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QueryRun run = Query(dir, args);
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.rfind(kHeaderLf, 0), 0u) << c.name;
    EXPECT_EQ(run.out.size(), 52u + 55u * c.rows) << c.name << "\n" << run.out;
    EXPECT_EQ(run.err, "Matching entries: " + std::to_string(c.rows) + "\n") << c.name;
  }
}

// The band: a rectangle takes the filters dialog's (-2.0 to 25.0) unless told otherwise; a cone
// and a target list take none and list every star of their cones, magnitudes above 25.0 too. A
// star goes only when both its magnitudes lie outside the band on the same side.
TEST(ZarnakQuery, ConesListEveryStarAndTheBandDropsOnlyStarsOutsideItOnOneSide) {
  TempDir dir;
  WriteZone(dir, 825,
            {Star(RaOfHours(23.99), SpdOfDec(-0.5), 540, 816),     // both above 25.0
             Star(RaOfHours(23.991), SpdOfDec(-0.5), 60, 165),     // blue 6.0, red 16.5
             Star(RaOfHours(23.992), SpdOfDec(-0.5), 120, 130)});  // 12.0 and 13.0
  dir.Write("targets.txt", "t 23.991 -0.5\n");
  const std::vector<std::string> cone = {"--ra", "23.991", "--dec", "-0.5", "--radius", "5"};
  const std::vector<std::string> box = {"--ra1",  "23.9", "--ra2",  "24",
                                        "--dec1", "-1",   "--dec2", "-0.1"};
  const std::vector<std::string> targets = {
      "--targets", dir.File("targets.txt"), "--radius", "5", "--format", "csv"};
  const auto with = [](std::vector<std::string> args, std::vector<std::string> more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::size_t rows;
  } cases[] = {
      {"a cone lists every star", cone, 3},
      {"a target list lists every star", targets, 3},
      {"a rectangle keeps the dialog's band", box, 2},
      {"a rectangle to the faintest magnitude", with(box, {"--faint", "99.9"}), 3},
      {"a cone with a faint end", with(cone, {"--faint", "25"}), 2},
      {"straddling the band passes", with(cone, {"--bright", "10", "--faint", "15"}), 2},
      {"both brighter than the band go", with(cone, {"--bright", "14"}), 2},
      {"both fainter than the band go", with(cone, {"--faint", "11"}), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"--catalog", dir.str()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const QueryRun run = Query(dir, args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "Matching entries: " + std::to_string(c.rows) + "\n");
  }
}

TEST(ZarnakQuery, DefaultsAreTheFiltersDialogDefaults) {
  TempDir dir;
  // 0 h 0 m 0 s to 0 h 2 m 0 s, 0 to +10': the first star is inside, the others just outside.
  WriteZone(dir, 900,
            {Star(RaOfHours(1.0 / 60), SpdOfDec(5.0 / 60)),
             Star(RaOfHours(2.01 / 60), SpdOfDec(5.0 / 60)),
             Star(RaOfHours(1.0 / 60), SpdOfDec(10.5 / 60))});
  const QueryRun run = Query(dir, {"--catalog", dir.str()});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            std::string(kHeaderLf) + "00h  01m  00.00s    +00g  05m  00.00s   15.0    14.0  \n");
}

TEST(ZarnakQuery, RowsUseTheLocaleDecimalSymbol) {
  TempDir dir;
  WriteZone(dir, 1350, {Star(20000000, 48693900)});
  const std::vector<std::string> args = {"--catalog", dir.str(), "--ra1", "3.7",    "--ra2",
                                         "3.71",      "--dec1",  "45",    "--dec2", "46"};
  // A locale with a decimal comma, compiled into the test's folder from the system's sources.
  const std::string made =
      "localedef -i de_DE -f UTF-8 " + dir.File("de_DE.UTF-8") + " 2>/dev/null";
  if (std::system(made.c_str()) != 0 && !std::filesystem::exists(dir.File("de_DE.UTF-8")))
    GTEST_SKIP() << "localedef cannot make a locale with a decimal comma here";
  const QueryRun run = Query(dir, args, "LOCPATH=" + dir.str() + " LC_ALL=de_DE.UTF-8");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(52), "03h  42m  13,33s    +45g  15m  39,00s   15,0    14,0  \n");
}

// A decimal symbol of two bytes (Pashto's Arabic decimal separator) cannot stand in a row's one
// column: the rows keep the point, as the window's do, and stay plain text.
TEST(ZarnakQuery, ADecimalSymbolOfMoreThanOneByteFallsBackToThePoint) {
  TempDir dir;
  WriteZone(dir, 1350, {Star(20000000, 48693900)});
  const std::string made =
      "localedef -i ps_AF -f UTF-8 " + dir.File("ps_AF.UTF-8") + " 2>/dev/null";
  if (std::system(made.c_str()) != 0 && !std::filesystem::exists(dir.File("ps_AF.UTF-8")))
    GTEST_SKIP() << "localedef cannot make the Pashto locale here";
  const QueryRun run = Query(
      dir,
      {"--catalog", dir.str(), "--ra1", "3.7", "--ra2", "3.71", "--dec1", "45", "--dec2", "46"},
      "LOCPATH=" + dir.str() + " LC_ALL=ps_AF.UTF-8");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.substr(52), "03h  42m  13.33s    +45g  15m  39.00s   15.0    14.0  \n");
}

// Every argument the tool refuses, of the rectangle, the cone, the target list, the data
// formats and the chart: exit code 2, a message naming the option, nothing read and nothing
// written. The cases run against a folder with no catalogue (a read would fail with exit code
// 1) unless they name their own catalogue; the chart's against one with stars, where a read
// would draw the chart.
TEST(ZarnakQuery, BadArgumentsExitWithTwoAndReadNothing) {
  TempDir dir;
  WriteTwoZones(dir);
  dir.Write("t.txt", "a 1 2\n");
  const std::string targets = dir.File("t.txt"), png = dir.File("c.png");
  // Other names of a zone file: a hard link and a symbolic link, where the system makes them
  // (Wine makes no symbolic links).
  std::error_code noLink;
  std::filesystem::create_hard_link(dir.File("zone0900.cat"), dir.File("alias.txt"));
  std::filesystem::create_symlink("zone0900.acc", dir.path() / "zone.png", noLink);
  const std::string zoneBytes = dir.Read("zone0900.cat") + dir.Read("zone0900.acc");
  const auto cone = [&](std::vector<std::string> more) {
    std::vector<std::string> args = {"--catalog", dir.str(), "--ra",     "5.5",
                                     "--dec",     "-5.5",    "--radius", "10"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  };
  struct Case {
    std::vector<std::string> args;
    std::string message;
    bool whole = false;  // the message is all that standard error says, after the tool's name
  } cases[] = {
      // The rectangle and the magnitude band.
      {{"--ra1", "25"}, "--ra1 (hours): 25 is outside 0 to 24"},
      {{"--ra2", "1:60:0"}, "--ra2 minutes: 60 is outside 0 to 59"},
      {{"--ra1", "0:0:59.991"}, "--ra1 seconds: 59.991 is outside"},
      {{"--dec1", "91"}, "--dec1 (degrees): 91 is outside -90 to 90"},
      {{"--dec2", "-10:5"}, "--dec2: \"-10:5\" is neither [+|-]D:M:S nor decimal degrees"},
      {{"--dec1", "12abc"}, "--dec1 (degrees): \"12abc\" is not a number"},
      {{"--ra1", "-1"}, "--ra1 (hours): -1 is outside 0 to 24"},
      {{"--ra1", "-1:0:0"}, "--ra1 hours: -1 is outside 0 to 24"},
      {{"--dec1", "+-5"}, "--dec1: \"+-5\" is not a number"},
      {{"--dec1", "-+5"}, "--dec1 (degrees): \"-+5\" is not a number"},
      {{"--dec1", " 5"}, "--dec1 (degrees): \" 5\" is not a number"},
      {{"--dec1", "\t5"}, "--dec1 (degrees): \"\t5\" is not a number"},
      {{"--ra2", "1 "}, "--ra2 (hours): \"1 \" is not a number"},
      {{"--output", ""}, "--output: the file name is empty"},
      {{"--catalog", ""}, "--catalog: the folder name is empty"},
      {{"--faint", "100"}, "--faint: 100 is outside -2 to 99.9"},
      {{"--bright", ""}, "--bright: \"\" is not a number"},
      {{"--frobnicate"}, "--frobnicate"},
      // Each part in range, but the sum is not: rejected by the acceptance test.
      {{"--ra1", "24:1:0", "--ra2", "24"}, "The input values are unacceptables."},
      {{"--dec2", "90:0:0.01"}, "The input values are unacceptables."},
      {{"--ra1", "2", "--ra2", "1"}, "The input values are unacceptables."},
      {{"--faint", "10", "--bright", "12"}, "The input values are unacceptables."},
      // Cones, target lists, order, limit and data formats.
      {{"--ra", "1", "--dec", "2", "--radius", "5", "--ra1", "1"},
       "--ra and --dec (a cone) cannot be used with --ra1"},
      {{"--ra", "1", "--radius", "5"}, "a cone needs all of --ra, --dec and --radius"},
      {{"--ra", "1", "--dec", "2"}, "a cone needs all of --ra, --dec and --radius"},
      {{"--radius", "5"}, "--radius needs --ra and --dec (a cone) or --targets"},
      {{"--ra", "1", "--dec", "2", "--radius", "0"}, "--radius (arcminutes): 0 is not more than 0"},
      {{"--ra", "1", "--dec", "2", "--radius", "10800.1"},
       "--radius (arcminutes): 10800.1 is outside 0 to 10800"},
      {{"--ra", "1", "--dec", "2", "--radius", "-3"}, "--radius (arcminutes): -3 is outside"},
      {{"--ra", "25", "--dec", "2", "--radius", "1"}, "--ra (hours): 25 is outside 0 to 24"},
      {{"--ra", "1", "--dec", "+-2", "--radius", "1"}, "--dec: \"+-2\" is not a number"},
      // A centre beyond 24 h or beyond a pole is refused, as a target list's is.
      {{"--ra", "24:59:59.99", "--dec", "2", "--radius", "1"},
       "--ra: \"24:59:59.99\" is beyond 24 h"},
      {{"--ra", "24:0:0.01", "--dec", "2", "--radius", "1"}, "--ra: \"24:0:0.01\" is beyond 24 h"},
      {{"--ra", "1", "--dec", "+90:30:0", "--radius", "1"},
       "--dec: \"+90:30:0\" is beyond the pole"},
      {{"--ra", "1", "--dec=-90:59:59.99", "--radius", "1"},
       "--dec: \"-90:59:59.99\" is beyond the pole"},
      {{"--limit", "99999999999999999999"},
       "--limit: \"99999999999999999999\" is too large: at most 999999999999999999"},
      {{"--sort", "name"}, "--sort: \"name\" is not one of ra, dec, bmag, rmag, dist"},
      {{"--sort", "dist"}, "--sort dist needs a cone"},
      {{"--limit", "0"}, "--limit: \"0\" is not a whole number of 1 or more"},
      {{"--limit", "-5"}, "--limit: \"-5\" is not a whole number of 1 or more"},
      {{"--limit", "2x"}, "--limit: \"2x\" is not a whole number"},
      {{"--format", "xml"}, "--format: \"xml\" is not one of rows, csv, tsv, votable"},
      {{"--nearest"}, "--nearest needs --targets"},
      {{"--targets", targets}, "--targets needs --radius"},
      {{"--targets", targets, "--radius", "1", "--ra", "1", "--dec", "1"},
       "--targets cannot be used with --ra, --dec or the rectangle options"},
      {{"--targets", targets, "--radius", "1", "--format", "rows"}, "--format rows has no target"},
      {{"--targets", targets, "--radius", "1", "--nearest", "--limit", "2"},
       "--nearest cannot be used with --sort or --limit"},
      {{"--targets", "", "--radius", "1"}, "--targets: the file name is empty"},
      {{"--ra", "1", "--dec", "2", "--radius", "1", "--faint", "10", "--bright", "12"},
       "--faint: the faint end of the band is brighter than --bright"},
      // The chart, of a cone over the stars.
      {cone({"--chart", dir.File("c.jpg")}),
       "--chart: \"" + dir.File("c.jpg") + "\": the name must end in .png, .svg or .pdf", true},
      {cone({"--chart", ""}), "--chart: the file name is empty", true},
      {cone({"--chart", png, "--chart-mag", "v"}), "--chart-mag: \"v\" is not b or r", true},
      {cone({"--chart", png, "--chart-labels", "-1"}),
       "--chart-labels: \"-1\" is not a whole number of 0 or more", true},
      {cone({"--chart", png, "--chart-size", "199"}),
       "--chart-size: \"199\" is not a whole number of pixels from 200 to 8000", true},
      {cone({"--chart", png, "--chart-size", "8001"}),
       "--chart-size: \"8001\" is not a whole number of pixels from 200 to 8000", true},
      {cone({"--chart-mag", "b"}), "--chart-mag needs --chart", true},
      {cone({"--chart-labels", "3"}), "--chart-labels needs --chart", true},
      {cone({"--chart-size", "500"}), "--chart-size needs --chart", true},
      {{"--catalog", dir.str(), "--ra", "5.5", "--dec", "-5.5", "--radius", "4860", "--chart", png},
       "--chart: the field reaches more than 80 degrees from its centre, too far for one chart",
       true},
      // Files to write that are each other, or a zone file of the catalogue searched.
      {cone({"--output", png, "--chart", png}), "--output and --chart name the same file"},
      {cone({"--output", dir.str() + "/./c.png", "--chart", png}),
       "--output and --chart name the same file"},
      {cone({"--output", dir.File("zone0900.cat")}), "is the zone file"},
      {cone({"--output", dir.File("zone0900.acc")}), "is the zone file"},
      {cone({"--output", dir.File("alias.txt")}), "is the zone file"},
      {noLink ? cone({"--output", dir.str() + "/./zone0900.cat"})
              : cone({"--chart", dir.File("zone.png")}),
       "is the zone file"},
      {{"--catalog", dir.str(), "--ra1", "0", "--ra2", "24", "--dec1=-90", "--dec2=90", "--chart",
        png},
       "--chart: the field reaches more than 80 degrees from its centre, too far for one chart",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    std::vector<std::string> args = c.args;
    if (c.args[0] != "--catalog") args.insert(args.begin(), {"--catalog", dir.File("nowhere")});
    const QueryRun run = Query(dir, args);
    EXPECT_EQ(run.status, 2) << run.err;
    if (c.whole)
      EXPECT_EQ(run.err, "zarnak-query: " + c.message + "\n");
    else
      EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_FALSE(std::filesystem::exists(png));
  }
  EXPECT_TRUE(dir.Read("zone0900.cat") + dir.Read("zone0900.acc") == zoneBytes);
}

TEST(ZarnakQuery, ASearchErrorKeepsTheRowsFoundBeforeIt) {
  TempDir dir;
  WriteTwoZones(dir);  // zones 825 and 900 only: zone 975 (+7.5 deg up) is missing
  const QueryRun run = Query(
      dir, {"--catalog", dir.str(), "--ra1", "5", "--ra2", "6", "--dec1", "-6", "--dec2", "8"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out.size(), 52u + 55u * 3) << run.out;
  EXPECT_NE(run.err.find("zone0975.cat"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("Matching entries: 3"), std::string::npos) << run.err;
}

TEST(ZarnakQuery, OutputFileIsTheExportFile) {
  TempDir dir;
  WriteTwoZones(dir);
  const std::string target = dir.File("stars.txt");
  dir.Write("stars.txt", "an older list\r\n");
  const QueryRun run = Query(dir, {"--catalog", dir.str(), "--ra1", "5.5", "--ra2", "5.5", "--dec1",
                                   "-5.5", "--dec2", "-5.5", "--output", target});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(dir.Read("stars.txt"),
            "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
            "05h  30m  00.00s    -05g  30m  00.00s   15.0    14.0  \r\n");

  // A folder that does not exist: exit 1 and a message naming the file.
  const QueryRun failed =
      Query(dir, {"--catalog", dir.str(), "--ra1", "5.5", "--ra2", "5.5", "--dec1", "-5.5",
                  "--dec2", "-5.5", "--output", dir.File("missing/stars.txt")});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("missing/stars.txt"), std::string::npos) << failed.err;
}

// --output to what is not a plain file writes to it, as the shell's ">" would: /dev/stdout into
// a pipe, and /dev/null, which stays the device it was. A FITS table, whose header is finished
// once its rows are counted, cannot go back over a device: refused with exit 1 and the reason.
// All of a /dev of the test's own (a private mount namespace), so that the system's own are
// never at stake.
TEST(ZarnakQuery, OutputToAPipeOrADeviceIsWrittenThrough) {
  if (std::system("unshare -m true 2>/dev/null") != 0)
    GTEST_SKIP() << "no private mount namespace here (needs the superuser)";
  TempDir dir;
  WriteTwoZones(dir);
  const std::string query = std::string("LC_ALL=C ") + ZARNAK_QUERY + " --catalog " + dir.str() +
                            " --ra1 5.5 --ra2 5.5 --dec1 -5.5 --dec2 -5.5";
  const std::string script =
      "mount -t tmpfs t /dev && mknod -m 666 /dev/null c 1 3 && ln -s /proc/self/fd/1 "
      "/dev/stdout || exit 9\n"
      "(" +
      query + " --output /dev/stdout 2>" + dir.File("err1") + "; echo $? >" + dir.File("status1") +
      ") | cat >" + dir.File("out") + "\n" + query + " --output /dev/null 2>" + dir.File("err2") +
      "; echo $? >" + dir.File("status2") + "\n" + query + " --format fits --output /dev/null 2>" +
      dir.File("err3") + "; echo $? >" + dir.File("status3") +
      "\nstat -c '%F %a %s' /dev/null /dev/stdout >" + dir.File("kinds") + "\nls -A /dev >" +
      dir.File("names") + "\n";
  dir.Write("script.sh", script);
  ASSERT_EQ(std::system(("unshare -m sh " + dir.File("script.sh")).c_str()), 0);
  EXPECT_EQ(dir.Read("status1"), "0\n") << dir.Read("err1");
  EXPECT_EQ(dir.Read("out"),
            "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
            "05h  30m  00.00s    -05g  30m  00.00s   15.0    14.0  \r\n");
  EXPECT_EQ(dir.Read("status2"), "0\n") << dir.Read("err2");
  EXPECT_EQ(dir.Read("status3"), "1\n") << dir.Read("err3");
  EXPECT_NE(dir.Read("err3").find("zarnak-query: cannot write /dev/null: "), std::string::npos)
      << dir.Read("err3");
  EXPECT_EQ(dir.Read("kinds"), "character special file 666 0\nsymbolic link 777 15\n");
  EXPECT_EQ(dir.Read("names"), "null\nstdout\n");
}

// Under a file-size limit the write that crosses it fails with the system's reason and exit 1;
// the signal the system sends with it does not end the program half-way. The test leaves the
// signal as it comes, so the program itself must ignore it.
TEST(ZarnakQuery, AFileSizeLimitIsAWriteErrorNotTheEnd) {
  if (!HavePosixTools()) GTEST_SKIP() << "prlimit is a POSIX tool";
  TempDir dir;
  std::vector<ZoneRecord> stars;  // 60 rows, 53 + 60 * 56 bytes: past the limit of 2000 bytes,
  for (int i = 0; i < 60; ++i)    // which the messages on standard error stay within
    stars.push_back(Star(RaOfHours(5.5 + i / 1000.0), SpdOfDec(-5.5)));
  WriteZone(dir, 825, stars);
  std::filesystem::create_directory(dir.path() / "out");
  const std::string target = dir.File("out/stars.txt");
  const std::string previous = "an older list\r\n";
  dir.Write("out/stars.txt", previous);
  const std::vector<std::string> rectangle = {"--catalog", dir.str(), "--ra1", "5",      "--ra2",
                                              "6",         "--dec1",  "-6",    "--dec2", "-5"};
  struct Case {
    const char* name;
    std::vector<std::string> output;
    std::string message;
  };
  const Case cases[] = {
      {"--output", {"--output", target}, "cannot write " + target + ": File too large"},
      {"standard output", {}, "cannot write the rows to standard output: File too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = rectangle;
    args.insert(args.end(), c.output.begin(), c.output.end());
    const QueryRun run = Query(dir, args, "LC_ALL=C prlimit --fsize=2000");
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Matching entries: 60"), std::string::npos) << run.err;
    EXPECT_EQ(dir.Read("out/stars.txt"), previous);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "out"),
                            std::filesystem::directory_iterator()),
              1);
  }
}

// The sample writer under the same limit: a message, not a silent end.
TEST(ZarnakSample, AFileSizeLimitIsAWriteErrorNotTheEnd) {
  if (!HavePosixTools()) GTEST_SKIP() << "prlimit is a POSIX tool";
  TempDir dir;
  const std::string command = "prlimit --fsize=1000 " + std::string(ZARNAK_SAMPLE) + " " +
                              dir.File("sky") + " --stars 10000 2>" + dir.File("stderr.txt");
  const int raw = std::system(command.c_str());
  EXPECT_EQ(ExitStatus(raw), 1);  // the shell says 153 for SIGXFSZ
  EXPECT_NE(dir.Read("stderr.txt").find("File too large"), std::string::npos)
      << dir.Read("stderr.txt");
}

TEST(ZarnakQuery, HelpDocumentsEveryOptionWithAnExample) {
  TempDir dir;
  const QueryRun run = Query(dir, {"--help"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("Examples:"), std::string::npos);
  // Each option's line of the help carries an example.
  for (const char* option :
       {"--catalog", "--ra1", "--dec1", "--ra2", "--dec2", "--ra", "--dec", "--radius", "--targets",
        "--nearest", "--faint", "--bright", "--sort", "--limit", "--format", "--output"}) {
    const std::size_t at = run.out.find("\n  " + std::string(option) + " ");
    ASSERT_NE(at, std::string::npos) << option;
    const std::string entry = run.out.substr(at + 1, run.out.find("\n  -", at + 1) - at - 1);
    EXPECT_NE(entry.find("e.g."), std::string::npos) << entry;
  }
}

}  // namespace
}  // namespace zarnak::testing
