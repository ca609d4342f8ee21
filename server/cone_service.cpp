/*
 * Turns the decoded parameters of a cone search request into a checked query in the catalogue's
 * units, and builds the documents the HTTP side sends back. ParseConeQuery reads each number
 * through NumberParameter, which finds the text with FindParameter and converts it with
 * ParseDecimal; the first failure stops the reading and leaves its reason in `error`. The server
 * hands that reason to ErrorVoTable. The functions keep no state between calls: SummarizeCatalog's
 * counts are taken once, when the server is built, and passed to ServicePage for each page.
 */
#include "server/cone_service.h"

#include <QString>
#include <QXmlStreamWriter>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "catalog/zone_files.h"
#include "system/system_paths.h"

namespace zarnak {

namespace {

// Folds the ASCII letters alone, whatever the locale, so "ra" matches "RA" while bytes outside
// ASCII must be equal.
bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The one value of parameter `name`, or nullptr when it is absent; false when it is given twice.
bool FindParameter(const QueryParameters& parameters, std::string_view name,
                   const std::string*& value, std::string& error) {
  // Null stands for absent, so a parameter given with an empty text is still found and goes on to
  // fail as a number or a verb.
  value = nullptr;
  for (const auto& [key, text] : parameters) {
    if (!SameName(key, name)) continue;
    if (value != nullptr) {
      error = std::string(name) + " is given more than once";
      return false;
    }
    // Points into the caller's parameters, which must outlive its use; the loop goes on, to catch
    // a second one.
    value = &text;
  }
  return true;
}

// A decimal number, the whole text of it (a leading + allowed), finite.
std::optional<double> ParseDecimal(const std::string& text) {
  std::string_view digits = text;
  // from_chars takes a leading minus but no plus, so one plus is dropped here; "++5" still begins
  // with a plus and is refused.
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty() || digits.front() == '+') return std::nullopt;
  double value = 0;
  const auto [end, status] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value,
                      std::chars_format::fixed | std::chars_format::scientific);
  // The end check refuses trailing text such as "10deg". from_chars also reads "inf" and "nan",
  // which isfinite turns away, so the range check never meets a NaN.
  if (status != std::errc() || end != digits.data() + digits.size() || !std::isfinite(value))
    return std::nullopt;
  return value;
}

// The number of a required parameter within [low, high].
bool NumberParameter(const QueryParameters& parameters, std::string_view name, double low,
                     double high, double& value, std::string& error) {
  const std::string* text = nullptr;
  if (!FindParameter(parameters, name, text, error)) return false;
  if (text == nullptr) {
    error = "the parameter " + std::string(name) + " is missing";
    return false;
  }
  const std::optional<double> number = ParseDecimal(*text);
  if (!number) {
    error = std::string(name) + " is not a decimal number";
    return false;
  }
  // Both bounds are allowed: DEC=-90 passes, while DEC=91 gives "DEC is out of range (-90 to 90)".
  if (*number < low || *number > high) {
    char range[64];
    std::snprintf(range, sizeof range, " is out of range (%g to %g)", low, high);
    error = std::string(name) + range;
    return false;
  }
  value = *number;
  return true;
}

}  // namespace

// The numbers go into locals first, so a bad RA, DEC or SR leaves `query` as it was. With several
// faults, the one reported is the first in the order RA, DEC, SR, VERB.
bool ParseConeQuery(const QueryParameters& parameters, ConeQuery& query, std::string& error) {
  double ra = 0, dec = 0, radius = 0;
  if (!NumberParameter(parameters, "RA", 0, 360, ra, error) ||
      !NumberParameter(parameters, "DEC", -90, 90, dec, error) ||
      !NumberParameter(parameters, "SR", 0, 180, radius, error))
    return false;
  const std::string* verb = nullptr;
  if (!FindParameter(parameters, "VERB", verb, error)) return false;
  // Set here too, so that a reused query doesn't keep an earlier request's verb.
  query.verb = 2;
  if (verb != nullptr) {
    if (*verb != "1" && *verb != "2" && *verb != "3") {
      error = "VERB is not 1, 2 or 3";
      return false;
    }
    query.verb = (*verb)[0] - '0';
  }
  // 15 degrees make an hour and 60 arcminutes a degree: RA=83.8 becomes about 5.587 hours, SR=0.1
  // becomes 6 arcminutes.
  query.cone.raHours = ra / 15.0;
  query.cone.decDegrees = dec;
  query.cone.radiusArcmin = radius * 60.0;
  // SR=0 is a valid request: the server then skips the search and writes a table without rows.
  query.empty = !(query.cone.radiusArcmin > 0);
  return true;
}

// The reason may hold any text, since the stream writer escapes it both as characters and as an
// attribute.
std::string ErrorVoTable(const std::string& reason) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement("VOTABLE");
  xml.writeAttribute("version", "1.1");
  xml.writeDefaultNamespace("http://www.ivoa.net/xml/VOTable/v1.1");
  xml.writeStartElement("RESOURCE");
  xml.writeAttribute("type", "results");
  const QString text = QString::fromUtf8(reason.data(), static_cast<qsizetype>(reason.size()));
  xml.writeStartElement("INFO");
  xml.writeAttribute("name", "QUERY_STATUS");
  xml.writeAttribute("value", "ERROR");
  xml.writeCharacters(text);
  xml.writeEndElement();
  // The attributes written next still belong to this element, which stays open to them until
  // something else is written.
  xml.writeEmptyElement("INFO");
  xml.writeAttribute("name", "Error");
  xml.writeAttribute("value", text);
  // Also closes RESOURCE and VOTABLE, which are still open here.
  xml.writeEndDocument();
  return bytes.toStdString();
}

CatalogSummary SummarizeCatalog(const std::string& catalogRoot) {
  CatalogSummary summary;
  for (int zone = kFirstZone; zone <= kLastZone; zone += kZoneStep) {
    std::error_code error;
    const auto stars =
        std::filesystem::file_size(PathOfUtf8(ZoneFilePath(catalogRoot, zone, ".cat")), error);
    // The error_code overloads report a missing or unreadable file instead of throwing, so such a
    // zone is just left out of the counts.
    if (error) continue;
    if (!std::filesystem::exists(PathOfUtf8(ZoneFilePath(catalogRoot, zone, ".acc")), error))
      continue;
    ++summary.zones;
    // The stars come from the file's size without reading it; the whole-number division drops an
    // incomplete last record.
    summary.stars += stars / kZoneRecordSize;
  }
  return summary;
}

std::string ServicePage(const std::string& catalogRoot, const CatalogSummary& summary,
                        const std::string& base) {
  // The folder's path and the address, which can come from the request's Host header, pass through
  // this before they enter the page, so that <, >, & and quotes show as text.
  const auto html = [](const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
        .toHtmlEscaped()
        .toStdString();
  };
  const std::string scs = html(base + "/scs");
  // ZARNAK_VERSION is joined to its neighbours as a string literal, so it must be defined as one,
  // and it enters the page unescaped.
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<title>Zarnak cone search</title>\n</head>\n<body>\n"
      "<h1>Zarnak cone search</h1>\n"
      "<p>An IVOA Simple Cone Search 1.03 service of a USNO-SA1.0/A2.0 catalogue folder, "
      "served by zarnak-server " ZARNAK_VERSION ".</p>\n<p>Folder: <code>" +
      html(catalogRoot) + "</code>, " + std::to_string(summary.zones) + " of 24 zones, " +
      std::to_string(summary.stars) +
      " stars.</p>\n"
      "<p>Service URL: <code>" +
      scs +
      "</code>. Ask it <code>?RA=</code>degrees<code>&amp;DEC=</code>degrees"
      "<code>&amp;SR=</code>degrees (ICRS), and <code>&amp;VERB=1</code> for the positions "
      "alone; the answer is a VOTable of every star in the cone. <code>" +
      html(base) + "/availability</code> says whether the service is up.</p>\n" +
      "<h2>Adding it</h2>\n<ul>\n"
      "<li>TOPCAT: VO &rarr; Cone Search, paste the service URL into <em>Cone URL</em>, give a "
      "position and a radius, <em>OK</em>.</li>\n"
      "<li>Aladin: File &rarr; Open &rarr; Others &rarr; <em>Generic cone search</em> (or the "
      "data-discovery tree's &ldquo;add a Cone Search&rdquo;), with the service URL.</li>\n"
      "<li>pyvo: <code>pyvo.dal.SCSService(\"" +
      scs +
      "\").search(pos=(83.8, -5.4), radius=0.1)</code></li>\n"
      "<li>STILTS: <code>stilts cone serviceurl=" +
      scs +
      " lon=83.8 lat=-5.4 radius=0.1 out=cone.vot</code>, or <code>stilts coneskymatch "
      "serviceurl=" +
      scs + " ...</code> for a list of positions.</li>\n</ul>\n</body>\n</html>\n";
  return page;
}

// The text is fixed: neither the catalogue nor the load is looked at, so an answer shows just that
// the server responds.
std::string AvailabilityDocument() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<vosi:availability xmlns:vosi=\"http://www.ivoa.net/xml/VOSIAvailability/v1.0\">\n"
         " <vosi:available>true</vosi:available>\n"
         " <vosi:note>zarnak-server is accepting queries</vosi:note>\n"
         "</vosi:availability>\n";
}

}  // namespace zarnak
