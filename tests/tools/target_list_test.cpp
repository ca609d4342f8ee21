// The check of a whole target file, which reads it on every core a block at a time, against
// the reader's own line-by-line pass: the same count and widest name, and the same error on the
// same line, wherever the blocks and the pieces of the threads are cut.
#include "tools/target_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/usable_cores.h"
#include "tests/support/temp_dir.h"

namespace zarnak {
namespace {

using testing::TempDir;

// Lines of every kind a list holds: quoted names, comments, blank lines, CR LF, tabs, commas.
std::string ManyLines(std::size_t bytes) {
  std::string text = "\xEF\xBB\xBF# a long list\n";
  for (std::size_t i = 0; text.size() < bytes; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 5) {
      case 0:
        text += "T" + n + " 5:30:" + std::to_string(i % 60) + " -5.5\n";
        break;
      case 1:
        text += "\"a, \"\"b\"\" " + n + "\"\t12.5,+41:16:9\r\n";
        break;
      case 2:
        text += "\n# " + n + "\n";
        break;
      case 3:
        text += std::string(1 + i % 37, 'x') + " 23.99 -89.9 # near the pole\n";
        break;
      default:
        text += "s" + n + ",0,90\n";
        break;
    }
  }
  return text;
}

TEST(ScanTargetList, ChecksAWholeFileAsTheReaderReadsIt) {
  TempDir dir;
  // More than one block of the check (2 MB a thread), and less, each cut into a piece a thread.
  // Four blocks and a bit, whatever the cores: enough for several pieces, and quick under Wine
  // and the sanitizers.
  const std::string many =
      ManyLines(std::size_t{std::min(UsableCores(), 4u)} * (std::size_t{2} << 20) + 65536);
  const std::string some = ManyLines(300'000);
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"a short list", "a 1 2\nb 3 4"},
      {"a long list", many},
      {"a long list without its last line end", many + "last 1 2"},
      {"a bad line far into a long list", many + "broken 1\n" + some},
      {"a bad quote on the last line", some + "\"open 1 2"},
      {"a value out of range on a later line", some + "c 25 2\n" + some},
      {"a byte order mark before a bad first line",
       "\xEF\xBB\xBF"
       "a 1\n" +
           some},
      {"a very long line", some + std::string(TargetListReader::kLongestLine + 10, 'y') + "\n"},
      {"no target", "# only\n\n# comments\n"},
  };
  for (const Case& c : cases) {
    dir.Write("list.txt", c.text);
    TargetListSummary summary;
    std::string error;
    const bool scanned = ScanTargetList(dir.File("list.txt"), summary, error);
    std::vector<Target> targets;
    std::string readError;
    const bool read = ReadTargetList(dir.File("list.txt"), targets, readError);
    ASSERT_EQ(scanned, read) << c.name << ": " << error << " / " << readError;
    EXPECT_EQ(error, readError) << c.name;
    if (!read) continue;
    std::size_t widest = 0;
    for (const Target& t : targets) widest = std::max(widest, t.name.size());
    EXPECT_EQ(summary.targets, targets.size()) << c.name;
    EXPECT_EQ(summary.widestName, widest) << c.name;
  }
}

}  // namespace
}  // namespace zarnak
