/*
 * Picks the path of a SAMP hub's lockfile, then turns the file into the hub's address and secret.
 * FindHub chooses the path from SAMP_HUB or the home folder, and HubOfLockfile has the file read,
 * its text parsed and the address checked by SplitHttpUrl. The helpers hand a failure up as a
 * phrase, and the callers put "no SAMP hub" in front of it, so a phrase must read well in the
 * middle of a sentence. Nothing is kept between calls.
 */
#include "samp/hub_location.h"

#include <cctype>

#include "samp/file_url.h"
#include "samp/lockfile_reader.h"
#include "samp/user_environment.h"
#include "system/system_paths.h"

namespace zarnak::samp {

namespace {

constexpr std::string_view kLockUrlPrefix = "std-lockurl:";
constexpr std::size_t kMaxLockfileBytes = 64 * 1024;  // a lockfile is a few lines

// The result is a view into the caller's text and lives no longer than that text does.
std::string_view Trimmed(std::string_view text) {
  // std::isspace is undefined for a negative value, which a byte above 127 has where char is
  // signed, hence the cast.
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front())))
    text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
    text.remove_suffix(1);
  return text;
}

// Why the lockfile at `path` was not read, as the end of a message.
std::string Refusal(const LockfileBytes& read, const std::string& path) {
  using Status = LockfileBytes::Status;
  const std::string lockfile = "the lockfile " + path;
  switch (read.status) {
    // A file that was read has no refusal and gets the empty text below the switch.
    case Status::Read:
      break;
    case Status::Missing:
      return "there is no lockfile " + path;
    case Status::CannotOpen:
      return "cannot open " + lockfile + ": " + read.detail;
    case Status::Folder:
      return lockfile + " is a folder, not a file";
    case Status::NotAFile:
      return lockfile + " is " + read.detail + ", not a file";
    case Status::OtherOwner:
      return lockfile + " is not trusted: it belongs to another user (user id " + read.detail + ")";
    case Status::OthersMayWrite:
      return lockfile + " is not trusted: other users may write it (mode " + read.detail + ")";
    case Status::TooLarge:
      return lockfile + " is too large to be one: " + read.detail + " bytes, where a lockfile " +
             "has a few lines";
    case Status::CannotRead:
      return "cannot read " + lockfile + ": " + read.detail;
  }
  return "";
}

}  // namespace

std::optional<std::string> LockfileOfHubVariable(std::string_view value, std::string& error,
                                                 bool windowsPaths) {
  // rfind from position 0 can match only at the start, so this is a prefix test. It minds upper
  // and lower case.
  if (value.rfind(kLockUrlPrefix, 0) != 0) {
    error = "SAMP_HUB=\"" + std::string(value) + "\" is not of the form std-lockurl:URL";
    return std::nullopt;
  }
  const std::string_view url = value.substr(kLockUrlPrefix.size());
  std::optional<std::string> path = PathOfFileUrl(url, windowsPaths);
  if (!path) error = "SAMP_HUB: \"" + std::string(url) + "\" is not the URL of a local file";
  return path;
}

std::optional<HubLocation> ReadLockfileText(std::string_view text, std::string& error) {
  HubLocation hub;
  bool haveUrl = false, haveSecret = false;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Trimming also takes the '\r' that a file with CRLF line ends leaves here.
    std::string_view line = Trimmed(text.substr(0, end));
    // The last line may have no '\n'. The rest must then be emptied by hand, as npos + 1 wraps to
    // 0 and the loop would read the same line for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty() || line.front() == '#') continue;
    // Only the first '=' splits the line, so a value may hold more of them.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;  // the profile leaves other lines alone
    const std::string_view key = Trimmed(line.substr(0, equals));
    const std::string_view value = Trimmed(line.substr(equals + 1));
    // The flags record that a key was there, not that its value has text. When a key comes twice,
    // the later line wins.
    if (key == "samp.hub.xmlrpc.url") hub.xmlrpcUrl = value, haveUrl = true;
    if (key == "samp.secret") hub.secret = value, haveSecret = true;
  }
  HttpUrl url;
  if (!haveUrl)
    error = "it names no samp.hub.xmlrpc.url";
  else if (!haveSecret)
    error = "it names no samp.secret";
  else if (!SplitHttpUrl(hub.xmlrpcUrl, url))
    error = "its samp.hub.xmlrpc.url \"" + hub.xmlrpcUrl + "\" is not an http:// URL";
  else
    return hub;
  return std::nullopt;
}

HubSearch FindHub() {
  HubSearch search;
  std::string path, error;
  // A SAMP_HUB that is set but unusable ends the search; the home folder is not tried after it.
  if (const std::optional<std::string> variable = EnvironmentVariable("SAMP_HUB")) {
    const std::optional<std::string> named = LockfileOfHubVariable(*variable, error, kWindowsPaths);
    // The comma operator sets the message first and then gives `search` as the value returned.
    if (!named) return search.message = "no SAMP hub: " + error, search;
    path = *named;
  } else {
    const std::string home = HomeFolder();
    if (home.empty()) {
      search.message = "no SAMP hub: SAMP_HUB is not set and there is no home folder to look in";
      return search;
    }
    path = home;
    // "/home/ann" gets a separator, while "/" stays as it is and gives "/.samp". back() needs the
    // test for an empty home above.
    if (path.back() != '/' && path.back() != kPathSeparator) path += kPathSeparator;
    path += ".samp";
  }
  return HubOfLockfile(path);
}

HubSearch HubOfLockfile(const std::string& path) {
  HubSearch search;
  const LockfileBytes read = ReadLockfileBytes(path, kMaxLockfileBytes);
  if (read.status == LockfileBytes::Status::Missing)
    return search.message = "no SAMP hub is running: " + Refusal(read, path), search;
  if (read.status != LockfileBytes::Status::Read)
    return search.message = "no SAMP hub: " + Refusal(read, path), search;
  std::string error;
  std::optional<HubLocation> hub = ReadLockfileText(read.text, error);
  if (!hub)
    return search.message = "no SAMP hub: the lockfile " + path + " is not one: " + error, search;
  hub->lockfile = path;
  search.hub = std::move(hub);
  return search;
}

// `out` may be partly written when the answer is false, so it counts only after true.
bool SplitHttpUrl(std::string_view url, HttpUrl& out) {
  constexpr std::string_view kScheme = "http://";
  if (url.size() < kScheme.size()) return false;
  for (std::size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  std::string_view rest = url.substr(kScheme.size());
  const std::size_t slash = rest.find('/');
  std::string_view authority = rest.substr(0, slash);
  out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (authority.find('@') != std::string_view::npos) return false;
  out.port = 80;
  std::string_view host = authority;
  if (!authority.empty() && authority.front() == '[') {  // [::1]:port
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    // For "[::1]:8001", close is 4: the host is "::1" without its brackets, and ":8001" is left
    // for the port check that both branches share.
    host = authority.substr(1, close - 1);
    authority.remove_prefix(close + 1);
    if (!authority.empty() && authority.front() != ':') return false;
  } else {
    const std::size_t colon = authority.rfind(':');
    host = authority.substr(0, colon);
    authority = colon == std::string_view::npos ? std::string_view() : authority.substr(colon);
  }
  if (!authority.empty()) {  // ":port"
    const std::string_view digits = authority.substr(1);
    // At most five digits keeps the number at 99999 or below, so `port` cannot overflow before its
    // range is tested. A colon with nothing after it is refused.
    if (digits.empty() || digits.size() > 5) return false;
    int port = 0;
    for (const char c : digits) {
      if (c < '0' || c > '9') return false;
      port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return false;
    out.port = port;
  }
  if (host.empty()) return false;
  out.host = std::string(host);
  return true;
}

}  // namespace zarnak::samp
