/*
 * Queries the environment through the wide-character Win32 call, converting names to UTF-16 and
 * values back to UTF-8.
 */
#include <windows.h>

#include <vector>

#include "samp/user_environment.h"
#include "system/windows_text.h"

namespace zarnak::samp {

const bool kWindowsPaths = true;

std::optional<std::string> EnvironmentVariable(const char* name) {
  const std::wstring wide = Utf16(name);
  const DWORD size = GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (size == 0) return std::nullopt;
  std::vector<wchar_t> value(size);
  const DWORD length = GetEnvironmentVariableW(wide.c_str(), value.data(), size);
  // For "abc" size is 4, with the terminator, and length 3; length >= size means the value grew
  // between the calls.
  if (length == 0 || length >= size) return std::nullopt;
  return Utf8(std::wstring_view(value.data(), length));
}

std::string HomeFolder() {
  return EnvironmentVariable("USERPROFILE").value_or("");
}

}  // namespace zarnak::samp
