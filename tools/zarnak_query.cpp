// zarnak-query: the catalogue search from the command line, for scripts and batch work.
// It reads the same zone files with the same search as the window and prints the same rows.
#include <CLI/CLI.hpp>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/process_signals.h"
#include "catalog/program_state.h"
#include "catalog/row_store.h"
#include "catalog/row_store_sink.h"
#include "catalog/search.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "params/field_rules.h"

namespace {

using zarnak::ReadField;

constexpr int kBadArguments = 2;
constexpr int kSearchFailed = 1;

// A number of the form the filters dialog takes (digits, one ".", an optional leading minus),
// filling the whole text and lying within [low, high]; `what` names it in the error message.
std::optional<double> Number(std::string_view text, double low, double high, bool allowMinus,
                             const std::string& what, std::string& error) {
  const bool negative = !text.empty() && text.front() == '-';
  if ((negative && !allowMinus) || text.empty() || text.front() == ' ' ||
      zarnak::NumericPartLength(text) != text.size()) {
    error = what + ": \"" + std::string(text) + "\" is not a number";
    return std::nullopt;
  }
  const double value = ReadField(text);
  if (value < low || value > high) {
    error = what + ": " + std::string(text) + " is outside " + CLI::detail::to_string(low) +
            " to " + CLI::detail::to_string(high);
    return std::nullopt;
  }
  return value;
}

// One part of a sexagesimal value or a magnitude, within the range of the filters dialog's
// field for it. The fields of corner 1 give the ranges: Text1-Text3 for h, m, s, Text4-Text6
// for degrees, arcminutes, arcseconds, and Text8 for a magnitude.
std::optional<double> Part(std::string_view text, int field, const std::string& what,
                           std::string& error) {
  const zarnak::FieldRule& rule = zarnak::kFieldRules[field];
  return Number(text, rule.lowest, rule.highest, rule.lowest < 0, what, error);
}
enum Field { kHours = 0, kMinutes, kSeconds, kDegrees, kArcminutes, kArcseconds, kMagnitude = 7 };

std::vector<std::string_view> SplitColons(std::string_view text) {
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t colon = text.find(':', start);
    parts.push_back(text.substr(start, colon - start));
    if (colon == std::string_view::npos) return parts;
    start = colon + 1;
  }
}

// Right ascension as H:M:S (each part within its field's range: 0-24 h, 0-59 m, 0-59.99 s)
// or as decimal hours. H:M:S adds up as h + m/60 + s/3600.
std::optional<double> RightAscension(const std::string& option, const std::string& text,
                                     std::string& error) {
  const std::vector<std::string_view> parts = SplitColons(text);
  if (parts.size() == 1) return Number(text, 0, 24, false, option + " (hours)", error);
  if (parts.size() != 3) {
    error = option + ": \"" + text + "\" is neither H:M:S nor decimal hours";
    return std::nullopt;
  }
  const auto h = Part(parts[0], kHours, option + " hours", error);
  const auto m = h ? Part(parts[1], kMinutes, option + " minutes", error) : std::nullopt;
  const auto s = m ? Part(parts[2], kSeconds, option + " seconds", error) : std::nullopt;
  if (!s) return std::nullopt;
  return zarnak::CornerHours(*h, *m, *s);
}

// Declination as [+|-]D:M:S (0-90 deg, 0-59', 0-59.99") or as decimal degrees. D:M:S adds up as
// |d| + m/60 + s/3600, negated when the text starts with a minus.
std::optional<double> Declination(const std::string& option, const std::string& text,
                                  std::string& error) {
  const std::vector<std::string_view> parts = SplitColons(text);
  if (parts.size() == 1) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '+') number.remove_prefix(1);
    return Number(number, -90, 90, true, option + " (degrees)", error);
  }
  if (parts.size() != 3) {
    error = option + ": \"" + text + "\" is neither [+|-]D:M:S nor decimal degrees";
    return std::nullopt;
  }
  std::string_view degrees = parts[0];
  const bool south = !degrees.empty() && degrees.front() == '-';
  if (!degrees.empty() && (degrees.front() == '-' || degrees.front() == '+'))
    degrees.remove_prefix(1);
  const auto d = Part(degrees, kDegrees, option + " degrees", error);
  const auto m = d ? Part(parts[1], kArcminutes, option + " arcminutes", error) : std::nullopt;
  const auto s = m ? Part(parts[2], kArcseconds, option + " arcseconds", error) : std::nullopt;
  if (!s) return std::nullopt;
  return zarnak::CornerDegrees(*d, *m, *s, south);
}

// The rows on standard output, under the export header, each ended by a line feed.
bool PrintRows(const zarnak::RowStore& rows, char decimal) {
  std::vector<char> buffer(1 << 20);
  std::size_t used = 0;
  auto flush = [&] {
    const bool ok = std::fwrite(buffer.data(), 1, used, stdout) == used;
    used = 0;
    return ok;
  };
  std::printf("%.*s\n", static_cast<int>(zarnak::kExportHeader.size()),
              zarnak::kExportHeader.data());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (buffer.size() - used < zarnak::kStarRowLength + 1 && !flush()) return false;
    zarnak::FormatStarRowTo(buffer.data() + used, rows[i], decimal);
    used += zarnak::kStarRowLength;
    buffer[used++] = '\n';
  }
  return flush() && std::fflush(stdout) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  zarnak::IgnoreFileSizeSignal();
  // Rows use the decimal symbol of the user's regional settings, as in the window.
  std::setlocale(LC_ALL, "");
  const char* point = std::localeconv()->decimal_point;
  const char decimal = zarnak::RowDecimalSymbol(point != nullptr ? point : "");
  std::setlocale(LC_NUMERIC, "C");  // the arguments themselves always use a point

  std::string catalog = zarnak::kDefaultCatalogRoot;
  std::string ra1 = "0:0:0", dec1 = "0:0:0", ra2 = "0:2:0", dec2 = "0:10:0";
  std::string faint = "25.0", bright = "-2.0", output;

  CLI::App app{
      "Lists the stars of the USNO-SA1.0 catalogue that lie in a rectangle of sky and a band of "
      "magnitudes, one 54-character row each (right ascension, declination, blue and red "
      "magnitude), under the same header line as the exported files.\n\n"
      "Corner 1 has the smaller right ascension and declination, corner 2 the larger ones; the "
      "rectangle cannot straddle 0 h. \"Matching entries: N\" goes to standard error.\n\n"
      "Examples:\n"
      "  zarnak-query --catalog /media/cdrom --ra1 5:30:0 --ra2 5:40:0 --dec1 -5:30:0 "
      "--dec2=-4:0:0\n"
      "  zarnak-query --catalog ~/usno --ra1 12.5 --ra2 12.75 --dec1 10 --dec2 12.5 --faint 15 "
      "--output stars.txt\n\n"
      "Exit codes: 0 done; 1 the catalogue could not be read (rows found before the error are "
      "still written) or the output could not be written; 2 a bad argument or an unacceptable "
      "rectangle (nothing read).",
      "zarnak-query"};
  app.get_formatter()->column_width(24);
  app.add_option("--catalog", catalog,
                 "the drive or folder holding the zone files zoneNNNN.cat and zoneNNNN.acc, "
                 "e.g. /media/cdrom or ~/usno")
      ->capture_default_str();
  app.add_option("--ra1", ra1,
                 "right ascension of corner 1: H:M:S or decimal hours, e.g. "
                 "5:30:0 or 5.5")
      ->capture_default_str();
  app.add_option("--dec1", dec1,
                 "declination of corner 1: [+|-]D:M:S or decimal degrees, e.g. "
                 "-5:30:0 or -5.5 (a minus is south)")
      ->capture_default_str();
  app.add_option("--ra2", ra2, "right ascension of corner 2, as --ra1, e.g. 5:40:0")
      ->capture_default_str();
  app.add_option("--dec2", dec2, "declination of corner 2, as --dec1, e.g. +4:0:0")
      ->capture_default_str();
  app.add_option("--faint", faint, "faint end of the magnitude band, -2 to 25, e.g. 15.5")
      ->capture_default_str();
  app.add_option("--bright", bright, "bright end of the magnitude band, -2 to 25, e.g. 8")
      ->capture_default_str();
  app.add_option("--output", output,
                 "write the list to this file instead, lines ended by CR LF as the window's "
                 "export writes them; an existing file is replaced whole or left as it was, "
                 "e.g. stars.txt");
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : kBadArguments;
  }

  std::string error;
  zarnak::QueryWindow query;
  const auto raLower = RightAscension("--ra1", ra1, error);
  const auto decLower = raLower ? Declination("--dec1", dec1, error) : std::nullopt;
  const auto raUpper = decLower ? RightAscension("--ra2", ra2, error) : std::nullopt;
  const auto decUpper = raUpper ? Declination("--dec2", dec2, error) : std::nullopt;
  const auto faintLimit = decUpper ? Part(faint, kMagnitude, "--faint", error) : std::nullopt;
  const auto brightLimit = faintLimit ? Part(bright, kMagnitude, "--bright", error) : std::nullopt;
  if (!brightLimit) {
    std::fprintf(stderr, "zarnak-query: %s\n", error.c_str());
    return kBadArguments;
  }
  query.RaLower = *raLower;
  query.DecLower = *decLower;
  query.RaUpper = *raUpper;
  query.DecUpper = *decUpper;
  query.FaintLimit = *faintLimit;
  query.BrightLimit = *brightLimit;
  if (!zarnak::IsAcceptable(query)) {
    std::fprintf(stderr, "The input values are unacceptables.\n");
    return kBadArguments;
  }

  zarnak::RowStore rows;
  zarnak::RowStoreSink sink(rows);
  const zarnak::SearchOutcome outcome = zarnak::ReadCatalog(query, catalog, sink);

  int status = outcome.ok ? 0 : kSearchFailed;
  if (!output.empty()) {
    const zarnak::WriteOutcome written = zarnak::WriteStarList(output, rows, {.decimal = decimal});
    if (written.status != zarnak::WriteStatus::Written) {
      std::fprintf(stderr, "zarnak-query: cannot write %s: %s\n", output.c_str(),
                   written.status == zarnak::WriteStatus::InvalidName ? "not a valid file name"
                                                                      : written.reason.c_str());
      status = kSearchFailed;
    }
  } else if (!PrintRows(rows, decimal)) {
    std::fprintf(stderr, "zarnak-query: cannot write the rows to standard output: %s\n",
                 std::strerror(errno));
    status = kSearchFailed;
  }
  if (!outcome.ok) std::fprintf(stderr, "zarnak-query: %s\n", outcome.message.c_str());
  std::fprintf(stderr, "%s\n", sink.caption().c_str());
  return status;
}
