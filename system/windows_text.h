// Windows only: the program's UTF-8 text and paths as the system's UTF-16, and the system's own
// words for an error. Every path goes to the wide-character API through WidePath, so a name
// outside the ANSI code page arrives whole and a path may pass 260 characters.
#pragma once

#include <string>
#include <string_view>

namespace zarnak {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// The path for CreateFileW and its kin: "/" turned into "\", and a full path longer than the
// classic limit in its long form ("\\?\C:\..." or "\\?\UNC\server\...").
std::wstring WidePath(std::string_view utf8);

// The system's message for an error code of GetLastError, without the line end it ends with.
std::string SystemMessage(unsigned long error);

}  // namespace zarnak
