#include "tools/star_formats.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamWriter>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "catalog/star_row.h"

namespace zarnak {

namespace {

// Text on its way to a byte sink, a buffer at a time. After a failed write it takes no more.
class TextOut {
 public:
  static constexpr std::size_t kBufferBytes = std::size_t{1} << 20;

  explicit TextOut(ByteSink& sink) : sink_(sink) { buffer_.reserve(kBufferBytes); }

  void Add(std::string_view text) {
    if (buffer_.size() + text.size() > kBufferBytes) Flush();
    buffer_.append(text);
  }
  void Add(char c) {
    if (buffer_.size() == kBufferBytes) Flush();
    buffer_.push_back(c);
  }
  bool Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_.Write(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  ByteSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// `scaled` / 10^decimals with exactly `decimals` decimals and a point.
std::string Scaled(std::int64_t scaled, int decimals) {
  const bool negative = scaled < 0;
  std::uint64_t magnitude =
      negative ? 0 - static_cast<std::uint64_t>(scaled) : static_cast<std::uint64_t>(scaled);
  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  char text[48];
  const int n = std::snprintf(text, sizeof text, "%s%llu.%0*llu", negative ? "-" : "",
                              static_cast<unsigned long long>(magnitude / unit), decimals,
                              static_cast<unsigned long long>(magnitude % unit));
  return std::string(text, static_cast<std::size_t>(n));
}

// units / 360 000 rounded to 8 decimals: units * 10^8 / 360 000 = units * 2500 / 9, never a tie.
std::string DegreesOfUnits(std::int64_t units) {
  const std::int64_t magnitude = std::llabs(units) * 2500;
  const std::int64_t rounded = (magnitude + 4) / 9;
  return Scaled(units < 0 ? -rounded : rounded, 8);
}

// A magnitude in tenths with one decimal; empty above 25.0, where the rows show "--,-".
std::string Magnitude(std::uint32_t tenths) {
  return tenths > 250 ? std::string() : Scaled(tenths, 1);
}

std::string Distance(double arcmin) {
  char text[32];
  const auto end = std::to_chars(text, text + sizeof text, arcmin, std::chars_format::fixed, 4);
  return std::string(text, end.ptr);
}

std::string Whole(std::uint32_t value) {
  return std::to_string(value);
}

// The values of one row in column order; an empty row's are all empty except its target.
std::vector<std::string> Values(const ListedStar& s, const FormatOptions& options) {
  std::vector<std::string> values;
  if (options.targetNames) values.push_back((*options.targetNames)[s.target]);
  if (s.number == 0) {
    values.resize(values.size() + 8 + (options.distance ? 1 : 0));
    return values;
  }
  const std::uint32_t mag = s.record.mag;
  values.push_back(StarId(s));
  values.push_back(DegreesOfRa(s.record.ra));
  values.push_back(DegreesOfSpd(s.record.spd));
  values.push_back(Magnitude(BlueTenths(mag)));
  values.push_back(Magnitude(RedTenths(mag)));
  values.push_back(GscFlagOf(mag) ? "1" : "0");
  values.push_back(Whole(FieldNumberOf(mag)));
  values.push_back(Whole(QualityOf(mag)));
  if (options.distance) values.push_back(Distance(s.distanceArcmin));
  return values;
}

std::vector<std::string_view> ColumnNames(const FormatOptions& options) {
  std::vector<std::string_view> names;
  if (options.targetNames) names.push_back("target");
  for (std::string_view name : {"id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q"})
    names.push_back(name);
  if (options.distance) names.push_back("dist");
  return names;
}

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its quotes doubled.
void AddCsvField(TextOut& out, std::string_view field) {
  if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
    out.Add(field);
    return;
  }
  out.Add('"');
  for (char c : field) {
    if (c == '"') out.Add('"');
    out.Add(c);
  }
  out.Add('"');
}

bool WriteDelimited(TextOut& out, const std::vector<ListedStar>& stars,
                    const FormatOptions& options, char separator) {
  const auto addField = [&](std::string_view field) {
    if (separator == ',')
      AddCsvField(out, field);
    else
      out.Add(field);
  };
  const auto names = ColumnNames(options);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.Add(separator);
    addField(names[i]);
  }
  out.Add('\n');
  for (const ListedStar& s : stars) {
    const std::vector<std::string> values = Values(s, options);
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (i > 0) out.Add(separator);
      addField(values[i]);
    }
    out.Add('\n');
    if (!out.ok()) return false;
  }
  return out.Flush();
}

bool WriteRows(TextOut& out, const std::vector<ListedStar>& stars, const FormatOptions& options) {
  out.Add(kExportHeader);
  out.Add(options.rowLineEnd);
  char row[kStarRowLength];
  for (const ListedStar& s : stars) {
    FormatStarRowTo(row, s.record, options.decimal);
    out.Add(std::string_view(row, kStarRowLength));
    out.Add(options.rowLineEnd);
    if (!out.ok()) return false;
  }
  return out.Flush();
}

// A QIODevice that hands what the XML writer writes to the text output.
class TextOutDevice : public QIODevice {
 public:
  explicit TextOutDevice(TextOut& out) : out_(out) {
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

 protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* data, qint64 size) override {
    out_.Add(std::string_view(data, static_cast<std::size_t>(size)));
    return out_.ok() ? size : -1;
  }

 private:
  TextOut& out_;
};

// One FIELD of the VOTable: name, datatype, arraysize, unit, UCD, and for the positions the
// coordinate system they refer to.
struct VoField {
  const char* name;
  const char* datatype;
  const char* arraysize;
  const char* unit;
  const char* ucd;
  bool position;
  const char* description;
};

constexpr VoField kTargetField = {
    "target", "char", "*", nullptr, "meta.id", false, "name of the target, as in the target list"};
constexpr VoField kStarFields[] = {
    {"id", "char", "13", nullptr, "meta.id;meta.main", false,
     "zone and record number in the zone's star file, counted from 1"},
    {"ra", "double", nullptr, "deg", "pos.eq.ra;meta.main", true, "right ascension"},
    {"dec", "double", nullptr, "deg", "pos.eq.dec;meta.main", true, "declination"},
    {"bmag", "float", nullptr, "mag", "phot.mag;em.opt.B", false,
     "blue magnitude; null where the catalogue gives more than 25.0 (unreliable)"},
    {"rmag", "float", nullptr, "mag", "phot.mag;em.opt.R", false,
     "red magnitude; null where the catalogue gives more than 25.0 (unreliable)"},
    {"gsc", "boolean", nullptr, nullptr, "meta.code", false,
     "correlated with an entry of the Guide Star Catalog"},
    {"field", "short", nullptr, nullptr, "meta.id;obs.field", false, "field (plate) number"},
    {"q", "short", nullptr, nullptr, "meta.code.qual", false, "quality digit"},
};
constexpr VoField kDistanceField = {"dist",
                                    "double",
                                    nullptr,
                                    "arcmin",
                                    "pos.angDistance",
                                    false,
                                    "distance from the centre of the cone"};

void WriteVoField(QXmlStreamWriter& xml, const VoField& f) {
  xml.writeStartElement("FIELD");
  xml.writeAttribute("name", f.name);
  xml.writeAttribute("datatype", f.datatype);
  if (f.arraysize) xml.writeAttribute("arraysize", f.arraysize);
  if (f.unit) xml.writeAttribute("unit", f.unit);
  xml.writeAttribute("ucd", f.ucd);
  if (f.position) xml.writeAttribute("ref", "icrs");
  xml.writeTextElement("DESCRIPTION", f.description);
  xml.writeEndElement();
}

bool WriteVoTable(TextOut& out, const std::vector<ListedStar>& stars,
                  const FormatOptions& options) {
  TextOutDevice device(out);
  QXmlStreamWriter xml(&device);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement("VOTABLE");
  xml.writeAttribute("version", "1.4");
  xml.writeDefaultNamespace("http://www.ivoa.net/xml/VOTable/v1.3");
  xml.writeStartElement("RESOURCE");
  xml.writeAttribute("type", "results");
  xml.writeStartElement("COOSYS");
  xml.writeAttribute("ID", "icrs");
  xml.writeAttribute("system", "ICRS");
  xml.writeAttribute("epoch", "J2000");
  xml.writeEndElement();
  xml.writeStartElement("TABLE");
  xml.writeAttribute("name", "stars");
  xml.writeTextElement("DESCRIPTION",
                       "Stars of the USNO-SA1.0 catalogue family, listed by zarnak-query");
  if (options.targetNames) WriteVoField(xml, kTargetField);
  for (const VoField& f : kStarFields) WriteVoField(xml, f);
  if (options.distance) WriteVoField(xml, kDistanceField);
  xml.writeStartElement("DATA");
  xml.writeStartElement("TABLEDATA");
  for (const ListedStar& s : stars) {
    xml.writeStartElement("TR");
    for (const std::string& value : Values(s, options))
      xml.writeTextElement("TD",
                           QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size())));
    xml.writeEndElement();
    if (!out.ok()) return false;
  }
  xml.writeEndDocument();  // closes every open element
  device.close();
  return !xml.hasError() && out.Flush();
}

}  // namespace

std::string StarId(const ListedStar& star) {
  char text[32];
  std::snprintf(text, sizeof text, "%04u-%08u", static_cast<unsigned>(star.zone),
                static_cast<unsigned>(star.number));
  return text;
}

std::string DegreesOfRa(std::uint32_t ra) {
  return DegreesOfUnits(ra);
}

std::string DegreesOfSpd(std::uint32_t spd) {
  return DegreesOfUnits(std::int64_t{spd} - kSpdOfEquator);
}

bool WriteListing(ByteSink& sink, const std::vector<ListedStar>& stars,
                  const FormatOptions& options) {
  TextOut out(sink);
  switch (options.format) {
    case ListFormat::Rows:
      return WriteRows(out, stars, options);
    case ListFormat::Csv:
      return WriteDelimited(out, stars, options, ',');
    case ListFormat::Tsv:
      return WriteDelimited(out, stars, options, '\t');
    case ListFormat::VoTable:
      return WriteVoTable(out, stars, options);
  }
  return false;
}

}  // namespace zarnak
