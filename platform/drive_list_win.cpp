// The drives of the system, as the standard drive list of Windows shows them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cwctype>
#include <vector>

#include "platform/drive_list.h"

namespace zarnak {

namespace {

// The label of the volume in a drive, or nothing when the drive is empty or has none. The
// system's "insert a disk" box is kept away while an empty drive is asked.
QString VolumeLabel(const wchar_t* root) {
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  wchar_t label[MAX_PATH + 1] = {};
  const BOOL ok =
      GetVolumeInformationW(root, label, MAX_PATH + 1, nullptr, nullptr, nullptr, nullptr, 0);
  SetErrorMode(oldMode);
  if (!ok) return {};
  return QString::fromWCharArray(label);
}

}  // namespace

DriveList SystemDriveList() {
  DriveList list;
  list.editable = false;

  // The current drive, to select it first as the standard drive list does.
  wchar_t current = 0;
  const DWORD dirLength = GetCurrentDirectoryW(0, nullptr);
  if (dirLength > 0) {
    std::vector<wchar_t> dir(dirLength + 1);
    if (GetCurrentDirectoryW(static_cast<DWORD>(dir.size()), dir.data()) >= 2 && dir[1] == L':')
      current = static_cast<wchar_t>(std::towlower(dir[0]));
  }

  // Every drive letter in use, whether a volume is in the drive or not.
  const DWORD mask = GetLogicalDrives();
  for (int i = 0; i < 26; ++i) {
    if ((mask & (DWORD{1} << i)) == 0) continue;
    const wchar_t letter = static_cast<wchar_t>(L'a' + i);
    const wchar_t root[] = {static_cast<wchar_t>(L'A' + i), L':', L'\\', 0};
    QString entry = QString(QChar(letter)) + QLatin1Char(':');
    const QString label = VolumeLabel(root);
    if (!label.isEmpty()) entry += QStringLiteral(" [") + label + QLatin1Char(']');
    if (letter == current) list.initial = static_cast<int>(list.entries.size());
    list.entries.push_back(entry);
  }
  return list;
}

}  // namespace zarnak
