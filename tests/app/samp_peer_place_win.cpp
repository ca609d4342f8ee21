#include <windows.h>

#include <QFileInfo>

#include "system/system_paths.h"
#include "tests/app/samp_peer_place.h"

namespace zarnak::testing {

namespace {

// Wine's own export of kernel32: the Linux path of a Windows one, in memory the caller frees
// with HeapFree. Not there on Windows itself, where no Linux peer runs.
using UnixFileName = char*(__cdecl*)(const wchar_t* dosPath);

UnixFileName WineUnixFileName() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  return kernel == nullptr ? nullptr
                           : reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(
                                 GetProcAddress(kernel, "wine_get_unix_file_name")));
}

}  // namespace

QString PeerPython() {
  return QStringLiteral("Z:/usr/bin/python3");
}

bool PeerCanRun() {
  return WineUnixFileName() != nullptr && QFileInfo::exists(PeerPython()) &&
         QFileInfo::exists(QStringLiteral("Z:/usr/lib/python3/dist-packages/astropy/samp/hub.py"));
}

std::optional<std::string> PeerPathOf(const std::string& local) {
  const UnixFileName unixFileName = WineUnixFileName();
  if (unixFileName == nullptr) return std::nullopt;
  const std::wstring wide = PathOfUtf8(local).wstring();
  char* path = unixFileName(wide.c_str());
  if (path == nullptr) return std::nullopt;
  std::string text = path;
  HeapFree(GetProcessHeap(), 0, path);
  return text;
}

}  // namespace zarnak::testing
