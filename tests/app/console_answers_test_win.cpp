// zarnak.exe started from a console as a console starts a windowed program: with no standard
// handles at all, neither the console's nor a redirection's. Its answers go to that console,
// in UTF-8, and the console has its own code page back afterwards. Run from a console (under
// Wine: on a terminal, which gives the program a console).
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>

#include "system/windows_text.h"

namespace zarnak {
namespace {

// The text of a console screen buffer, row after row.
std::wstring ScreenText(HANDLE screen) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(screen, &info)) return L"";
  const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
  std::wstring text(cells, L' ');
  DWORD read = 0;
  ReadConsoleOutputCharacterW(screen, text.data(), cells, COORD{0, 0}, &read);
  text.resize(read);
  return text;
}

TEST(CommandLine, AnswersReachTheConsoleTheWindowProgramWasStartedFrom) {
  ASSERT_NE(GetConsoleWindow(), nullptr) << "run from a console";
  const HANDLE own =
      CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(own, INVALID_HANDLE_VALUE);
  const UINT codePage = GetConsoleOutputCP();
  // Greek and Cyrillic, outside any one ANSI code page.
  const std::wstring missing =
      (std::filesystem::temp_directory_path() /
       L"\u039a\u03b1\u03c4\u03ac\u03bb\u03bf\u03b3\u03bf\u03c2 \u0417\u0432\u0451")
          .wstring();
  const struct {
    std::wstring arguments, expected;
    bool answered;  // else refused
  } cases[] = {
      {L"--version", Utf16("zarnak " ZARNAK_VERSION), true},
      {L"--help", L"Usage: zarnak [OPTIONS] [FOLDER]", true},
      {L"\"" + missing + L"\"", missing, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.arguments));
    // A screen buffer of the test's own, the console's active one while the program runs.
    const HANDLE screen =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    ASSERT_NE(screen, INVALID_HANDLE_VALUE);
    ASSERT_TRUE(SetConsoleActiveScreenBuffer(screen));

    std::wstring command = L"\"" + Utf16(ZARNAK_PROGRAM) + L"\" " + c.arguments;
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE,
                                        DETACHED_PROCESS, nullptr, nullptr, &startup, &process);
    DWORD status = 1000;
    if (started) {
      EXPECT_EQ(WaitForSingleObject(process.hProcess, 20000), WAIT_OBJECT_0);
      GetExitCodeProcess(process.hProcess, &status);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
    }
    const std::wstring shown = ScreenText(screen);
    SetConsoleActiveScreenBuffer(own);
    CloseHandle(screen);
    ASSERT_TRUE(started) << SystemMessage(GetLastError());

    EXPECT_EQ(status == 0, c.answered) << status;
    EXPECT_NE(shown.find(c.expected), std::wstring::npos) << Utf8(shown);
    EXPECT_EQ(GetConsoleOutputCP(), codePage);
  }
  CloseHandle(own);
}

}  // namespace
}  // namespace zarnak
