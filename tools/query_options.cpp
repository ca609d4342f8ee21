/*
 * Turns the command line of zarnak-query into a checked QueryOptions, or into an exit code with a
 * message on standard error. The parser first stores the arguments as texts in RawOptions, while
 * Given tells which were typed; Resolve then checks the combinations and reads the values. What
 * needs its results follows in a fixed order: the rectangle and the band, the target list, the
 * chart's options, and last the names of the files to write. Helpers report a failure by throwing
 * Bad, which ParseQueryOptions catches, so refused arguments can leave the options half filled.
 */
#include "tools/query_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <system_error>

#include "catalog/query_window.h"
#include "catalog/zone_files.h"
#include "formats/fits_text.h"
#include "system/system_paths.h"
#include "tools/coordinate_text.h"
#include "tools/target_list.h"

namespace zarnak {

namespace {

constexpr int kBadArguments = 2;

// The band's defaults are written out by hand here and in the help of --faint and --bright; they
// must follow the texts in RawOptions if those change.
const char* const kDescription =
    "Lists the stars of the USNO-SA1.0 catalogue (and of A1.0, A2.0, SA2.0 in the same zone "
    "files) that lie in a rectangle of sky, in a cone around a position, or around each target "
    "of a list, and in a band of magnitudes.\n\n"
    "Rectangle: corner 1 has the smaller right ascension and declination, corner 2 the larger "
    "ones; it cannot straddle 0 h. Cone (--ra, --dec, --radius): every star whose great-circle "
    "distance from the centre is at most the radius; it may cross 0 h and hold a pole. The "
    "default output is one 54-character row per star under the export header; --format csv, "
    "tsv, votable, votable-binary2 or fits write named columns (id, ra, dec, bmag, rmag, gsc, "
    "field, q, and dist for "
    "a cone). \"Matching entries: N\" goes to standard error.\n\n"
    "Magnitude band: a star is dropped only when both its magnitudes lie on the same side "
    "outside the band, both fainter than --faint or both brighter than --bright, so blue 6.0 "
    "with red 16.5 passes --bright 10 --faint 15. A rectangle takes the filters dialog's band "
    "(-2.0 to 25.0) unless told otherwise; a cone or a target list takes none, and lists every "
    "star in it, those with magnitudes above 25.0 (unreliable, shown as --,- or null) too.";

// Shown after the options by --help. What it says of exit code 2 and of lists read from a pipe
// describes OpenTargetList and kBadArguments, so a change there belongs here too.
const char* const kExamples =
    "Examples:\n"
    "  zarnak-query --catalog /media/cdrom --ra1 5:30:0 --ra2 5:40:0 --dec1 -5:30:0 "
    "--dec2=-4:0:0\n"
    "  zarnak-query --catalog ~/usno --ra1 12.5 --ra2 12.75 --dec1 10 --dec2 12.5 --faint 15 "
    "--output stars.txt\n"
    "  zarnak-query --catalog ~/usno --ra 0:0:30 --dec -30:0:0 --radius 10 --format csv\n"
    "  zarnak-query --catalog ~/usno --ra 5:35:17 --dec -5:23:28 --radius 30 --sort rmag "
    "--limit 50 --format votable --output m42.vot\n"
    "  zarnak-query --catalog ~/usno --targets targets.txt --radius 1 --nearest "
    "--output nearest.csv\n"
    "  zarnak-query --catalog ~/usno --ra 5:35:17 --dec -5:23:28 --radius 10 --sort rmag "
    "--limit 200 --chart m42.png --chart-labels 10 --output m42.txt\n\n"
    "A target list holds one target a line: NAME RA DEC, separated by blanks or commas, for "
    "example\n"
    "  \"M 42\", 5:35:17.3, -5:23:28\n"
    "  NGC2244 6.5333 4.9333   # a comment\n"
    "It is searched a batch of targets at a time, in the memory of one batch, however long. A "
    "file is checked whole before the search; standard input or a pipe is checked as it is "
    "read, so a bad line may be found after the rows of the targets before it are written "
    "(exit 2; an --output file is then left as it was). --format fits needs the list in a "
    "file.\n\n"
    "SAMP: with --samp the list goes as a VOTable to the programs of the desktop that take "
    "tables through the running SAMP hub (found by SAMP_HUB or the .samp file in the home "
    "folder), for example\n"
    "  zarnak-query --catalog ~/usno --ra 5:35:17 --dec -5:23:28 --radius 10 --samp topcat\n"
    "The clients that loaded it, and those that failed or did not reply, are named on "
    "standard error.\n\n"
    "Exit codes: 0 done; 1 the catalogue could not be read (rows found before the error are "
    "still written) or the output could not be written; 2 a bad argument, an unacceptable "
    "rectangle or a bad target list (nothing read, but for a bad line found later in a "
    "list read from standard input or a pipe); 3 the list was sent by SAMP to no client that "
    "loaded "
    "it (no hub, no such client, every client failed or did not reply).";

// The texts of the options as given, before they are checked.
struct RawOptions {
  // Values stay texts until Resolve, so that a message can quote what was typed and a default
  // passes through the same parser as a given value.
  std::string catalog = kDefaultCatalogRoot;
  // With no option for a place the search is this rectangle: 0 h to 0 h 2 min in right ascension,
  // 0 to 10 arcminutes in declination.
  std::string ra1 = "0:0:0", dec1 = "0:0:0", ra2 = "0:2:0", dec2 = "0:10:0";
  std::string faint = "25.0", bright = "-2.0";  // a rectangle's; a cone has no band by default
  std::string ra, dec, radius, targets;
  std::string sort, limit, format, output;
  std::string samp, sampTimeout = "10", sampUrl = "file";
  bool nearest = false;
  RawChartOptions chart;
};

// The options themselves, owned by the CLI::App and valid only while it lives. Their count() tells
// a default that was typed from one left alone, which the texts cannot: --faint 25.0 closes the
// faint end of a cone's band, while no --faint leaves it open.
struct Given {
  CLI::Option *ra1, *dec1, *ra2, *dec2, *ra, *dec, *radius, *targets, *faint, *bright, *sort,
      *limit, *format, *output, *nearest, *samp, *sampTimeout, *sampUrl;
  // One corner option is enough to mean a rectangle; the others then keep their defaults.
  bool Rectangle() const { return ra1->count() + dec1->count() + ra2->count() + dec2->count() > 0; }
};

// Binds every option to its text in raw, which must neither move nor go away before the parsing is
// over.
Given AddOptions(CLI::App& app, RawOptions& raw) {
  app.get_formatter()->column_width(26);
  app.add_option("--catalog", raw.catalog,
                 "the drive or folder holding the zone files zoneNNNN.cat and zoneNNNN.acc, "
                 "e.g. /media/cdrom or ~/usno")
      ->capture_default_str();
  // Starts with null pointers, so an option added to Given but forgotten below is a null and not a
  // stray address.
  Given g{};
  g.ra1 = app.add_option("--ra1", raw.ra1,
                         "right ascension of corner 1: H:M:S or decimal hours, e.g. 5:30:0 or 5.5")
              ->capture_default_str();
  g.dec1 = app.add_option("--dec1", raw.dec1,
                          "declination of corner 1: [+|-]D:M:S or decimal degrees, e.g. "
                          "-5:30:0 or -5.5 (a minus is south)")
               ->capture_default_str();
  g.ra2 = app.add_option("--ra2", raw.ra2, "right ascension of corner 2, as --ra1, e.g. 5:40:0")
              ->capture_default_str();
  g.dec2 = app.add_option("--dec2", raw.dec2, "declination of corner 2, as --dec1, e.g. +4:0:0")
               ->capture_default_str();
  g.ra = app.add_option("--ra", raw.ra,
                        "right ascension of a cone's centre, as --ra1, e.g. 23:59:30 or 0.5");
  g.dec = app.add_option("--dec", raw.dec,
                         "declination of a cone's centre, as --dec1, e.g. -89:30:0 or 41.27");
  g.radius = app.add_option("--radius", raw.radius,
                            "radius of the cone, or of each target's cone, in arcminutes: more "
                            "than 0, at most 10800 (180 degrees), e.g. 10 or 0.5");
  g.targets = app.add_option("--targets", raw.targets,
                             "a file of targets, one NAME RA DEC a line, or - for standard "
                             "input: every star within --radius of each, grouped by target in "
                             "the file's order, e.g. targets.txt");
  g.nearest = app.add_flag("--nearest", raw.nearest,
                           "with --targets: only the nearest star of each target, an empty row "
                           "for a target with none, e.g. --targets t.txt --radius 1 --nearest");
  // The default is told in words and not by capture_default_str, because it holds for a rectangle
  // only.
  g.faint = app.add_option("--faint", raw.faint,
                           "faint end of the magnitude band, -2 to 99.9; a rectangle's is 25.0 "
                           "unless given, a cone's or a target list's none, e.g. 15.5");
  g.bright = app.add_option("--bright", raw.bright,
                            "bright end of the magnitude band, -2 to 99.9; a rectangle's is -2.0 "
                            "unless given, a cone's or a target list's none, e.g. 8");
  g.sort = app.add_option("--sort", raw.sort,
                          "order of the rows: ra, dec, bmag, rmag or dist (a cone's), ascending, "
                          "ties in catalogue order; default catalogue order, e.g. --sort rmag");
  g.limit = app.add_option("--limit", raw.limit,
                           "keep the first N rows after sorting (of each target, with "
                           "--targets), e.g. --sort rmag --limit 50 for the 50 brightest in red");
  g.format = app.add_option("--format", raw.format,
                            "rows (the default), csv, tsv, votable, votable-binary2 or fits (a "
                            "FITS binary table, with --output only; csv with --targets), e.g. "
                            "--format votable");
  g.output = app.add_option("--output", raw.output,
                            "write the list to this file instead, rows with lines ended by CR LF "
                            "as the window's export writes them; an existing file is replaced "
                            "whole or left as it was, e.g. stars.txt");
  // The client's name may be left out, so a bare --samp is valid; only the option's count then
  // shows that sending was asked for.
  g.samp = app.add_option("--samp", raw.samp,
                          "send the list as a VOTable to the SAMP clients that take tables "
                          "(TOPCAT, Aladin, DS9, ...) through the running SAMP hub, or to the "
                          "one whose name is CLIENT, e.g. --samp topcat")
               ->expected(0, 1)
               ->type_name("[CLIENT]");
  g.sampTimeout = app.add_option("--samp-timeout", raw.sampTimeout,
                                 "with --samp: wait this long for the clients to say they "
                                 "loaded the list (10 by default), in seconds");
  g.sampUrl = app.add_option("--samp-url", raw.sampUrl,
                             "with --samp: how the clients reach the list, file (a temporary "
                             "file's file:// URL, the default) or http (served by zarnak-query "
                             "on 127.0.0.1 until they replied)");
  AddChartOptions(app, raw.chart);
  return g;
}

// A failure to report: the message and exit code 2.
struct Bad {
  std::string message;
};

// Unwraps a parser's result or throws its message. The message must stay a reference: callers pass
// the same string to the parser within the call, and its text is read only in the body, after the
// parser has filled it, whichever argument is evaluated first.
template <typename T>
T Need(std::optional<T> value, const std::string& error) {
  if (!value) throw Bad{error};
  return *value;
}

std::size_t ParseLimit(const std::string& text) {
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // The first digit that counts; npos for an empty text and for one of zeros alone.
  const std::size_t first = text.find_first_not_of('0');
  // Leading zeros are not counted, so 0050 has two digits. Eighteen digits always fit 64 bits,
  // which keeps stoull below from overflowing.
  if (digits && first != std::string::npos && text.size() - first > 18)
    throw Bad{"--limit: \"" + text + "\" is too large: at most 999999999999999999"};
  // Text that is not a number becomes 0 here, and so shares the message for a plain 0. Testing the
  // digits first also matters for "-5", which stoull would accept and wrap to a huge value.
  const std::size_t value = digits && first != std::string::npos ? std::stoull(text) : 0;
  if (value == 0) throw Bad{"--limit: \"" + text + "\" is not a whole number of 1 or more"};
  return value;
}

// Catalogue order has no name here: it is what the request keeps when --sort is not given. The
// names are those SortName writes into a FITS header, so the two should stay alike.
SortKey ParseSort(const std::string& text) {
  static const std::map<std::string, SortKey> keys = {{"ra", SortKey::Ra},
                                                      {"dec", SortKey::Dec},
                                                      {"bmag", SortKey::BlueMag},
                                                      {"rmag", SortKey::RedMag},
                                                      {"dist", SortKey::Distance}};
  const auto it = keys.find(text);
  if (it == keys.end())
    throw Bad{"--sort: \"" + text + "\" is not one of ra, dec, bmag, rmag, dist"};
  return it->second;
}

// The names are matched exactly, upper and lower case included. A new format must be added to the
// map, to the message below and to the help texts, which each spell out the list.
ListFormat ParseFormat(const std::string& text) {
  static const std::map<std::string, ListFormat> formats = {
      {"rows", ListFormat::Rows},
      {"csv", ListFormat::Csv},
      {"tsv", ListFormat::Tsv},
      {"votable", ListFormat::VoTable},
      {"votable-binary2", ListFormat::VoTableBinary2},
      {"fits", ListFormat::Fits}};
  const auto it = formats.find(text);
  if (it == formats.end())
    throw Bad{"--format: \"" + text +
              "\" is not one of rows, csv, tsv, votable, votable-binary2, fits"};
  return it->second;
}

// Whether two names lead to one file: an existing file through any of its names (links, hard
// links, another spelling of the path), or one place for a file still to be made.
bool SameFile(const std::string& a, const std::string& b) {
  const std::filesystem::path first = PathOfUtf8(a), second = PathOfUtf8(b);
  std::error_code error;
  // Compares the files themselves and so sees through links, but only where they exist. With an
  // error code it returns false instead of throwing, and the comparison of places below decides.
  if (std::filesystem::equivalent(first, second, error)) return true;
  std::error_code firstError, secondError;
  // Resolves the part of the path that exists and tidies the rest, so a file still to be made can
  // be compared: with a real folder /tmp/x, the names /tmp/x/a.txt and /tmp/x/../x/a.txt come out
  // the same.
  const std::filesystem::path firstPlace = std::filesystem::weakly_canonical(first, firstError);
  const std::filesystem::path secondPlace = std::filesystem::weakly_canonical(second, secondError);
  // A path that could not be resolved counts as different, so an error here refuses nothing.
  return !firstError && !secondError && firstPlace == secondPlace;
}

// A file written must be neither the other file written nor a file of the catalogue searched,
// which writing it would destroy.
void CheckOutputFiles(const QueryOptions& options) {
  // Taken from the resolved options, so ResolveChartOptions must have run. An empty name means
  // that no such file is written, and is passed over.
  const std::string& chart = options.chart.file;
  if (!options.output.empty() && !chart.empty() && SameFile(options.output, chart))
    throw Bad{"--output and --chart name the same file, " + options.output};
  for (const std::string* file : {&options.output, &chart}) {
    if (file->empty()) continue;
    // Both files of each zone are compared through SameFile and not by name, so that a link
    // leading into the catalogue folder is found as well.
    for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep)
      for (const char* extension : {".cat", ".acc"}) {
        const std::string zoneFile = ZoneFilePath(options.catalog, zone, extension);
        if (SameFile(*file, zoneFile))
          throw Bad{std::string(file == &chart ? "--chart" : "--output") + ": " + *file +
                    " is the zone file " + zoneFile + " of the catalogue searched"};
      }
  }
}

// --samp and its companions: a VOTable (TABLEDATA unless BINARY2 is asked for), sent to the
// clients of the hub.
void ResolveSamp(const RawOptions& raw, const Given& given, QueryOptions& options) {
  SampSendOptions& samp = options.samp;
  samp.send = given.samp->count() > 0;
  if (!samp.send) {
    // Without --samp these two would have no effect, so giving either is an error.
    if (given.sampTimeout->count() || given.sampUrl->count())
      throw Bad{"--samp-timeout and --samp-url need --samp"};
    return;
  }
  samp.client = raw.samp;
  std::string error;
  const double seconds =
      Need(ParseNumber(raw.sampTimeout, 0.1, 3600, "--samp-timeout (seconds)", error), error);
  // The cast drops what is below a millisecond: 2.5 s gives 2500. The lower bound of 0.1 s keeps
  // the wait from becoming zero.
  samp.timeout = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
  if (raw.sampUrl != "file" && raw.sampUrl != "http")
    throw Bad{"--samp-url: \"" + raw.sampUrl + "\" is not one of file, http"};
  samp.http = raw.sampUrl == "http";
  // Resolve must have settled the format before this. Its default of rows or csv gives way to a
  // VOTable, while a format that was typed is kept or refused, never changed.
  if (!given.format->count())
    options.format = ListFormat::VoTable;
  else if (options.format != ListFormat::VoTable && options.format != ListFormat::VoTableBinary2)
    throw Bad{"--samp sends a VOTable: --format must be votable or votable-binary2"};
}

// Checks the options against each other and reads their values.
void Resolve(const RawOptions& raw, const Given& given, QueryOptions& options) {
  // Shared by all the parsers below: one that fails fills it and Need throws at once, so no
  // message is left over for the next.
  std::string error;
  if (raw.catalog.empty()) throw Bad{"--catalog: the folder name is empty"};
  // Only an empty name that was typed is refused; with no --output the name stays empty, which
  // CheckOutputFiles reads as no file.
  if (given.output->count() && raw.output.empty()) throw Bad{"--output: the file name is empty"};
  if (given.targets->count() && raw.targets.empty()) throw Bad{"--targets: the file name is empty"};
  options.catalog = raw.catalog;
  options.output = raw.output;

  // Either of the two is enough to mean a cone, so that --ra alone is reported as incomplete and
  // not searched as the default rectangle.
  const bool cone = given.ra->count() || given.dec->count();
  const bool targets = given.targets->count() > 0;
  if (cone && given.Rectangle())
    throw Bad{
        "--ra and --dec (a cone) cannot be used with --ra1, --dec1, --ra2, --dec2 (a "
        "rectangle)"};
  if (targets && (cone || given.Rectangle()))
    throw Bad{"--targets cannot be used with --ra, --dec or the rectangle options"};
  if (cone && !(given.ra->count() && given.dec->count() && given.radius->count()))
    throw Bad{"a cone needs all of --ra, --dec and --radius"};
  if (targets && !given.radius->count()) throw Bad{"--targets needs --radius"};
  if (given.radius->count() && !cone && !targets)
    throw Bad{"--radius needs --ra and --dec (a cone) or --targets"};
  if (given.nearest->count() && !targets) throw Bad{"--nearest needs --targets"};
  // The flag's value is tested here and not its count, so --nearest=false, which counts as given,
  // does not rule out --sort and --limit.
  if (raw.nearest && (given.sort->count() || given.limit->count()))
    throw Bad{"--nearest cannot be used with --sort or --limit: it keeps the nearest star"};

  ListRequest& request = options.request;
  QueryWindow& window = request.window;
  if (cone || targets) {
    request.kind = cone ? ListRequest::Kind::Cone : ListRequest::Kind::Targets;
    if (cone) {
      request.cone.raHours = Need(ParseRightAscension(raw.ra, "--ra", error), error);
      request.cone.decDegrees = Need(ParseDeclination(raw.dec, "--dec", error), error);
      // H:M:S and D:M:S reach past 24 h and past the poles: a centre there is refused.
      if (request.cone.raHours > 24.0) throw Bad{"--ra: \"" + raw.ra + "\" is beyond 24 h"};
      // The poles themselves are allowed: -90 and 90 pass.
      if (request.cone.decDegrees < -90.0 || request.cone.decDegrees > 90.0)
        throw Bad{"--dec: \"" + raw.dec + "\" is beyond the pole"};
    }
    const double radius =
        Need(ParseNumber(raw.radius, 0, 10800, "--radius (arcminutes)", error), error);
    // Zero is within the range given to ParseNumber, so it is turned away here. Written as a
    // negation, the test would also catch a NaN.
    if (!(radius > 0)) throw Bad{"--radius (arcminutes): " + raw.radius + " is not more than 0"};
    // A target list keeps its radius here too, though its centres come from the targets; FieldOf
    // and QueryCards read it from this one place.
    request.cone.radiusArcmin = radius;
  } else {
    // Only the texts are read here; whether the corners make a rectangle is for IsAcceptable in
    // ParseQueryOptions.
    window.raLower = Need(ParseRightAscension(raw.ra1, "--ra1", error), error);
    window.decLower = Need(ParseDeclination(raw.dec1, "--dec1", error), error);
    window.raUpper = Need(ParseRightAscension(raw.ra2, "--ra2", error), error);
    window.decUpper = Need(ParseDeclination(raw.dec2, "--dec2", error), error);
  }
  // A cone or a target list keeps every star of its cones unless a band is asked for; each end
  // of the band not given is open.
  const bool openBand = cone || targets;
  // Infinity stands for an open end: no magnitude is fainter, and QueryCards writes no card for
  // it. A cone with --faint 15 alone gets 15 here and minus infinity for the bright end. A
  // rectangle always parses a text, its default if none was given.
  window.faintLimit = openBand && !given.faint->count()
                          ? std::numeric_limits<double>::infinity()
                          : Need(ParseMagnitude(raw.faint, "--faint", error), error);
  window.brightLimit = openBand && !given.bright->count()
                           ? -std::numeric_limits<double>::infinity()
                           : Need(ParseMagnitude(raw.bright, "--bright", error), error);
  if (given.sort->count()) request.sort = ParseSort(raw.sort);
  // Distance needs a centre to be measured from, which a rectangle has not.
  if (request.sort == SortKey::Distance && !cone && !targets)
    throw Bad{"--sort dist needs a cone (--ra, --dec, --radius) or --targets"};
  if (given.limit->count()) request.limit = ParseLimit(raw.limit);
  request.nearest = raw.nearest;
  // The default for the kind of search, set before --format and --samp, which may each replace it.
  // As a target list starts from csv, the refusal of rows below meets only a format that was
  // typed.
  options.format = targets ? ListFormat::Csv : ListFormat::Rows;
  if (given.format->count()) options.format = ParseFormat(raw.format);
  if (targets && options.format == ListFormat::Rows)
    throw Bad{"--format rows has no target column: use csv, tsv, votable or fits with --targets"};
  ResolveSamp(raw, given, options);
  // A FITS table's header counts its rows, so it is finished only after them.
  if (options.format == ListFormat::Fits && raw.output.empty())
    throw Bad{"--format fits needs --output FILE: a FITS table cannot be streamed"};
}

// The batch size for tests, which show on small lists that batches change nothing of the
// output: ZARNAK_QUERY_TARGET_BATCH=N targets.
std::size_t TargetBatch() {
  const char* text = std::getenv("ZARNAK_QUERY_TARGET_BATCH");
  if (text == nullptr) return QueryOptions::kTargetBatch;
  char* end = nullptr;
  const unsigned long long n = std::strtoull(text, &end, 10);
  // The number must begin the text and fill it: an empty text leaves end where it began, and "12x"
  // stops at the x. A batch of 0 is refused, since it would hold no target.
  if (end == text || *end != '\0' || n == 0)
    throw Bad{std::string("ZARNAK_QUERY_TARGET_BATCH: \"") + text +
              "\" is not a whole number of 1 or more"};
  return static_cast<std::size_t>(n);
}

// Opens the target list and reads its first batch, or the whole list for a chart. A regular
// file is checked whole first, so that a bad line anywhere in it is reported before anything
// is searched; a pipe or standard input is checked as it is read.
void OpenTargetList(const std::string& path, bool chart, QueryOptions& options) {
  options.targetsFile = path;
  options.targetBatch = TargetBatch();
  std::string error;
  ListRequest& request = options.request;
  // A chart's field takes in all the targets, so the list is read whole and options.targetList
  // stays empty: there is no further batch to fetch. The summary, which a scan fills otherwise, is
  // made here from the targets in memory.
  if (chart) {
    if (!ReadTargetList(path, request.targets, error)) throw Bad{error};
    options.targetsCounted = true;
    options.targetSummary.targets = request.targets.size();
    // The widest name sets the width of the target column in a FITS table, through QueryFitsHead.
    for (const Target& t : request.targets)
      options.targetSummary.widestName =
          std::max(options.targetSummary.widestName, FitsTextWidth(t.name));
    return;
  }
  auto reader = std::make_shared<TargetListReader>();
  if (!reader->Open(path, error)) throw Bad{error};
  // The scan is given the path and not the reader, so the reader still stands at the first target
  // when the first batch is read. Only a list that can be read twice allows this.
  if (reader->rereadable()) {
    if (!ScanTargetList(path, options.targetSummary, error)) throw Bad{error};
    options.targetsCounted = true;
  } else if (options.format == ListFormat::Fits) {
    throw Bad{"--format fits needs the target list in a file, not " +
              (path == TextStream::kStandardInput ? std::string("standard input")
                                                  : "a pipe or a device") +
              ": the target column is as wide as the widest name, which must be known before "
              "the first row, and such a list can be read only once"};
  }
  if (!reader->ReadBatch(options.targetBatch, QueryOptions::kTargetBatchNameBytes, request.targets,
                         error))
    throw Bad{error};
  // An empty first batch means that the list holds no target at all. The scan has not ruled this
  // out for a pipe, which is not counted.
  if (request.targets.empty()) throw Bad{NoTargetMessage(reader->name())};
  // The reader goes along with the options, placed after the first batch, so that the rest of the
  // list can be read from it during the search.
  options.targetList = std::move(reader);
}

}  // namespace

// Returns nothing when the search may go on, and otherwise the code to exit with, which is 0 when
// the user only asked for help or the version.
std::optional<int> ParseQueryOptions(int argc, const char* const* argv, QueryOptions& options) {
  CLI::App app{kDescription, "zarnak-query"};
  app.footer(kExamples);
  app.set_version_flag("--version", "zarnak-query " ZARNAK_VERSION);
  // Options start with "-" on every system: "/data/usno" is a folder, not an option.
  app.allow_windows_style_options(false);
  // Declared before the parsing and kept to the end of the function: the parser writes into raw,
  // and given points at options that app owns.
  RawOptions raw;
  const Given given = AddOptions(app, raw);
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 prints the help, the version or the error here. It has many codes of its own for
    // errors, so each one other than 0 becomes the single code that the help promises.
    const int code = app.exit(e);
    return code == 0 ? 0 : kBadArguments;
  }
  try {
    Resolve(raw, given, options);
    const QueryWindow& window = options.request.window;
    // This message goes out without the program's name in front, and so is printed here instead of
    // being thrown as Bad; the exit code is the same.
    if (options.request.kind == ListRequest::Kind::Rectangle && !IsAcceptable(window)) {
      std::fprintf(stderr, "The input values are unacceptables.\n");
      return kBadArguments;
    }
    // A larger magnitude is fainter, so faint must not be below bright; equal ends pass. Open ends
    // need no case of their own: with --bright 8 alone, infinity is not less than 8.
    if (window.faintLimit < window.brightLimit)
      throw Bad{"--faint: the faint end of the band is brighter than --bright"};
    // Resolve must come first, as the list's opening tests the format, and the chart's options
    // after, as their check needs the targets. The raw file name says whether a chart is wanted,
    // since options.chart is not filled yet.
    if (options.request.kind == ListRequest::Kind::Targets)
      OpenTargetList(raw.targets, !raw.chart.file.empty(), options);
    if (const auto problem = ResolveChartOptions(raw.chart, options.request, options.chart))
      throw Bad{*problem};
    // Comes last because it needs both file names in their final form.
    CheckOutputFiles(options);
  } catch (const Bad& bad) {
    std::fprintf(stderr, "zarnak-query: %s\n", bad.message.c_str());
    return kBadArguments;
  }
  return std::nullopt;
}

}  // namespace zarnak
