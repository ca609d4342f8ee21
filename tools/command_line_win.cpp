#include <windows.h>
// after windows.h, which it needs
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "catalog/windows_text.h"
#include "tools/command_line.h"

namespace zarnak {

std::vector<std::string> SystemArguments(int argc, char** argv) {
  // Rows and files are written byte for byte: "\n" stays one byte, as on other systems.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  // Messages name files in UTF-8; a console shows them as such.
  SetConsoleOutputCP(CP_UTF8);
  // An empty CD drive gives the program's own message, not the system's "insert a disk" box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);

  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8(wide[i]));
  LocalFree(wide);
  return arguments;
}

std::string RegionalDecimalSymbol() {
  wchar_t symbol[8] = {};
  const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, symbol, 8);
  return n > 1 ? Utf8(std::wstring_view(symbol, static_cast<std::size_t>(n - 1))) : ".";
}

}  // namespace zarnak
