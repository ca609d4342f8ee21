#include "formats/votable.h"

#include <QByteArray>
#include <QString>
#include <QXmlStreamWriter>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>

#include "formats/binary_row.h"

namespace zarnak {

namespace {

// One FIELD: name, datatype, arraysize, unit, UCD (in UCD1+, and the UCD1 word), and for the
// positions the coordinate system they refer to.
struct VoField {
  const char* name;
  const char* datatype;
  const char* arraysize;
  const char* unit;
  const char* ucd;
  const char* ucd1;
  bool position;
  const char* description;
};

constexpr VoField kTargetField = {
    "target",  "unicodeChar", "*",   nullptr,
    "meta.id", "ID_TARGET",   false, "name of the target, as in the target list"};
// The star's columns: the id, then the positions, then the photometry and the codes.
constexpr std::size_t kPositionFields = 3;
constexpr VoField kStarFields[] = {
    {"id", "char", "13", nullptr, "meta.id;meta.main", "ID_MAIN", false,
     "zone and record number in the zone's star file, counted from 1"},
    {"ra", "double", nullptr, "deg", "pos.eq.ra;meta.main", "POS_EQ_RA_MAIN", true,
     "right ascension"},
    {"dec", "double", nullptr, "deg", "pos.eq.dec;meta.main", "POS_EQ_DEC_MAIN", true,
     "declination"},
    {"bmag", "float", nullptr, "mag", "phot.mag;em.opt.B", "PHOT_PHG_B", false,
     "blue magnitude; null where the catalogue gives more than 25.0 (unreliable)"},
    {"rmag", "float", nullptr, "mag", "phot.mag;em.opt.R", "PHOT_PHG_R", false,
     "red magnitude; null where the catalogue gives more than 25.0 (unreliable)"},
    {"gsc", "boolean", nullptr, nullptr, "meta.code", "CODE_MISC", false,
     "correlated with an entry of the Guide Star Catalog"},
    {"field", "short", nullptr, nullptr, "meta.id;obs.field", "ID_PLATE", false,
     "field (plate) number"},
    {"q", "short", nullptr, nullptr, "meta.code.qual", "CODE_QUALITY", false, "quality digit"},
};
// Its description says from where: the centre of the cone, or the row's target.
constexpr VoField kDistanceField = {
    "dist", "double", nullptr, "arcmin", "pos.angDistance", "POS_ANG_DIST_GENERAL", false, nullptr};

void WriteVoField(QXmlStreamWriter& xml, const VoField& f, const VoTableHead& head,
                  const char* description) {
  xml.writeStartElement("FIELD");
  xml.writeAttribute("name", f.name);
  xml.writeAttribute("datatype", f.datatype);
  if (f.arraysize) xml.writeAttribute("arraysize", f.arraysize);
  if (f.unit) xml.writeAttribute("unit", f.unit);
  xml.writeAttribute("ucd", head.ucd == UcdWords::Ucd1 ? f.ucd1 : f.ucd);
  if (f.position) xml.writeAttribute("ref", "icrs");
  xml.writeTextElement("DESCRIPTION", description);
  xml.writeEndElement();
}

// The star's FIELDs of the column set, first to last.
std::span<const VoField> StarFieldsOf(const Columns& columns) {
  const std::size_t first = columns.id ? 0 : 1;
  const std::size_t end = columns.photometry ? std::size(kStarFields) : kPositionFields;
  return std::span<const VoField>(kStarFields).subspan(first, end - first);
}

// The VOTable up to its first row: the document, the coordinate system, the table's FIELDs, the
// opened DATA element and in it TABLEDATA, or BINARY2 and its STREAM. False when the XML writer
// failed.
bool BeginVoTable(TextOut& out, const Columns& columns, const VoTableHead& head, bool binary2) {
  TextOutDevice device(out);
  QXmlStreamWriter xml(&device);
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement("VOTABLE");
  const bool v11 = head.version == VoTableVersion::V1_1;
  xml.writeAttribute("version", v11 ? "1.1" : "1.4");
  xml.writeDefaultNamespace(v11 ? "http://www.ivoa.net/xml/VOTable/v1.1"
                                : "http://www.ivoa.net/xml/VOTable/v1.3");
  xml.writeStartElement("RESOURCE");
  xml.writeAttribute("type", "results");
  if (head.overflow) {
    xml.writeEmptyElement("INFO");
    xml.writeAttribute("name", "QUERY_STATUS");
    xml.writeAttribute("value", "OVERFLOW");
  }
  xml.writeStartElement("COOSYS");
  xml.writeAttribute("ID", "icrs");
  xml.writeAttribute("system", "ICRS");
  xml.writeAttribute("epoch", "J2000");
  xml.writeEndElement();
  xml.writeStartElement("TABLE");
  xml.writeAttribute("name", "stars");
  if (!head.description.empty())
    xml.writeTextElement("DESCRIPTION", QString::fromStdString(head.description));
  if (columns.targetNames) WriteVoField(xml, kTargetField, head, kTargetField.description);
  for (const VoField& field : StarFieldsOf(columns))
    WriteVoField(xml, field, head, field.description);
  if (columns.distance)
    WriteVoField(
        xml, kDistanceField, head,
        columns.targetNames ? "distance from the target" : "distance from the centre of the cone");
  xml.writeStartElement("DATA");
  if (binary2) {
    xml.writeStartElement("BINARY2");
    xml.writeStartElement("STREAM");
    xml.writeAttribute("encoding", "base64");
  } else {
    xml.writeStartElement("TABLEDATA");
  }
  xml.writeCharacters(QString());  // ends the start tag
  return !xml.hasError();
}

// What follows the last row, as the XML writer lays it out: the table's end, then the
// document's.
constexpr std::string_view kTableDataEnd = "\n    </TABLEDATA>\n   </DATA>\n  </TABLE>\n";
constexpr std::string_view kBinary2End = "</STREAM>\n    </BINARY2>\n   </DATA>\n  </TABLE>\n";
constexpr std::string_view kDocumentEnd = " </RESOURCE>\n</VOTABLE>\n";

// A target's name as XML text, escaped by the XML writer; `ok` false when the name holds what
// XML cannot.
std::string EscapedText(std::string_view text, bool& ok) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.writeCharacters(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (xml.hasError()) ok = false;
  return bytes.toStdString();
}

// BINARY2's null values: zeros, '?' for gsc.
constexpr BinaryNulls kBinary2Nulls = {'\0', '?', 0};

template <typename T>
void AppendBigEndian(std::string& out, T value) {
  char bytes[sizeof(T)];
  PutBigEndian(bytes, value);
  out.append(bytes, sizeof(T));
}

// A target's name as a BINARY2 value: the count of UTF-16 units, then the units.
std::string Binary2Text(std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::string out;
  AppendBigEndian(out, static_cast<std::uint32_t>(text.size()));
  for (const QChar c : text) AppendBigEndian(out, static_cast<std::uint16_t>(c.unicode()));
  return out;
}

}  // namespace

bool TableDataFormat::Begin(TextOut& out) const {
  return BeginVoTable(out, columns_, head_, false);
}

bool TableDataFormat::SetNames(const std::vector<std::string>& names, TextOut&) {
  bool ok = true;
  names_.Make(names, [&ok](const std::string& name) { return EscapedText(name, ok); });
  return ok;
}

bool TableDataFormat::End(TextOut& out) const {
  out.Add(kTableDataEnd);
  out.Add(kDocumentEnd);
  return out.Flush();
}

bool Binary2Format::Begin(TextOut& out) const {
  return BeginVoTable(out, columns_, head_, true);
}

bool Binary2Format::SetNames(const std::vector<std::string>& names, TextOut&) {
  names_.Make(names, [](const std::string& name) { return Binary2Text(name); });
  return true;
}

// The rows of `stars`: flags, [target,] the star's values.
void Binary2Format::AppendRows(std::span<const ListedStar> stars, std::string& bytes) const {
  const std::size_t target = columns_.targetNames ? 1 : 0;
  const std::size_t columns = target + StarFieldsOf(columns_).size() + (columns_.distance ? 1 : 0);
  const std::size_t flagBytes = (columns + 7) / 8;
  // Flags for a row with no star: every column but the target's.
  std::array<unsigned char, 2> noStar{};
  for (std::size_t c = target; c < columns; ++c) noStar[c / 8] |= 0x80 >> (c % 8);
  const std::size_t blue = target + kPositionFields - (columns_.id ? 0 : 1), red = blue + 1;
  const bool photometry = columns_.photometry;
  zarnak::AppendRows(bytes, stars, flagBytes + names_.longest + kBinaryStarBytes,
                     [&](char* p, const ListedStar& s) {
                       std::array<unsigned char, 2> flags{};
                       if (!HoldsStar(s, columns_)) {
                         flags = noStar;
                       } else if (photometry) {
                         if (BlueTenths(s.record.mag) > 250) flags[blue / 8] |= 0x80 >> (blue % 8);
                         if (RedTenths(s.record.mag) > 250) flags[red / 8] |= 0x80 >> (red % 8);
                       }
                       std::memcpy(p, flags.data(), flagBytes);
                       p += flagBytes;
                       if (target != 0) {
                         const std::string& name = names_.names[s.target];
                         std::memcpy(p, name.data(), name.size());
                         p += name.size();
                       }
                       return PutBinaryStar(p, s, columns_, kBinary2Nulls);
                     });
}

bool Binary2Format::End(TextOut& out) const {
  out.Add(kBinary2End);
  out.Add(kDocumentEnd);
  return out.Flush();
}

}  // namespace zarnak
