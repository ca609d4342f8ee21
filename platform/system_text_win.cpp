/*
 * Converts both ways as UTF-8, whatever the system's ANSI code page.
 */
#include "platform/system_text.h"

namespace zarnak {

QString FromSystemText(const std::string& text) {
  return QString::fromStdString(text);
}

std::string ToSystemText(const QString& text) {
  return text.toStdString();
}

}  // namespace zarnak
