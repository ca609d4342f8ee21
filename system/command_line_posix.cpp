#include <clocale>
#include <string>
#include <vector>

#include "system/command_line.h"

namespace zarnak {

// The streams are where the program was started with them.
void ConnectStandardStreams() {}
void DisconnectConsole() {}
bool StandardErrorLeads() {
  return true;
}

std::vector<std::string> SystemArguments(int argc, char** argv) {
  return std::vector<std::string>(argv, argv + argc);
}

// From the locale of the environment (LC_ALL, LC_NUMERIC, LANG); the program itself goes on in
// the "C" locale, so that arguments and data formats always use a point.
std::string RegionalDecimalSymbol() {
  std::setlocale(LC_ALL, "");
  const char* point = std::localeconv()->decimal_point;
  std::string symbol = point != nullptr ? point : "";
  std::setlocale(LC_ALL, "C");
  return symbol;
}

}  // namespace zarnak
