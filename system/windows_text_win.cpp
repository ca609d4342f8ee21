/*
 * Converts between UTF-8 and UTF-16 by asking Windows for the size first and then filling a string
 * of that size. Paths and system messages go through the same two conversions, and nothing is kept
 * between calls.
 */
#include <windows.h>

#include "system/windows_text.h"

namespace zarnak {

std::wstring Utf16(std::string_view utf8) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (utf8.empty()) return {};
  const int size = static_cast<int>(utf8.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(), n);
  return wide;
}

std::string Utf8(std::wstring_view utf16) {
  if (utf16.empty()) return {};
  const int size = static_cast<int>(utf16.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(), n, nullptr, nullptr);
  return text;
}

std::wstring WidePath(std::string_view utf8) {
  std::wstring path = Utf16(utf8);
  for (wchar_t& c : path)
    if (c == L'/') c = L'\\';
  // MAX_PATH is 260, so the limit is 248: a path of 247 characters is returned with only its
  // slashes changed, one of 248 goes on to the long form.
  constexpr std::size_t kClassicLimit = MAX_PATH - 12;  // room for a file name inside a folder
  if (path.size() < kClassicLimit || path.starts_with(L"\\\\?\\")) return path;
  // The long form takes only a full path, with no "." or ".." in it.
  const DWORD n = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (n == 0) return path;
  std::wstring full(n, L'\0');
  // The first call's size includes the terminating null and the second's does not, so the resize
  // drops it.
  full.resize(GetFullPathNameW(path.c_str(), n, full.data(), nullptr));
  // A share already starts with two backslashes, which "UNC\" replaces.
  if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

std::string SystemMessage(unsigned long error) {
  wchar_t* text = nullptr;
  // The system allocates the buffer and stores its address in text, hence the cast; LocalFree
  // releases it once the message is copied.
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
  std::wstring message(text, n);
  LocalFree(text);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' ||
                              message.back() == L' ' || message.back() == L'.'))
    message.pop_back();
  // Also the answer for a code the system has no text for, as n is then 0.
  if (message.empty()) return "Error " + std::to_string(error);
  return Utf8(message);
}

}  // namespace zarnak
