// Text that comes from the system or goes to it: paths, and the system's own words for a
// failure. On a POSIX system it is in the encoding of the locale (as the file names on the
// disk are); on Windows the program has it from the wide-character API, as UTF-8.
#pragma once

#include <QString>
#include <string>

namespace zarnak {

QString FromSystemText(const std::string& text);
std::string ToSystemText(const QString& text);

}  // namespace zarnak
