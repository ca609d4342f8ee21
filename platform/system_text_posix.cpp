/*
 * Converts both ways with QFile's file-name codec, the one Qt's own file calls use.
 */
#include <QFile>

#include "platform/system_text.h"

namespace zarnak {

QString FromSystemText(const std::string& text) {
  return QFile::decodeName(QByteArray::fromStdString(text));
}

std::string ToSystemText(const QString& text) {
  return QFile::encodeName(text).toStdString();
}

}  // namespace zarnak
