// zarnak-sample: writes a synthetic catalogue in the disc's own layout, for trying the program
// and for the benchmarks. Stars spread evenly over the sphere; deterministic for a seed.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <string>

#include "catalog/sample_catalog.h"
#include "system/command_line.h"
#include "system/process_signals.h"

// Parses the options, creates the folder, then generates and writes one zone at a time, so main
// holds the records of a single zone at once. The first failure ends the run with status 1, and
// main does not remove zones already written.
int main(int argc, char** argv) {
  zarnak::IgnoreFileSizeSignal();
  std::string folder;
  std::uint64_t stars = 300'000;
  std::uint64_t seed = 1;
  CLI::App app{
      "Writes a synthetic star catalogue in the layout of the USNO-SA1.0 and A2.0 discs: for each "
      "of the 24 "
      "zones a zoneNNNN.cat of 12-byte big-endian records sorted by right ascension and a "
      "zoneNNNN.acc index of 96 lines of 30 bytes.\n\nExample: zarnak-sample ~/sample --stars "
      "1000000 --seed 7",
      "zarnak-sample"};
  app.set_version_flag("--version", "zarnak-sample " ZARNAK_VERSION);
  // Options start with "-" on every system: "/data/usno" is a folder, not an option.
  app.allow_windows_style_options(false);
  app.add_option("DIR", folder, "folder to write the zone files into (created if missing)")
      ->required();
  app.add_option("--stars", stars,
                 "number of stars in the whole sky (USNO-SA1.0 has 54787624, USNO-A2.0 "
                 "526280881)")
      ->capture_default_str()
      ->check(CLI::Range(std::uint64_t{0}, std::uint64_t{1'000'000'000}));
  app.add_option("--seed", seed, "seed of the random sky; the same seed gives the same files")
      ->capture_default_str();
  const zarnak::CommandLine line(argc, argv);
  // The macro returns from main on a bad option, and also on --help and --version, so none of
  // these creates the folder.
  CLI11_PARSE(app, line.argc(), line.argv());

  std::error_code error;
  std::filesystem::create_directories(zarnak::PathOfUtf8(folder), error);
  // Test the error code, not the return value: create_directories returns false when the folder
  // already exists, which is fine here.
  if (error) {
    std::fprintf(stderr, "zarnak-sample: cannot create %s: %s\n", folder.c_str(),
                 error.message().c_str());
    return 1;
  }
  std::uint64_t written = 0;
  for (int zone = zarnak::kFirstZone; zone <= zarnak::kLastZone; zone += zarnak::kZoneStep) {
    // Each call gets the whole-sky star count, not a share of it, along with the same seed.
    const std::vector<zarnak::ZoneRecord> records = zarnak::SampleZone(zone, stars, seed);
    std::string message;
    if (!zarnak::WriteZoneFiles(folder, zone, records, message)) {
      std::fprintf(stderr, "zarnak-sample: %s\n", message.c_str());
      return 1;
    }
    // Sums the records really generated, so the closing message does not just echo --stars.
    written += records.size();
  }
  // The cast matches %llu where uint64_t is unsigned long.
  std::fprintf(stderr, "zarnak-sample: wrote %llu stars in 24 zones to %s\n",
               static_cast<unsigned long long>(written), folder.c_str());
  return 0;
}
