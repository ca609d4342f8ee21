/*
 * Converts local paths to file: URLs and back, byte by byte, so UTF-8 text needs no decoding. Both
 * directions take the path convention as a flag. With Windows rules backslashes and slashes are
 * swapped, a drive letter gains or loses a slash before it, and a share's server name moves
 * between the path and the URL's host. The file system is not consulted.
 */
#include "samp/file_url.h"

#include <cctype>

namespace zarnak::samp {

namespace {

bool Unreserved(unsigned char c) {
  return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
}

void AppendEncoded(std::string& url, std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    // std::isalnum follows the C locale and may accept bytes above 0x7F; the second test still
    // encodes them, so "é" (C3 A9) becomes "%C3%A9".
    if (Unreserved(c) && c < 0x80) {
      url += ch;
    } else {
      url += '%';
      url += kHex[c >> 4];
      url += kHex[c & 15];
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool HasDrive(std::string_view path) {
  return path.size() >= 2 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':';
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

}  // namespace

std::string FileUrlOfPath(std::string_view utf8Path, bool windows) {
  std::string path(utf8Path);
  if (!windows) {
    std::string url = "file://";
    AppendEncoded(url, path);
    return url;
  }
  for (char& c : path)
    if (c == '\\') c = '/';
  if (path.rfind("//", 0) == 0) {  // \\server\share\file
    std::string url = "file:";
    AppendEncoded(url, path);
    return url;
  }
  std::string url = "file://";
  if (HasDrive(path)) {
    url += '/';
    url += path.substr(0, 2);  // "C:" as it stands
    path.erase(0, 2);
    if (path.empty()) path.push_back('/');
  }
  if (path.empty() || path[0] != '/') path.insert(0, 1, '/');
  AppendEncoded(url, path);
  return url;
}

std::optional<std::string> PathOfFileUrl(std::string_view url, bool windows) {
  if (url.size() < 5 || !EqualsNoCase(url.substr(0, 5), "file:")) return std::nullopt;
  std::string_view rest = url.substr(5);
  std::string host;
  if (rest.rfind("//", 0) == 0) {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    host = std::string(rest.substr(0, slash));
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (!host.empty() && !EqualsNoCase(host, "localhost") && !windows) return std::nullopt;
  }
  if (rest.empty() || rest[0] != '/') return std::nullopt;
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // Both digits must lie inside the text, so a URL ending in "%4" is refused.
    if (i + 2 >= rest.size()) return std::nullopt;
    const int high = HexDigit(rest[i + 1]), low = HexDigit(rest[i + 2]);
    // "%00" is refused too, since a zero byte would end the path early in C file calls.
    if (high < 0 || low < 0 || (high == 0 && low == 0)) return std::nullopt;
    path += static_cast<char>(high * 16 + low);
    i += 2;
  }
  if (!windows) return path;
  // `path` begins with '/' here, so substr(1) below is in range.
  if (!host.empty() && !EqualsNoCase(host, "localhost"))
    path = "//" + host + path;  // a share
  else if (HasDrive(std::string_view(path).substr(1)))
    path.erase(0, 1);  // "/C:/x"
  for (char& c : path)
    if (c == '/') c = '\\';
  return path;
}

}  // namespace zarnak::samp
