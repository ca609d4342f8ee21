#include <windows.h>
// after windows.h, which it needs
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "system/command_line.h"
#include "system/windows_text.h"

namespace zarnak {

namespace {

// Whether a standard handle leads somewhere: a windowed program started from a console gets
// none, one started with its output redirected gets the file or the pipe.
bool Leads(DWORD stream) {
  const HANDLE handle = GetStdHandle(stream);
  return handle != nullptr && handle != INVALID_HANDLE_VALUE &&
         GetFileType(handle) != FILE_TYPE_UNKNOWN;
}

// The C runtime gives a stream with no handle the descriptor -2, which Wine's freopen does not
// reopen: the stream has its usual descriptor back first. Buffered, so that the console gets
// a message whole, never a UTF-8 character split over two writes (it shows the halves as
// two wrong ones); what is left is written at the end.
void ToConsole(FILE* stream, int descriptor) {
  if (_fileno(stream) < 0) stream->_file = descriptor;
  if (std::freopen("CONOUT$", "w", stream) != nullptr)
    std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
}

void Binary(FILE* stream) {
  if (_fileno(stream) >= 0) _setmode(_fileno(stream), _O_BINARY);
}

bool attached = false;     // to the console of the program that started this one
UINT consoleCodePage = 0;  // the console's own, given back at the end
void GiveBackCodePage() {
  if (consoleCodePage == 0) return;
  std::fflush(nullptr);  // what was written in UTF-8 is shown as UTF-8
  SetConsoleOutputCP(consoleCodePage);
  consoleCodePage = 0;
}

}  // namespace

void ConnectStandardStreams() {
  const bool out = Leads(STD_OUTPUT_HANDLE), err = Leads(STD_ERROR_HANDLE);
  // Never a console of its own: a program started from none (Explorer, the Start menu) just
  // has nowhere to write to.
  if (!(out && err) && AttachConsole(ATTACH_PARENT_PROCESS)) {
    attached = true;
    if (!out) ToConsole(stdout, 1);
    if (!err) ToConsole(stderr, 2);
  }
  // Rows and files are written byte for byte: "\n" stays one byte, as on other systems.
  Binary(stdout);
  Binary(stderr);
  // Messages name files in UTF-8; a console shows them as such while the program runs, and
  // has its own code page back at the end.
  const UINT own = GetConsoleOutputCP();
  if (own != 0 && own != CP_UTF8 && SetConsoleOutputCP(CP_UTF8)) {
    consoleCodePage = own;
    std::atexit(GiveBackCodePage);
  }
  // An empty CD drive gives the program's own message, not the system's "insert a disk" box.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

// A console attached (and not left yet), or a file or a pipe in place of one.
bool StandardErrorLeads() {
  return attached || Leads(STD_ERROR_HANDLE);
}

void DisconnectConsole() {
  if (!attached) return;
  GiveBackCodePage();
  FreeConsole();
  attached = false;
}

std::vector<std::string> SystemArguments(int argc, char** argv) {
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
