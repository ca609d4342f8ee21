// The reading rule of the filters dialog's fields, on any bytes: the leading numeric part is
// the longest prefix of blanks, an optional minus, digits and at most one point, with at least
// one digit; its value is the correctly rounded double of that decimal number (an infinity when
// too large), 0 when there is no such part, and nothing after it counts.
#include <cmath>
#include <cstdlib>
#include <string>

#include "catalog/query_window.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}
bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::size_t length = NumericPartLength(text);
  const double value = ReadField(text);
  ZARNAK_FUZZ_CHECK(length <= text.size());
  ZARNAK_FUZZ_CHECK(!std::isnan(value));

  // The numeric part, taken apart by hand.
  std::size_t i = 0;
  while (i < text.size() && IsBlank(text[i])) ++i;
  const std::size_t signAt = i;
  if (i < text.size() && text[i] == '-') ++i;
  std::size_t digits = 0, points = 0;
  for (; i < text.size(); ++i) {
    if (IsDigit(text[i]))
      ++digits;
    else if (text[i] == '.' && points == 0)
      ++points;
    else
      break;
  }
  if (digits == 0) {
    ZARNAK_FUZZ_CHECK(length == 0);
    ZARNAK_FUZZ_CHECK(value == 0.0);
    return 0;
  }
  ZARNAK_FUZZ_CHECK(length == i);

  // What follows the part does not change the value.
  ZARNAK_FUZZ_CHECK(ReadField(text.substr(0, length)) == value);

  // The value is the C library's correctly rounded reading of the same number ("5." and ".5"
  // included), infinity on overflow.
  const std::string number(text.substr(signAt, length - signAt));
  const double expected = std::strtod(number.c_str(), nullptr);
  ZARNAK_FUZZ_CHECK(value == expected);
  ZARNAK_FUZZ_CHECK(std::signbit(value) == (text[signAt] == '-') || value == 0.0);
  return 0;
}
