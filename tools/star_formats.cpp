#include "tools/star_formats.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "catalog/row_text.h"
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
  // Bytes made elsewhere, in pieces large enough to go to the sink as they are.
  bool WriteThrough(const char* data, std::size_t size) {
    if (Flush()) ok_ = sink_.Write(data, size);
    return ok_;
  }
  bool ok() const { return ok_; }

 private:
  ByteSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// Writes `value` in decimal with at least `digits` digits (leading zeros); returns the end.
char* PutUnsigned(char* out, std::uint64_t value, int digits = 1) {
  char text[24];
  const char* end = std::to_chars(text, text + sizeof text, value).ptr;
  for (auto n = end - text; n < digits; ++n) *out++ = '0';
  for (const char* p = text; p < end; ++p) *out++ = *p;
  return out;
}

// `scaled` / 10^decimals with exactly `decimals` decimals and a point.
char* PutScaled(char* out, std::int64_t scaled, int decimals) {
  std::uint64_t magnitude = static_cast<std::uint64_t>(scaled);
  if (scaled < 0) {
    *out++ = '-';
    magnitude = 0 - magnitude;
  }
  std::uint64_t unit = 1;
  for (int i = 0; i < decimals; ++i) unit *= 10;
  out = PutUnsigned(out, magnitude / unit);
  *out++ = '.';
  return PutUnsigned(out, magnitude % unit, decimals);
}

// units / 360 000 rounded to 8 decimals: units * 10^8 / 360 000 = units * 2500 / 9, never a tie.
char* PutDegrees(char* out, std::int64_t units) {
  const std::int64_t rounded = (std::llabs(units) * 2500 + 4) / 9;
  return PutScaled(out, units < 0 ? -rounded : rounded, 8);
}

char* PutId(char* out, const ListedStar& star) {
  out = PutUnsigned(out, star.zone, 4);
  *out++ = '-';
  return PutUnsigned(out, star.number, 8);
}

// The texts of one row's values in column order, in a buffer of the row's own. A magnitude
// above 25.0 (the rows' "--,-") is empty; an empty row has only its target.
class RowValues {
 public:
  RowValues(const ListedStar& s, const FormatOptions& options) {
    if (options.targetNames) fields_[count_++] = (*options.targetNames)[s.target];
    if (s.number == 0) {
      for (int i = 0; i < 8 + (options.distance ? 1 : 0); ++i) fields_[count_++] = {};
      return;
    }
    const std::uint32_t mag = s.record.mag;
    char* out = text_;
    Field(out, PutId(out, s));
    Field(out, PutDegrees(out, s.record.ra));
    Field(out, PutDegrees(out, std::int64_t{s.record.spd} - kSpdOfEquator));
    for (const std::uint32_t tenths : {BlueTenths(mag), RedTenths(mag)})
      Field(out, tenths > 250 ? out : PutScaled(out, tenths, 1));
    *out = GscFlagOf(mag) ? '1' : '0';
    Field(out, out + 1);
    Field(out, PutUnsigned(out, FieldNumberOf(mag)));
    Field(out, PutUnsigned(out, QualityOf(mag)));
    if (options.distance)
      Field(out,
            std::to_chars(out, text_ + sizeof text_, s.distanceArcmin, std::chars_format::fixed, 4)
                .ptr);
  }

  std::size_t size() const { return count_; }
  std::string_view operator[](std::size_t i) const { return fields_[i]; }

 private:
  // The field from `out` to `end`; the next one starts after it.
  void Field(char*& out, char* end) {
    fields_[count_++] = std::string_view(out, static_cast<std::size_t>(end - out));
    out = end;
  }

  char text_[160];
  std::array<std::string_view, 10> fields_{};
  std::size_t count_ = 0;
};

std::vector<std::string_view> ColumnNames(const FormatOptions& options) {
  std::vector<std::string_view> names;
  if (options.targetNames) names.push_back("target");
  for (std::string_view name : {"id", "ra", "dec", "bmag", "rmag", "gsc", "field", "q"})
    names.push_back(name);
  if (options.distance) names.push_back("dist");
  return names;
}

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its quotes doubled.
bool NeedsQuotes(std::string_view field) {
  for (char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

void AddCsvField(std::string& line, std::string_view field) {
  if (!NeedsQuotes(field)) {
    line.append(field);
    return;
  }
  line.push_back('"');
  for (char c : field) {
    if (c == '"') line.push_back('"');
    line.push_back(c);
  }
  line.push_back('"');
}

// One line of fields, made in `line` (kept by the caller, so its room is reused) and added
// to the output whole.
template <typename Fields>
void AddDelimitedLine(TextOut& out, std::string& line, const Fields& fields, char separator) {
  line.clear();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line.push_back(separator);
    if (separator == ',')
      AddCsvField(line, fields[i]);
    else
      line.append(fields[i]);
  }
  line.push_back('\n');
  out.Add(line);
}

// Rows in the window's layout, formatted on every core in the rows' order.
template <typename Rows>
bool AddRowText(TextOut& out, const Rows& rows, const FormatOptions& options) {
  RowTextOptions text;
  text.decimal = options.decimal;
  text.lineEnd = options.rowLineEnd;
  return WriteRowText(rows, text, [&out](const char* data, std::size_t size) {
    return out.WriteThrough(data, size);
  });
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

constexpr VoField kTargetField = {"target",
                                  "unicodeChar",
                                  "*",
                                  nullptr,
                                  "meta.id",
                                  false,
                                  "name of the target, as in the target list"};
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

// The VOTable up to its first row: the document, the coordinate system, the table's FIELDs,
// and the opened DATA and TABLEDATA elements.
void BeginVoTable(QXmlStreamWriter& xml, const FormatOptions& options) {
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
}

// One TR of TDs. The element names and the value's text (`text`, the writer's own) are kept
// from row to row, so that a row costs no allocation.
void AddVoRow(QXmlStreamWriter& xml, const ListedStar& s, const FormatOptions& options,
              QString& text) {
  static const QString tr = QStringLiteral("TR"), td = QStringLiteral("TD");
  xml.writeStartElement(tr);
  const RowValues values(s, options);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string_view value = values[i];
    const auto size = static_cast<qsizetype>(value.size());
    const bool ascii = std::all_of(value.begin(), value.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    text.truncate(0);
    if (ascii)
      text.append(QLatin1StringView(value.data(), size));
    else
      text = QString::fromUtf8(value.data(), size);  // a target's name
    xml.writeTextElement(td, text);
  }
  xml.writeEndElement();
}

}  // namespace

std::string StarId(const ListedStar& star) {
  char text[24];
  return std::string(text, PutId(text, star));
}

std::string DegreesOfRa(std::uint32_t ra) {
  char text[24];
  return std::string(text, PutDegrees(text, ra));
}

std::string DegreesOfSpd(std::uint32_t spd) {
  char text[24];
  return std::string(text, PutDegrees(text, std::int64_t{spd} - kSpdOfEquator));
}

// The state of a listing being written: its text output and, for a VOTable, the XML writer on
// a device over it.
struct ListingWriter::State {
  State(ByteSink& sink, const FormatOptions& options) : out(sink), options(options) {}
  TextOut out;
  FormatOptions options;
  std::string line;
  std::vector<ZoneRecord> records;  // the rows of a batch, for their text
  std::unique_ptr<TextOutDevice> device;
  std::unique_ptr<QXmlStreamWriter> xml;
  QString cell;  // a VOTable cell's text, kept from row to row
};

ListingWriter::ListingWriter(ByteSink& sink, const FormatOptions& options)
    : state_(std::make_unique<State>(sink, options)) {
  State& s = *state_;
  switch (options.format) {
    case ListFormat::Rows:
      s.out.Add(kExportHeader);
      s.out.Add(options.rowLineEnd);
      break;
    case ListFormat::Csv:
    case ListFormat::Tsv: {
      const auto names = ColumnNames(options);
      AddDelimitedLine(s.out, s.line, names, options.format == ListFormat::Csv ? ',' : '\t');
      break;
    }
    case ListFormat::VoTable:
      s.device = std::make_unique<TextOutDevice>(s.out);
      s.xml = std::make_unique<QXmlStreamWriter>(s.device.get());
      BeginVoTable(*s.xml, options);
      break;
    case ListFormat::Fits:  // not text: tools/fits_table.h writes it
      break;
  }
}

ListingWriter::~ListingWriter() = default;

bool ListingWriter::Add(const std::vector<ListedStar>& stars) {
  State& s = *state_;
  if (s.options.format == ListFormat::Rows) {
    s.records.clear();
    for (const ListedStar& star : stars) s.records.push_back(star.record);
    return AddRowText(s.out, std::span<const ZoneRecord>(s.records), s.options);
  }
  const char separator = s.options.format == ListFormat::Csv ? ',' : '\t';
  for (const ListedStar& star : stars) {
    switch (s.options.format) {
      case ListFormat::Rows:
      case ListFormat::Fits:
        break;
      case ListFormat::Csv:
      case ListFormat::Tsv:
        AddDelimitedLine(s.out, s.line, RowValues(star, s.options), separator);
        break;
      case ListFormat::VoTable:
        AddVoRow(*s.xml, star, s.options, s.cell);
        break;
    }
    if (!s.out.ok()) return false;
  }
  return true;
}

bool ListingWriter::AddRows(const RowStore& rows) {
  State& s = *state_;
  return s.options.format == ListFormat::Rows && AddRowText(s.out, rows, s.options);
}

bool ListingWriter::Finish() {
  State& s = *state_;
  if (s.xml) {
    s.xml->writeEndDocument();  // closes every open element
    if (s.xml->hasError()) return false;
  }
  return s.out.Flush();
}

bool WriteListing(ByteSink& sink, const std::vector<ListedStar>& stars,
                  const FormatOptions& options) {
  ListingWriter writer(sink, options);
  return writer.Add(stars) && writer.Finish();
}

}  // namespace zarnak
