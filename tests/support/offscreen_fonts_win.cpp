/*
 * Sets QT_QPA_FONTDIR to the system's Fonts folder unless already set.
 */
#include <shlobj.h>
#include <windows.h>

#include <cstdlib>

#include "tests/support/offscreen_fonts.h"

namespace zarnak::testing {

void UseTheSystemsFonts() {
  if (_wgetenv(L"QT_QPA_FONTDIR") != nullptr) return;
  PWSTR fonts = nullptr;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Fonts, 0, nullptr, &fonts)))
    _wputenv_s(L"QT_QPA_FONTDIR", fonts);
  // The path is the caller's to free, even after failure.
  CoTaskMemFree(fonts);
}

}  // namespace zarnak::testing
