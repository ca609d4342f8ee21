// The index-line reading: any index file, any bin. The number must be what characters 11 to 17
// of the bin's line say (blanks skipped, reading up to the first other character), and a line
// that gives none, or is missing, must come back as an error naming the file in plain text.
//
// Input: one byte for the bin (a few beyond a complete index too), then the index file's bytes.
#include <optional>
#include <string>

#include "catalog/search.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

// The field rule read straight off the file's bytes.
std::optional<std::uint32_t> Expected(std::string_view file, int bin) {
  const std::size_t start = kAccLineSize * static_cast<std::size_t>(bin);
  if (file.size() < start + kAccFieldOffset + kAccFieldWidth) return std::nullopt;
  std::uint32_t value = 0;
  bool digit = false;
  for (char c : file.substr(start + kAccFieldOffset, kAccFieldWidth)) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
    digit = true;
  }
  if (!digit || value < 1) return std::nullopt;
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int bin = data[0] % (kRaBins + 4);
  const std::string path = fuzz::ScratchFolder() + "/zone0900.acc";
  fuzz::WriteFile(path, data + 1, size - 1);

  ReadOnlyFile index;
  ZARNAK_FUZZ_CHECK(index.Open(path));
  std::string error;
  const std::optional<std::uint32_t> n = ReadFirstRecord(index, bin, error);
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  ZARNAK_FUZZ_CHECK(n == Expected(file, bin));
  if (n) {
    ZARNAK_FUZZ_CHECK(*n >= 1 && *n <= 9'999'999);
  } else {
    ZARNAK_FUZZ_CHECK(error.find(path) != std::string::npos);
    ZARNAK_FUZZ_CHECK(fuzz::AllPrintable(error));
  }
  return 0;
}
