// zarnak-query's target lists from a FIFO and from a file of /proc, which are read as cat
// reads them: front to back, once, until the end the system reports.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

TEST(ZarnakQueryTargetStreams, AFifoListsWhatTheFileLists) {
  TempDir dir;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
    WriteZone(dir, zone,
              zone == 825 ? std::vector{Star(RaOfHours(5.5), SpdOfDec(-5.5))}
                          : std::vector<ZoneRecord>{});
  const std::string list = "near 5.5 -5.5\n\"far away\" 18 40\nnext 5.6 -5.4\n";
  dir.Write("targets.txt", list);
  const std::vector<std::string> tail = {"--radius", "90", "--sort", "dist", "--limit", "2"};
  std::vector<std::string> fromFile = {"--catalog", dir.str(), "--targets",
                                       dir.File("targets.txt")};
  fromFile.insert(fromFile.end(), tail.begin(), tail.end());
  const QueryRun file = Query(dir, fromFile);
  ASSERT_EQ(file.status, 0) << file.err;
  ASSERT_NE(file.out.find("\nnext,"), std::string::npos) << file.out;

  const std::string fifo = dir.File("targets.fifo");
  for (const std::string environment : {"LC_ALL=C", "LC_ALL=C ZARNAK_QUERY_TARGET_BATCH=1"}) {
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << list; });
    std::vector<std::string> fromFifo = {"--catalog", dir.str(), "--targets", fifo};
    fromFifo.insert(fromFifo.end(), tail.begin(), tail.end());
    const QueryRun piped = Query(dir, fromFifo, environment);
    writer.join();
    std::filesystem::remove(fifo);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, file.out) << environment;
  }

  // A FIFO cannot be read twice for a FITS table's widest name. The tool leaves before the
  // writer may have written: its write must fail, not end this process.
  std::signal(SIGPIPE, SIG_IGN);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << list; });
  const QueryRun fits = Query(dir, {"--catalog", dir.str(), "--targets", fifo, "--radius", "1",
                                    "--format", "fits", "--output", dir.File("t.fits")});
  writer.join();
  EXPECT_EQ(fits.status, 2);
  EXPECT_NE(fits.err.find("--format fits needs the target list in a file, not a pipe"),
            std::string::npos)
      << fits.err;
}

TEST(ZarnakQueryTargetStreams, AFileOfProcIsReadThoughItSaysItHoldsNothing) {
  if (!std::filesystem::exists("/proc/version")) GTEST_SKIP() << "no /proc/version here";
  ASSERT_EQ(std::filesystem::file_size("/proc/version"), 0u);
  TempDir dir;
  WriteTwoZones(dir);
  std::ifstream in("/proc/version", std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(text.empty());
  // "Linux version 6.1.0 (...) ..." is no NAME RA DEC: its first line is named.
  const QueryRun run =
      Query(dir, {"--catalog", dir.str(), "--targets", "/proc/version", "--radius", "1"});
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(run.err.find("/proc/version, line 1: "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("holds no target"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace zarnak::testing
