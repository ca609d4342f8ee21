// Finding the hub by SAMP's standard profile: the SAMP_HUB environment variable when it is set
// (only its "std-lockurl:" form, a lockfile's URL), else the ".samp" lockfile in the user's home
// folder ($HOME; %USERPROFILE% on Windows). The lockfile is "key=value" lines, '#' comments,
// and names the hub's XML-RPC address (samp.hub.xmlrpc.url) and the secret a client registers
// with (samp.secret). It is read only when it is a regular file of a lockfile's size that no
// other user could have written (samp/lockfile_reader.h). Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnak::samp {

struct HubLocation {
  std::string xmlrpcUrl;  // http://host:port/path
  std::string secret;
  std::string lockfile;  // the file it was read from (UTF-8), for messages
};

// What finding the hub came to: the hub's location, or a one-line message saying why there is
// none ("no SAMP hub is running: there is no lockfile /home/ann/.samp", "no SAMP hub: the
// lockfile /home/ann/.samp is a folder, not a file", "no SAMP hub: SAMP_HUB=...").
struct HubSearch {
  std::optional<HubLocation> hub;
  std::string message;
};

// Looks for the hub as the standard profile says, through the environment and the home folder.
HubSearch FindHub();

// The steps of FindHub, each its own test's:
// The hub named by the lockfile at `path` (UTF-8), or the message saying why there is none: no
// file there, one that is not a lockfile or is not trusted (samp/lockfile_reader.h says which),
// or a lockfile without the keys.
HubSearch HubOfLockfile(const std::string& path);
// The lockfile named by a SAMP_HUB value ("std-lockurl:file:///tmp/x/lock" gives "/tmp/x/lock");
// nothing, with `error` said, for another form or a URL that is not a local file.
std::optional<std::string> LockfileOfHubVariable(std::string_view value, std::string& error,
                                                 bool windowsPaths);
// The location in a lockfile's text; nothing, with `error`, when a key is missing or the URL is
// not http://.
std::optional<HubLocation> ReadLockfileText(std::string_view text, std::string& error);

// The parts of an http:// URL; false when it is not one (another scheme, no host, a bad port).
struct HttpUrl {
  std::string host;
  int port = 80;
  std::string path = "/";
};
bool SplitHttpUrl(std::string_view url, HttpUrl& out);

}  // namespace zarnak::samp
