// The export of a whole-sky list (every star of the full-size sample catalogue, about 55 million
// rows, 3 GB) to a file, against writing the same number of bytes with plain large sequential
// writes in the same run. Both sides end with the data flushed to the disk, as the export does.
//
//   export_bench [CATALOG_DIR [OUTPUT_DIR]]    (bench/make-full-catalog writes the catalogue)
//
// The output files are removed after each measurement.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "bench/bench_support.h"
#include "catalog/row_store.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"

using namespace zarnak;

namespace {

constexpr std::size_t kBlock = std::size_t{8} << 20;

// `bytes` bytes to a new file in blocks of 8 MiB, then fsync; false on any failure.
bool WritePlain(const std::string& path, std::uint64_t bytes, bool flush) {
  const auto block = std::make_unique<char[]>(kBlock);
  std::memset(block.get(), 'x', kBlock);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  bool ok = true;
  for (std::uint64_t left = bytes; ok && left > 0;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, kBlock));
    ok = ::write(fd, block.get(), n) == static_cast<ssize_t>(n);
    left -= n;
  }
  if (flush) ok = ok && ::fsync(fd) == 0;
  return ::close(fd) == 0 && ok;
}

// Formats every row into one buffer, as the writer does, without a file: the cost of the text.
double FormatOnly(const RowStore& rows) {
  const auto buffer = std::make_unique<char[]>(kBlock);
  const double t = bench::Seconds();
  char* out = buffer.get();
  char* const last = buffer.get() + kBlock - 56;
  unsigned sum = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (out > last) {
      sum += static_cast<unsigned char>(buffer[kBlock / 2]);
      out = buffer.get();
    }
    FormatStarRowTo(out, rows[i], '.');
    out[kStarRowLength] = '\r';
    out[kStarRowLength + 1] = '\n';
    out += kStarRowLength + 2;
  }
  const double seconds = bench::Seconds() - t;
  if (sum == 1) std::printf(" ");  // keeps the loop's work observable
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string root = bench::CatalogFolder(argc, argv);
  const std::string folder = argc > 2 ? argv[2] : ZARNAK_SOURCE_DIR "/bench-data";
  const std::string exported = folder + "/export-bench.txt";
  const std::string plain = folder + "/export-bench-plain.bin";

  RowStore rows;
  const SearchOutcome outcome = ReadCatalog({0, 24, -90, 90, 25, -2}, root, AppendingTo(rows));
  if (!outcome.ok()) {
    std::fprintf(stderr, "search failed: %s\n", outcome.message.c_str());
    return 1;
  }
  const std::uint64_t bytes = kExportHeader.size() + 2 + rows.size() * (kStarRowLength + 2);
  std::printf("whole-sky list: %zu rows, %.2f GB to write into %s\n", rows.size(), bytes / 1e9,
              folder.c_str());

  double bestExport = 1e9, bestPlain = 1e9, bestPlainCached = 1e9, bestFormat = 1e9;
  for (int run = 0; run < 3; ++run) {
    double t = bench::Seconds();
    if (!WritePlain(plain, bytes, true)) {
      std::fprintf(stderr, "cannot write %s\n", plain.c_str());
      return 1;
    }
    bestPlain = std::min(bestPlain, bench::Seconds() - t);
    std::remove(plain.c_str());

    t = bench::Seconds();
    const WriteOutcome written = WriteStarList(exported, rows);
    bestExport = std::min(bestExport, bench::Seconds() - t);
    if (written.status != WriteStatus::Written) {
      std::fprintf(stderr, "export failed: %s\n", written.reason.c_str());
      std::remove(exported.c_str());
      return 1;
    }
    std::remove(exported.c_str());

    t = bench::Seconds();
    WritePlain(plain, bytes, false);
    bestPlainCached = std::min(bestPlainCached, bench::Seconds() - t);
    std::remove(plain.c_str());
    ::sync();

    bestFormat = std::min(bestFormat, FormatOnly(rows));
  }
  std::printf("  export            %.3f s  (%.0f MB/s)\n", bestExport, bytes / bestExport / 1e6);
  std::printf("  plain writes      %.3f s  (%.0f MB/s, 8 MiB blocks, then fsync)\n", bestPlain,
              bytes / bestPlain / 1e6);
  std::printf("  ratio             %.2f of the plain write speed (goal: at least 0.9)\n",
              bestPlain / bestExport);
  std::printf(
      "  for reference     plain writes without fsync %.3f s (%.0f MB/s); "
      "formatting alone %.3f s (%.0f MB/s)\n",
      bestPlainCached, bytes / bestPlainCached / 1e6, bestFormat, bytes / bestFormat / 1e6);
  return 0;
}
