// The table sender's steps that need no hub: the replies classified, the table's file, id and
// tag, its writing, its URL; and the helpers for tokens and durations. The sending itself is
// tested against real hubs and clients (samp_clients_test.py, tests/app/samp_window_test.cpp).
#include "samp/table_sender.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "samp/file_url.h"
#include "samp/samp_text.h"
#include "samp/user_environment.h"
#include "system/system_paths.h"
#include "tests/support/temp_dir.h"

namespace zarnak::samp {
namespace {

ReceivedResponse ReplyOf(const std::string& responder, const std::string& status,
                         const std::string& errortxt = {}) {
  ReceivedResponse r{responder, "load-1", Response{}};
  r.response.status = status;
  if (!errortxt.empty()) r.response.error = Value::OfMap({{"samp.errortxt", Value(errortxt)}});
  return r;
}

TEST(TableSender, ClassifiesTheReplies) {
  struct Expected {
    std::string client;
    TableLoad load;
    std::string text;
  };
  struct Case {
    const char* name;
    std::vector<std::string> recipients;
    std::vector<ReceivedResponse> replies;
    std::vector<Expected> expected;
  };
  const Case cases[] = {
      {"every client loaded it",
       {"c1", "c2"},
       {ReplyOf("c2", "samp.ok"), ReplyOf("c1", "samp.ok")},
       {{"c2", TableLoad::Loaded, ""}, {"c1", TableLoad::Loaded, ""}}},
      {"a text with samp.ok is no warning",
       {"c1"},
       {ReplyOf("c1", "samp.ok", "all went well")},
       {{"c1", TableLoad::Loaded, ""}}},
      {"a warning, with its text and without",
       {"c1", "c2"},
       {ReplyOf("c1", "samp.warning", "3 columns dropped"), ReplyOf("c2", "samp.warning")},
       {{"c1", TableLoad::Warned, "3 columns dropped"}, {"c2", TableLoad::Warned, ""}}},
      {"a refusal says why, or its status",
       {"c1", "c2"},
       {ReplyOf("c1", "samp.error", "no such file"), ReplyOf("c2", "samp.error")},
       {{"c1", TableLoad::Refused, "no such file"}, {"c2", TableLoad::Refused, "samp.error"}}},
      {"a status SAMP does not know is a refusal",
       {"c1"},
       {ReplyOf("c1", "samp.maybe")},
       {{"c1", TableLoad::Refused, "samp.maybe"}}},
      {"the silent ones last, in the order they were sent to",
       {"c1", "c2", "c3", "c4"},
       {ReplyOf("c3", "samp.ok")},
       {{"c3", TableLoad::Loaded, ""},
        {"c1", TableLoad::NoReply, ""},
        {"c2", TableLoad::NoReply, ""},
        {"c4", TableLoad::NoReply, ""}}},
      {"no reply at all", {"c1"}, {}, {{"c1", TableLoad::NoReply, ""}}},
      {"sent to nobody", {}, {}, {}},
      {"a reply from a client it was not sent to counts",
       {"c1"},
       {ReplyOf("c9", "samp.error", "not mine"), ReplyOf("c1", "samp.ok")},
       {{"c9", TableLoad::Refused, "not mine"}, {"c1", TableLoad::Loaded, ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TableReply> got = ClassifyTableReplies(c.recipients, c.replies);
    ASSERT_EQ(got.size(), c.expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(got[i].client, c.expected[i].client);
      EXPECT_EQ(got[i].load, c.expected[i].load);
      EXPECT_EQ(got[i].text, c.expected[i].text);
      EXPECT_EQ(got[i].loaded(),
                c.expected[i].load == TableLoad::Loaded || c.expected[i].load == TableLoad::Warned);
    }
  }
}

TEST(TableSender, TheMessageNamesTheTable) {
  const Message m = TableLoadMessage("file:///tmp/a.vot", "zarnak-1", "Zarnak: 3 stars");
  EXPECT_EQ(m.mtype, "table.load.votable");
  EXPECT_EQ(m.params, Value::OfMap({{"url", Value("file:///tmp/a.vot")},
                                    {"table-id", Value("zarnak-1")},
                                    {"name", Value("Zarnak: 3 stars")}}));
}

bool IsHex(const std::string& text) {
  return text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(TableSender, ANewTableHasItsOwnFileIdAndTag) {
  testing::TempDir work;
  const OutgoingTable a = TableSender::NewTable("zarnak-query", "cone", OutgoingTable::Reach::File);
  const OutgoingTable b = TableSender::NewTable("zarnak-query", "cone", OutgoingTable::Reach::File);
  const std::string given = work.File("kept.vot");
  const OutgoingTable c =
      TableSender::NewTable("zarnak", "Zarnak: 2 stars", OutgoingTable::Reach::Served, given);

  // A temporary file: "zarnak-query-" and 16 hex digits, in the system's temporary folder.
  const std::filesystem::path path = PathOfUtf8(a.path);
  EXPECT_TRUE(a.temporary);
  EXPECT_TRUE(path.is_absolute()) << a.path;
  // The folder as the system names it, which may end in a separator (as Windows' does).
  const std::filesystem::path temporary =
      (std::filesystem::temp_directory_path() / "").lexically_normal().parent_path();
  EXPECT_EQ(path.parent_path().lexically_normal(), temporary) << a.path;
  const std::string stem = Utf8OfPath(path.stem());
  EXPECT_EQ(Utf8OfPath(path.extension()), ".vot");
  ASSERT_EQ(stem.size(), std::string("zarnak-query-").size() + 16) << stem;
  EXPECT_EQ(stem.rfind("zarnak-query-", 0), 0u) << stem;
  EXPECT_TRUE(IsHex(stem.substr(13))) << stem;
  EXPECT_FALSE(std::filesystem::exists(path));  // named, not yet written

  // A file of the caller's is kept as given, and never removed.
  EXPECT_EQ(c.path, given);
  EXPECT_FALSE(c.temporary);
  EXPECT_EQ(c.reach, OutgoingTable::Reach::Served);
  EXPECT_EQ(c.name, "Zarnak: 2 stars");

  // Ids begin with the program's name; ids, tags and files differ from table to table.
  EXPECT_EQ(a.id.rfind("zarnak-query-", 0), 0u) << a.id;
  EXPECT_EQ(c.id.rfind("zarnak-", 0), 0u) << c.id;
  EXPECT_NE(a.id, b.id);
  EXPECT_NE(a.msgTag, b.msgTag);
  EXPECT_NE(a.path, b.path);
  EXPECT_FALSE(a.msgTag.empty());
  EXPECT_TRUE(a.url.empty());
  EXPECT_TRUE(a.recipients.empty());
}

// Writes `text` to the file at `path`.
bool WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(PathOfUtf8(path), std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

TEST(TableSender, AFailedWriteLeavesNoTemporaryFile) {
  testing::TempDir work;
  const struct {
    const char* name;
    bool given;         // a path of the caller's, else a temporary file
    bool writes;        // the writer's answer
    bool fileAfter;     // the file there after Write
    bool fileAtTheEnd;  // the file there after RemoveTemporaryFile
  } cases[] = {
      {"a temporary file written", false, true, true, false},
      {"a temporary file not written", false, false, false, false},
      {"the caller's file written", true, true, true, true},
      {"the caller's file not written", true, false, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const OutgoingTable table =
        TableSender::NewTable("zarnak-test", "t", OutgoingTable::Reach::File,
                              c.given ? work.File(std::string(c.name) + ".vot") : "");
    std::string handed;
    const bool written = TableSender::Write(table, [&](const std::string& path) {
      handed = path;
      return WriteText(path, "<VOTABLE/>") && c.writes;
    });
    EXPECT_EQ(written, c.writes);
    EXPECT_EQ(handed, table.path);
    EXPECT_EQ(std::filesystem::exists(PathOfUtf8(table.path)), c.fileAfter);
    TableSender::RemoveTemporaryFile(table);
    EXPECT_EQ(std::filesystem::exists(PathOfUtf8(table.path)), c.fileAtTheEnd);
  }
}

TEST(TableSender, AddressesATableByItsFileOrNotWithoutACallbackServer) {
  testing::TempDir work;
  Client client;  // not registered: no callback server runs
  TableSender sender(client);

  OutgoingTable file = TableSender::NewTable("zarnak-test", "t", OutgoingTable::Reach::File,
                                             work.File("a b+\xc3\xa9.vot"));
  ASSERT_TRUE(sender.Address(file).ok());
  EXPECT_EQ(file.url, FileUrlOfPath(file.path, kWindowsPaths));
  EXPECT_EQ(file.url.rfind("file:///", 0), 0u) << file.url;
  EXPECT_NE(file.url.find("a%20b%2B%C3%A9.vot"), std::string::npos) << file.url;

  OutgoingTable served =
      TableSender::NewTable("zarnak-test", "t", OutgoingTable::Reach::Served, file.path);
  const SampOutcome outcome = sender.Address(served);
  EXPECT_EQ(outcome.status, SampStatus::Failed);
  EXPECT_EQ(outcome.message, "the table could not be served: no callback server runs");
  EXPECT_TRUE(served.url.empty());

  // Without a hub nothing is sent, and nothing is waited for.
  EXPECT_EQ(sender.SendToAll(file).status, SampStatus::NotConnected);
  EXPECT_EQ(sender.SendTo(file, {ClientInfo{"c1", "topcat"}}).status, SampStatus::NotConnected);
  EXPECT_TRUE(file.recipients.empty());
  EXPECT_TRUE(
      sender.WaitForReplies(file, std::chrono::steady_clock::now() + std::chrono::seconds(30))
          .empty());
}

// --samp NAME: the whole name, else its beginning, else a part of it, case aside; the closest
// kind of match any client has wins.
TEST(SampClient, FindsClientsByTheirName) {
  const std::vector<ClientInfo> clients = {
      {"c1", "SAOImageDS9"},    {"c2", "topcat"}, {"c3", "Aladin"},
      {"c4", "Aladin Desktop"}, {"c5", ""},       {"c6", "TOPCAT"},
  };
  const struct {
    const char* name;
    std::vector<std::string> ids;
  } cases[] = {
      {"ds9", {"c1"}},           // a part of the name
      {"SAOIMAGEDS9", {"c1"}},   // the whole name, case aside
      {"saoimage", {"c1"}},      // its beginning
      {"topcat", {"c2", "c6"}},  // every client of the name
      {"aladin", {"c3"}},        // the whole name before a longer one that begins with it
      {"aladin d", {"c4"}},
      {"desktop", {"c4"}},
      {"xephem", {}},  // none
      {"", {}},        // no name matches nothing, not everything
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> ids;
    for (const ClientInfo& named : Client::Named(clients, c.name)) ids.push_back(named.id);
    EXPECT_EQ(ids, c.ids);
  }
}

TEST(SampText, SaysDurations) {
  const struct {
    long long ms;
    const char* text;
  } cases[] = {
      {0, "0 s"},       {1000, "1 s"},     {2000, "2 s"},  {100, "0.1 s"},      {1500, "1.5 s"},
      {125, "0.125 s"}, {1001, "1.001 s"}, {10, "0.01 s"}, {3600000, "3600 s"}, {-1500, "-1.5 s"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DurationText(std::chrono::milliseconds(c.ms)), c.text) << c.ms;
}

TEST(SampText, MakesRandomHexTokens) {
  std::set<std::string> seen;
  for (const int digits : {1, 8, 12, 16, 32}) {
    const std::string token = RandomHex(digits);
    EXPECT_EQ(token.size(), static_cast<std::size_t>(digits));
    EXPECT_TRUE(IsHex(token)) << token;
    seen.insert(RandomHex(32));
  }
  EXPECT_EQ(seen.size(), 5u);  // 128 random bits each
  EXPECT_EQ(RandomHex(0), "");
}

}  // namespace
}  // namespace zarnak::samp
