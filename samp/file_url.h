// file:// URLs of local files and back, as SAMP clients exchange tables: UTF-8 bytes outside
// RFC 3986's unreserved characters and '/' percent-encoded. A Windows path ("C:\a b\t.vot")
// becomes "file:///C:/a%20b/t.vot". The convention is a parameter, so either is tested anywhere.
// Plain C++.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zarnak::samp {

// The URL of the absolute path `utf8Path`, written with the system's conventions (`windows`:
// '\' and '/' separate, a drive letter begins).
std::string FileUrlOfPath(std::string_view utf8Path, bool windows);

// The path of a file:// URL ("file:///x", "file://localhost/x", "file:/x"); nothing for another
// scheme, another host, or a bad percent escape.
std::optional<std::string> PathOfFileUrl(std::string_view url, bool windows);

}  // namespace zarnak::samp
