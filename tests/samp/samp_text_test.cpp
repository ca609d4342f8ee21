// The SAMP client's readers of untrusted text: XML-RPC documents from a peer, the hub's
// lockfile (its text, and the file that holds it) and SAMP_HUB, file:// URLs and http://
// addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "samp/file_url.h"
#include "samp/hub_location.h"
#include "samp/xmlrpc.h"
#include "tests/samp/system_lockfiles.h"
#include "tests/support/temp_dir.h"

namespace zarnak::samp {
namespace {

// Pastes `value` into the reply's single <param> as it stands, neither escaped nor checked. The
// tests lean on that: passing "<value>a</value></param><param><value>b</value>" closes the first
// <param> and opens a second, which gives a reply with two values.
std::string Response(const std::string& value) {
  return "<?xml version='1.0'?><methodResponse><params><param>" + value +
         "</param></params></methodResponse>";
}
// Wraps one string in `depth` lists, so a depth of 2 gives three <value> elements: two lists and
// the "x" inside them. A depth of 0 gives the bare string. Both halves grow in the same pass,
// which keeps the tags balanced, so a refusal of the deeper document is about its depth and not
// its form.
std::string Nested(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<value><array><data>";
    close += "</data></array></value>";
  }
  return open + "<value>x</value>" + close;
}

// Each fragment goes through the full reply reader and is compared as a whole Value. Scalars end
// up as text whatever their element: <int> 42 </int> equals Value("42"), blanks dropped, and a
// true <boolean> equals Value("1"). A caller who needs a number has to convert it.
TEST(XmlRpc, ReadsWhatSampUses) {
  struct Case {
    const char* name;
    std::string xml;
    Value expected;
  };
  const Case cases[] = {
      {"bare text is a string", Response("<value>c1</value>"), Value("c1")},
      {"a <string>", Response("<value><string>a &amp; b</string></value>"), Value("a & b")},
      {"an empty <value/>", Response("<value/>"), Value("")},
      {"an <int> as its text", Response("<value><int> 42 </int></value>"), Value("42")},
      {"a <boolean>", Response("<value><boolean>1</boolean></value>"), Value("1")},
      {"a list",
       Response("<value><array><data><value>a</value><value><string>b</string>"
                "</value></data></array></value>"),
       Value::OfList({Value("a"), Value("b")})},
      {"a map",
       Response("<value><struct><member><name>samp.self-id</name><value>c2</value>"
                "</member><member><name>x</name><value><struct/></value></member>"
                "</struct></value>"),
       Value::OfMap({{"samp.self-id", Value("c2")}, {"x", Value::OfMap({})}})},
      {"UTF-8 text", Response("<value>\xc3\xa9toile</value>"), Value("\xc3\xa9toile")},
      {"nested as deep as allowed", Response(Nested(24)),
       [] {
         // Builds the expected value from the inside out: "x" first, then one list around it per
         // pass. The 24 passes have to match the depth given to Nested, and both sit exactly at
         // the limit, as the refusal test shows that 25 lists are too many.
         Value v("x");
         for (int i = 0; i < 24; ++i) v = Value::OfList({v});
         return v;
       }()},
  };
  for (const Case& c : cases) {
    // Declared afresh for each case, so that a value or fault flag left by the case before can't
    // satisfy the checks.
    MethodResponse response;
    std::string error;
    EXPECT_TRUE(ReadMethodResponse(c.xml, response, error)) << c.name << ": " << error;
    EXPECT_FALSE(response.fault) << c.name;
    EXPECT_EQ(response.value, c.expected) << c.name;
  }
}

// The reader has to fail and also say why, so that a document refused for some other reason than
// the intended one still fails the test. The expected text is a fragment, which leaves the rest of
// the wording free to change.
TEST(XmlRpc, RefusesWhatIsNotXmlRpc) {
  struct Case {
    const char* name;
    std::string xml;
    const char* message;  // a part of the error
  };
  // The envelope before the value is 52 characters long, so the document cut to 60 ends in
  // "<value>c", inside the value. A change to the envelope's text moves that cut. The depth case
  // uses 25 lists, one more than the deepest document accepted above.
  const Case cases[] = {
      {"empty", "", "not well-formed XML"},
      {"not XML", "this is not XML-RPC", "not well-formed XML"},
      {"cut short", Response("<value>c1</value>").substr(0, 60), "not well-formed XML"},
      {"another root", "<html><body/></html>", "<methodResponse> expected, found <html>"},
      {"two values", Response("<value>a</value></param><param><value>b</value>"),
       "a response with 2 values, not one"},
      {"no value", "<methodResponse><params/></methodResponse>", "a response with 0 values"},
      {"nested too deep", Response(Nested(25)), "values nested more than 24 deep"},
      {"an unknown type", Response("<value><base64>AA==</base64></value>"),
       "<base64> is not a type that SAMP uses"},
      {"a bad int", Response("<value><int>4x</int></value>"), "\"4x\" is not an <int>"},
      {"a bad boolean", Response("<value><boolean>yes</boolean></value>"),
       "\"yes\" is not an <boolean>"},
      {"text beside a type", Response("<value>a<string>b</string></value>"),
       "text beside the type element"},
      {"an element in a string", Response("<value><string>a<b/></string></value>"),
       "holds text only"},
      {"a member twice",
       Response("<value><struct><member><name>a</name><value/></member>"
                "<member><name>a</name><value/></member></struct></value>"),
       "the member \"a\" twice"},
      {"a member without a name",
       Response("<value><struct><member><value/></member>"
                "</struct></value>"),
       "<name> expected, found <value>"},
      {"a DTD", "<?xml version='1.0'?><!DOCTYPE x [<!ENTITY a 'aaaa'>]><methodResponse/>",
       "a document type declaration"},
      {"an undeclared entity", Response("<value>&lol;</value>"), ""},
      {"text after the end", Response("<value/>") + "more", "not well-formed XML"},
      {"a fault that is not a map",
       "<methodResponse><fault><value>no</value></fault>"
       "</methodResponse>",
       "a fault whose value is not a <struct>"},
  };
  for (const Case& c : cases) {
    MethodResponse response;
    std::string error;
    EXPECT_FALSE(ReadMethodResponse(c.xml, response, error)) << c.name;
    // An empty `message`, as for the undeclared entity, is found in whatever error comes back, so
    // this check passes there by itself. The check for a non-empty error below is what still
    // demands an explanation in that case.
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(error.empty()) << c.name;
  }
}

// Lowers one limit at a time, to show that size and number of values are bounded separately. The
// first document is 301 bytes long, 200 of them the text, against a limit of 100.
TEST(XmlRpc, BoundsSizeAndCount) {
  XmlRpcLimits limits;
  limits.maxBytes = 100;
  MethodResponse response;
  std::string error;
  EXPECT_FALSE(ReadMethodResponse(Response("<value>" + std::string(200, 'a') + "</value>"),
                                  response, error, limits));
  EXPECT_NE(error.find("more than the 100 allowed"), std::string::npos) << error;
  // Back to the defaults before the other limit is set. The list document is itself longer than
  // 100 bytes, so with the old size limit still in place it could be refused for its size and the
  // count would go untested.
  limits = XmlRpcLimits{};
  limits.maxValues = 3;
  std::string list = "<value><array><data>";
  // Five items and the list that holds them make six values, against the three allowed.
  for (int i = 0; i < 5; ++i) list += "<value>x</value>";
  EXPECT_FALSE(
      ReadMethodResponse(Response(list + "</data></array></value>"), response, error, limits));
  EXPECT_NE(error.find("more than 3 values"), std::string::npos) << error;
}

// Sends values through the writer and then the reader, and expects them back unchanged. The URL
// carries "<1>" and "&" on purpose: written without escaping, they would be read as markup, and
// the document would be malformed.
TEST(XmlRpc, WritesWhatItReadsBack) {
  const Value params = Value::OfMap(
      {{"samp.mtype", Value("table.load.votable")},
       {"samp.params", Value::OfMap({{"url", Value("file:///tmp/a%20b.vot?x=<1>&y")},
                                     {"row-list", Value::OfList({Value("1"), Value("2")})}})}});
  MethodCall call{"samp.hub.callAll", {Value("key"), Value("tag"), params}};
  MethodCall read;
  std::string error;
  ASSERT_TRUE(ReadMethodCall(WriteMethodCall(call), read, error)) << error;
  EXPECT_EQ(read.method, call.method);
  EXPECT_EQ(read.params, call.params);

  MethodResponse response;
  ASSERT_TRUE(ReadMethodResponse(WriteMethodResponse(params), response, error)) << error;
  EXPECT_EQ(response.value, params);
  ASSERT_TRUE(ReadMethodResponse(WriteFault(3, "no such client"), response, error)) << error;
  EXPECT_TRUE(response.fault);
  // The code is written from the number 3 but read back as the text "3", since the reader keeps an
  // <int> as its text.
  EXPECT_EQ(response.faultCode, "3");
  EXPECT_EQ(response.faultString, "no such client");
  // A control character XML cannot hold is replaced, not written.
  ASSERT_TRUE(ReadMethodResponse(WriteMethodResponse(Value("a\x01z")), response, error)) << error;
  // The three bytes are U+FFFD, the replacement character, in UTF-8. The letter after the escapes
  // matters: "z" is not a hexadecimal digit, so it ends the escape, where a letter from a to f
  // would be taken into it.
  EXPECT_EQ(response.value, Value("a\xef\xbf\xbdz"));
}

TEST(XmlRpc, RefusesBadCalls) {
  const struct {
    const char* name;
    std::string xml;
    const char* message;
  } cases[] = {
      {"no method name", "<methodCall><params/></methodCall>", "<methodName> expected"},
      {"an empty method name", "<methodCall><methodName/></methodCall>", "without a method name"},
      {"a param without a value",
       "<methodCall><methodName>m</methodName><params><param/>"
       "</params></methodCall>",
       "<value> expected"},
  };
  for (const auto& c : cases) {
    MethodCall call;
    std::string error;
    EXPECT_FALSE(ReadMethodCall(c.xml, call, error)) << c.name;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.name << ": " << error;
  }
}

// One text mixes what a lockfile may hold: a comment, both kinds of line ending, blanks around
// "=", a key that isn't needed and a line that is no pair. The blanks and the carriage return must
// not end up in the secret, as the check against exactly "7e1f" shows.
TEST(HubLocation, ReadsLockfiles) {
  std::string error;
  const auto hub = ReadLockfileText(
      "# SAMP lockfile\r\nsamp.secret = 7e1f\r\nsamp.hub.xmlrpc.url=http://127.0.0.1:2525/xmlrpc\n"
      "samp.profile.version=1.3\nnot a pair\n",
      error);
  ASSERT_TRUE(hub) << error;
  EXPECT_EQ(hub->secret, "7e1f");
  EXPECT_EQ(hub->xmlrpcUrl, "http://127.0.0.1:2525/xmlrpc");
  // The empty text lacks both keys, and the error expected for it names the URL, so the order in
  // which the reader looks for the keys is part of what is tested.
  const struct {
    const char* text;
    const char* message;
  } bad[] = {
      {"samp.secret=x\n", "no samp.hub.xmlrpc.url"},
      {"samp.hub.xmlrpc.url=http://h:1/\n", "no samp.secret"},
      {"samp.secret=x\nsamp.hub.xmlrpc.url=https://h:1/\n", "is not an http:// URL"},
      {"", "no samp.hub.xmlrpc.url"},
  };
  for (const auto& c : bad) {
    EXPECT_FALSE(ReadLockfileText(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

// Only a private regular file of a lockfile's size is read, and only so far: anything else is
// refused with what it is, before a byte of it is read and without waiting on it.
TEST(HubLocation, ReadsOnlyFilesThatAreLockfiles) {
  testing::TempDir work;
  const std::string text = "samp.secret=s\nsamp.hub.xmlrpc.url=http://127.0.0.1:2525/xmlrpc\n";
  namespace fs = std::filesystem;
  // Writes the file, then sets its permissions explicitly, so that the result doesn't depend on
  // the umask of whoever runs the tests. Returns the full path, which the expected messages
  // repeat.
  const auto lockfile = [&](const char* name, const std::string& bytes, fs::perms perms) {
    work.Write(name, bytes);
    fs::permissions(work.File(name), perms);
    return work.File(name);
  };
  const fs::perms mine = fs::perms::owner_read | fs::perms::owner_write;
  const fs::perms readable = mine | fs::perms::group_read | fs::perms::others_read;
  const std::string good = lockfile("lockfile", text, mine);
  const std::string readByOthers = lockfile("read by others", text, readable);
  const std::string missing = work.File("missing");
  const std::string folder = work.File("folder");
  fs::create_directory(folder);
  // Starts with a complete, valid lockfile, so nothing but the size can be the ground for refusing
  // it: 63 bytes of text and 65536 of filling make 65599.
  const std::string overSize = lockfile("over the size", text + std::string(65536, '#'), mine);
  const std::string sparse = lockfile("a sparse GiB", "", mine);
  // Grows the empty file to 1073741824 bytes without writing them, which takes next to no disk
  // space where the file system supports sparse files.
  fs::resize_file(sparse, std::uintmax_t{1} << 30);
  const std::string noKeys = lockfile("no keys", "samp.profile.version=1.3\n", mine);

  SystemLockfiles system = MakeSystemLockfiles(work, text);
  std::vector<LockfileCase> cases = {
      {"a lockfile", good, ""},
      {"a lockfile others may read", readByOthers, ""},
      {"no file", missing, "no SAMP hub is running: there is no lockfile " + missing},
      {"a folder", folder, "no SAMP hub: the lockfile " + folder + " is a folder, not a file"},
      {"a byte over the size", overSize,
       "no SAMP hub: the lockfile " + overSize + " is too large to be one: " +
           std::to_string(text.size() + 65536) + " bytes, where a lockfile has a few lines"},
      {"a sparse GiB", sparse,
       "no SAMP hub: the lockfile " + sparse +
           " is too large to be one: 1073741824 bytes, where a lockfile has a few lines"},
      {"a file without the keys", noKeys,
       "no SAMP hub: the lockfile " + noKeys + " is not one: it names no samp.hub.xmlrpc.url"},
  };
  cases.insert(cases.end(), system.cases.begin(), system.cases.end());
  for (const LockfileCase& c : cases) {
    SCOPED_TRACE(c.name);
    const HubSearch search = HubOfLockfile(c.path);
    // Compares the whole message, path and byte count included. An empty message stands for
    // success and picks the branch below, so a new case that should be accepted needs "" here.
    EXPECT_EQ(search.message, c.message);
    if (c.message.empty()) {
      ASSERT_TRUE(search.hub);
      EXPECT_EQ(search.hub->xmlrpcUrl, "http://127.0.0.1:2525/xmlrpc");
      EXPECT_EQ(search.hub->secret, "s");
      EXPECT_EQ(search.hub->lockfile, c.path);
    } else {
      EXPECT_FALSE(search.hub);
    }
  }
}

// The Windows flag is passed in, so the rules of both kinds of system are tested on either. An
// empty host and "localhost" are taken as this machine, another host is refused. So are "%zz",
// which is no hexadecimal pair, and "%00", which would put a NUL into the path.
TEST(HubLocation, ReadsSampHub) {
  const struct {
    const char* value;
    bool windows;
    const char* path;  // nullptr: refused
  } cases[] = {
      {"std-lockurl:file:///tmp/hub/lockfile", false, "/tmp/hub/lockfile"},
      {"std-lockurl:file://localhost/tmp/a%20b/lock", false, "/tmp/a b/lock"},
      {"std-lockurl:file:///C:/Users/ann/.samp", true, "C:\\Users\\ann\\.samp"},
      {"std-lockurl:file:///Z:/tmp/x%C3%A9/lock", true, "Z:\\tmp\\x\xc3\xa9\\lock"},
      {"std-lockurl:http://127.0.0.1/lock", false, nullptr},
      {"std-lockurl:file://elsewhere/tmp/lock", false, nullptr},
      {"std-lockurl:file:///tmp/%zz", false, nullptr},
      {"std-lockurl:file:///tmp/%00", false, nullptr},
      {"file:///tmp/lock", false, nullptr},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto path = LockfileOfHubVariable(c.value, error, c.windows);
    // Tested first because comparing a string with a null `const char*` is undefined behaviour.
    if (c.path == nullptr) {
      EXPECT_FALSE(path) << c.value;
      EXPECT_FALSE(error.empty()) << c.value;
    } else {
      ASSERT_TRUE(path) << c.value << ": " << error;
      EXPECT_EQ(*path, c.path) << c.value;
    }
  }
}

// Every row is checked in both directions, so encoding must lose nothing. "#", "%" and "?" have to
// become %23, %25 and %3F, or they would be read as URL syntax. A drive path gets an empty host,
// hence three slashes, while the server of a \\server\share path becomes the host.
TEST(FileUrl, EncodesPaths) {
  const struct {
    const char* path;
    bool windows;
    const char* url;
  } cases[] = {
      {"/tmp/zarnak-query-1.vot", false, "file:///tmp/zarnak-query-1.vot"},
      {"/tmp/a b/c#d%e?f.vot", false, "file:///tmp/a%20b/c%23d%25e%3Ff.vot"},
      {"/home/\xc3\xa9/t.vot", false, "file:///home/%C3%A9/t.vot"},
      {"C:\\Users\\ann\\AppData\\Local\\Temp\\t.vot", true,
       "file:///C:/Users/ann/AppData/Local/Temp/t.vot"},
      {"C:\\a b\\t.vot", true, "file:///C:/a%20b/t.vot"},
      {"\\\\server\\share\\t.vot", true, "file://server/share/t.vot"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FileUrlOfPath(c.path, c.windows), c.url) << c.path;
    const auto back = PathOfFileUrl(c.url, c.windows);
    ASSERT_TRUE(back) << c.url;
    EXPECT_EQ(*back, c.path) << c.url;
  }
}

// The accepted rows also fix the defaults: port 80 when none is given, and "/" when there is no
// path. The brackets around an IPv6 address are dropped from the host. Ports must be whole numbers
// from 1 up, and 99999 lies beyond the 65535 that TCP allows.
TEST(HttpUrl, SplitsHubAddresses) {
  const struct {
    const char* url;
    bool ok;
    const char* host;
    int port;
    const char* path;
  } cases[] = {
      {"http://127.0.0.1:21012/xmlrpc", true, "127.0.0.1", 21012, "/xmlrpc"},
      {"HTTP://localhost/", true, "localhost", 80, "/"},
      {"http://[::1]:8080", true, "::1", 8080, "/"},
      {"http://127.0.0.1:0/", false, "", 0, ""},
      {"http://127.0.0.1:99999/", false, "", 0, ""},
      {"http://127.0.0.1:8x/", false, "", 0, ""},
      {"http://:80/", false, "", 0, ""},
      {"http://user@host/", false, "", 0, ""},
      {"ftp://host/", false, "", 0, ""},
  };
  for (const auto& c : cases) {
    HttpUrl url;
    EXPECT_EQ(SplitHttpUrl(c.url, url), c.ok) << c.url;
    // The host, port and path in a refused row are mere filling: what the splitter leaves in `url`
    // after a refusal is not checked.
    if (!c.ok) continue;
    EXPECT_EQ(url.host, c.host) << c.url;
    EXPECT_EQ(url.port, c.port) << c.url;
    EXPECT_EQ(url.path, c.path) << c.url;
  }
}

}  // namespace
}  // namespace zarnak::samp
