/*
 * Looks variables up with getenv and copies each value into a string; a missing HOME gives an
 * empty home folder.
 */
#include <cstdlib>

#include "samp/user_environment.h"

namespace zarnak::samp {

const bool kWindowsPaths = false;

std::optional<std::string> EnvironmentVariable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeFolder() {
  return EnvironmentVariable("HOME").value_or("");
}

}  // namespace zarnak::samp
