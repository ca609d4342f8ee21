// The tool started with CreateProcessW: its arguments quoted as the C runtime reads them back,
// the settings added to this process's own environment, both streams into files.
#include <windows.h>

#include <map>
#include <sstream>

#include "system/windows_text.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {

namespace {

// One argument as CommandLineToArgvW and the C runtime split it again.
std::wstring Quoted(const std::wstring& arg) {
  // An empty argument needs its quotes too, or it would vanish from the command line.
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring quoted = L"\"";
  // Backslashes are special only before a quote, so a run of them is counted until the next
  // character is known. Before an ordinary character it is copied as it is; before a quote, one
  // backslash becomes 2 * 1 + 1 = 3.
  std::size_t backslashes = 0;
  for (wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows a trailing run, which is doubled so that it does not escape that
  // quote.
  quoted.append(2 * backslashes, L'\\');
  return quoted + L"\"";
}

// This process's environment with `settings` ("NAME=value NAME=value") in it, as a block.
std::wstring EnvironmentBlock(const std::string& settings, bool& understood) {
  std::map<std::wstring, std::wstring> variables;
  wchar_t* own = GetEnvironmentStringsW();
  for (const wchar_t* p = own; *p != 0; p += wcslen(p) + 1) {
    const std::wstring entry = p;
    // The search starts at 1 because Windows keeps entries whose names begin with '=', such as
    // =C:=C:\dir.
    const std::size_t equals = entry.find(L'=', 1);
    if (equals != std::wstring::npos) variables[entry.substr(0, equals)] = entry.substr(equals + 1);
  }
  FreeEnvironmentStringsW(own);
  std::istringstream words(settings);
  std::string word;
  understood = true;
  while (words >> word) {
    const std::size_t equals = word.find('=');
    if (equals == std::string::npos)
      understood = false;  // a command: needs the POSIX shell
    else
      variables[Utf16(word.substr(0, equals))] = Utf16(word.substr(equals + 1));
  }
  // A null ends each entry and one more ends the block.
  std::wstring block;
  for (const auto& [name, value] : variables) block += name + L"=" + value + L'\0';
  return block + L'\0';
}

// The child can write to the file only through an inheritable handle. CREATE_ALWAYS empties what
// an earlier run in the same directory left.
HANDLE Inheritable(const std::string& path) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(WidePath(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                     CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

// When the tool is not started, status keeps its initial -1 and err holds the reason.
QueryRun Query(const TempDir& dir, const std::vector<std::string>& args,
               const std::string& environment, const std::string& input) {
  QueryRun run;
  bool understood = true;
  std::wstring block = EnvironmentBlock(environment, understood);
  if (!understood) {
    run.err = "this run needs the POSIX shell: " + environment;
    return run;
  }
  std::wstring command = Quoted(Utf16(ZARNAK_QUERY));
  for (const std::string& a : args) command += L" " + Quoted(Utf16(a));

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  startup.hStdInput =
      CreateFileW(input.empty() ? L"NUL" : WidePath(input).c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
  startup.hStdOutput = Inheritable(dir.File("stdout.txt"));
  startup.hStdError = Inheritable(dir.File("stderr.txt"));
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, so it gets the string's own buffer. The flag
  // tells it that the block is UTF-16.
  const BOOL started =
      CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
                     block.data(), nullptr, &startup, &process);
  // A started child has its own copies of these handles, so they are closed here on either
  // outcome.
  CloseHandle(startup.hStdInput);
  CloseHandle(startup.hStdOutput);
  CloseHandle(startup.hStdError);
  if (!started) {
    run.err = "cannot start " + std::string(ZARNAK_QUERY) + ": " + SystemMessage(GetLastError());
    return run;
  }
  // Before the process ends, its exit code would read as STILL_ACTIVE and its output could be
  // incomplete.
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  run.status = static_cast<int>(code);
  run.out = dir.Read("stdout.txt");
  run.err = dir.Read("stderr.txt");
  return run;
}

// On Windows std::system already returns the exit code, with nothing to unpack.
int ExitStatus(int raw) {
  return raw;
}

}  // namespace zarnak::testing
