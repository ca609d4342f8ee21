// The index-line reading: any index file, any bin. The number must be what characters 11 to 17
// of the bin's line say (blanks skipped, reading up to the first other character), with the
// digits right before them in characters 6 to 10 as its higher digits, and a line
// that gives none, or is missing, must come back as an error naming the file in plain text.
//
// Input: one byte for the bin (a few beyond a complete index too), then the index file's bytes.
#include <optional>
#include <string>

#include "catalog/search.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

// The field rule read straight off the file's bytes: characters 11 to 17 with blanks skipped
// up to the first other character; when character 11 is a digit, the run of digits just before
// it within characters 6 to 10 gives the number's higher digits.
std::optional<std::uint64_t> Expected(std::string_view file, int bin) {
  const std::size_t start = kAccLineSize * static_cast<std::size_t>(bin);
  if (file.size() < start + 17) return std::nullopt;
  const std::string_view line = file.substr(start, 17);
  const auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::string digits;
  if (digit(line[10]))
    for (std::size_t i = 10; i > 5 && digit(line[i - 1]); --i)
      digits.insert(digits.begin(), line[i - 1]);
  bool any = false;
  for (char c : line.substr(10)) {
    if (c == ' ') continue;
    if (!digit(c)) break;
    digits.push_back(c);
    any = true;
  }
  if (!any) return std::nullopt;
  const std::uint64_t value = std::stoull(digits);
  if (value < 1) return std::nullopt;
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
  SearchOutcome failure;
  const std::optional<std::uint64_t> n = ReadFirstRecord(index, bin, failure);
  const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
  ZARNAK_FUZZ_CHECK(n == Expected(file, bin));
  if (n) {
    ZARNAK_FUZZ_CHECK(*n >= 1 && *n <= 999'999'999'999);
  } else {
    ZARNAK_FUZZ_CHECK(failure.status == SearchStatus::DamagedIndex);
    ZARNAK_FUZZ_CHECK(failure.file == path);
    ZARNAK_FUZZ_CHECK(failure.message.find(path) != std::string::npos);
    ZARNAK_FUZZ_CHECK(fuzz::AllPrintable(failure.message));
  }
  return 0;
}
