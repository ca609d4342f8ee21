// The index-line reading: any index file, any bin. The number must be what characters 6 to 17
// of the bin's line say when each field of the line reads whole (the hours its bin's, then two
// fields of blanks followed by digits to their last character), and a line that gives none, or
// is missing, must come back as an error naming the file in plain text.
//
// Input: one byte for the bin (a few beyond a complete index too), then the index file's bytes.
#include <cstdio>
#include <optional>
#include <string>

#include "catalog/search.h"
#include "tests/fuzz/fuzz_support.h"

using namespace zarnak;

namespace {

std::optional<std::uint64_t> Expected(std::string_view file, int bin) {
  const std::size_t start = kAccLineSize * static_cast<std::size_t>(bin);
  if (file.size() < start + 29) return std::nullopt;
  const std::string_view line = file.substr(start, 29);
  char hours[16];
  std::snprintf(hours, sizeof hours, "%5.2f", bin / 4.0);
  if (line.substr(0, 5) != hours) return std::nullopt;
  const std::optional<std::uint64_t> first = fuzz::WholeNumber(line.substr(5, 12));
  if (!first || *first < 1 || !fuzz::WholeNumber(line.substr(17, 12))) return std::nullopt;
  return first;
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
