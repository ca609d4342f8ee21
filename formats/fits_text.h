// Text in a FITS file. Its headers and its character columns hold printable ASCII alone (0x20
// to 0x7E), so every other byte, and '%' itself, is written as '%' and two upper-case hex
// digits: a UTF-8 name such as "Ω Cen" becomes "%CE%A9 Cen", and percent-decoding it (as a
// URL's) gives the bytes back. The header's texts and the target column use this one form.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zarnak {

inline bool FitsTextKeeps(unsigned char c) {
  return c >= 0x20 && c < 0x7f && c != '%';
}

inline std::string FitsText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const unsigned char c : text) {
    if (FitsTextKeeps(c)) {
      out.push_back(static_cast<char>(c));
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    }
  }
  return out;
}

// The length of FitsText(text), without making it.
inline std::size_t FitsTextWidth(std::string_view text) {
  std::size_t width = 0;
  for (const unsigned char c : text) width += FitsTextKeeps(c) ? 1 : 3;
  return width;
}

}  // namespace zarnak
