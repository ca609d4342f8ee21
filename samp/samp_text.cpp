/*
 * Makes random tokens and writes durations with integer arithmetic alone, so neither rounding nor
 * the locale changes the text.
 */
#include "samp/samp_text.h"

#include <random>

namespace zarnak::samp {

std::string RandomHex(int digits) {
  static const char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string text;
  text.reserve(static_cast<std::size_t>(digits > 0 ? digits : 0));
  for (int i = 0; i < digits; ++i) text += kHex[random() & 15];
  return text;
}

std::string DurationText(std::chrono::milliseconds duration) {
  const long long ms = duration.count();
  const long long magnitude = ms < 0 ? -ms : ms;
  std::string text = (ms < 0 ? "-" : "") + std::to_string(magnitude / 1000);
  if (const long long fraction = magnitude % 1000; fraction != 0) {
    // For 2050 ms the fraction is 50: 1050 gives "050", trimmed to "05", so the text is "2.05 s".
    std::string digits = std::to_string(1000 + fraction).substr(1);  // three, zeros first
    digits.erase(digits.find_last_not_of('0') + 1);
    text += "." + digits;
  }
  return text + " s";
}

}  // namespace zarnak::samp
