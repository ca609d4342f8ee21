// The two path conventions that differ by system: the separator between a folder and a file
// name, and where the catalogue disc is looked for until the user picks a drive or folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace zarnak {

extern const char kPathSeparator;              // "\" on Windows, "/" elsewhere
extern const char* const kDefaultCatalogRoot;  // "e:" on Windows, "/media/cdrom" elsewhere

// Paths are UTF-8 text throughout the program, on every system; these turn them into the
// standard library's paths (UTF-16 on Windows) and back.
inline std::filesystem::path PathOfUtf8(std::string_view utf8) {
  return std::filesystem::path(
      std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size()));
}
inline std::string Utf8OfPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace zarnak
