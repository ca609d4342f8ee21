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

TEST(ZarnakQuery, BadArgumentsExitWithTwoAndReadNothing) {
  TempDir dir;  // no catalogue at all: a read would fail with exit code 1
  struct Case {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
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
      {{"--faint", "30"}, "--faint: 30 is outside -2 to 25"},
      {{"--bright", ""}, "--bright: \"\" is not a number"},
      {{"--frobnicate"}, "--frobnicate"},
      // Each part in range, but the sum is not: rejected by the acceptance test.
      {{"--ra1", "24:1:0", "--ra2", "24"}, "The input values are unacceptables."},
      {{"--dec2", "90:0:0.01"}, "The input values are unacceptables."},
      {{"--ra1", "2", "--ra2", "1"}, "The input values are unacceptables."},
      {{"--faint", "10", "--bright", "12"}, "The input values are unacceptables."},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    if (c.args[0] != "--catalog") args.insert(args.begin(), {"--catalog", dir.File("nowhere")});
    const QueryRun run = Query(dir, args);
    EXPECT_EQ(run.status, 2) << c.message << "\n" << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "") << c.message;
  }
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
// a pipe, and /dev/null, which stays the device it was. Both of a /dev of the test's own (a
// private mount namespace), so that the system's own are never at stake.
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
      "; echo $? >" + dir.File("status2") + "\nstat -c '%F %a %s' /dev/null /dev/stdout >" +
      dir.File("kinds") + "\nls -A /dev >" + dir.File("names") + "\n";
  dir.Write("script.sh", script);
  ASSERT_EQ(std::system(("unshare -m sh " + dir.File("script.sh")).c_str()), 0);
  EXPECT_EQ(dir.Read("status1"), "0\n") << dir.Read("err1");
  EXPECT_EQ(dir.Read("out"),
            "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n"
            "05h  30m  00.00s    -05g  30m  00.00s   15.0    14.0  \r\n");
  EXPECT_EQ(dir.Read("status2"), "0\n") << dir.Read("err2");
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
