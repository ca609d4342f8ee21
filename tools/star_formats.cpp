#include "tools/star_formats.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QXmlStreamWriter>
#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>

#include "catalog/ordered_tasks.h"
#include "catalog/row_text.h"
#include "catalog/star_row.h"
#include "tools/binary_row.h"
#include "tools/star_listing.h"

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

// Writes `value` in decimal with at least `digits` digits (leading zeros); returns the end. The
// digits are made in place, from the last: no call, no copy.
inline char* PutUnsigned(char* out, std::uint64_t value, int digits = 1) {
  static constexpr std::array<std::uint64_t, 20> kPowers = [] {
    std::array<std::uint64_t, 20> powers{};
    powers[0] = 1;
    for (std::size_t i = 1; i < powers.size(); ++i) powers[i] = powers[i - 1] * 10;
    return powers;
  }();
  int count = digits;
  while (count < 20 && value >= kPowers[static_cast<std::size_t>(count)]) ++count;
  PutDigitsBefore(out + count, value, count);
  return out + count;
}

// units / 360 000 rounded to 8 decimals: units * 10^8 / 360 000 = units * 2500 / 9, never a tie.
// The eight decimals are made at once.
inline char* PutDegrees(char* out, std::int64_t units) {
  if (units < 0) *out++ = '-';
  const std::uint64_t rounded = (static_cast<std::uint64_t>(std::llabs(units)) * 2500 + 4) / 9;
  out = PutUnsigned(out, rounded / 100'000'000);
  *out++ = '.';
  PutEightDigits(out, static_cast<std::uint32_t>(rounded % 100'000'000));
  return out + 8;
}

// A magnitude of at most 99.9, in tenths: one or two digits, the point and the tenth.
inline char* PutTenths(char* out, std::uint32_t tenths) {
  const std::uint32_t whole = tenths / 10;
  if (whole >= 10) {
    std::memcpy(out, &kDigitPairs[2 * whole], 2);
    out += 2;
  } else {
    *out++ = static_cast<char>('0' + whole);
  }
  *out++ = '.';
  *out++ = static_cast<char>('0' + tenths % 10);
  return out;
}

inline char* PutId(char* out, const ListedStar& star) {
  out = PutUnsigned(out, star.zone, 4);
  *out++ = '-';
  if (star.number >= 100'000'000) return PutUnsigned(out, star.number, 8);
  PutEightDigits(out, star.number);
  return out + 8;
}

// How a text format lays out a row: what comes before it, around each value, between two values
// and after it. Constant texts, so that copying them is a fixed move, not a call.
struct CsvLayout {
  static constexpr std::string_view kStart{}, kOpen{}, kClose{}, kBetween = ",", kEnd = "\n";
};
struct TsvLayout {
  static constexpr std::string_view kStart{}, kOpen{}, kClose{}, kBetween = "\t", kEnd = "\n";
};
// A TR of TDs in the XML writer's layout.
struct TableDataLayout {
  static constexpr std::string_view kStart = "\n     <TR>", kOpen = "\n      <TD>",
                                    kClose = "</TD>", kBetween{}, kEnd = "\n     </TR>";
};

inline char* Put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may have no data at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Whether a row holds a star: every row of a list without places does; a listed row unless it
// is a target's row with no star.
bool HoldsStar(const ListedStar& s, const FormatOptions& options) {
  return options.unplaced || !IsEmptyRow(s);
}

// The most bytes a row of a text format takes besides its target's name.
constexpr std::size_t kTextRowBytes = 320;

// One row of a text format at `p`: [target,] id, ra, dec, bmag, rmag, gsc, field, q[, dist],
// each value made exactly from the record's integers, so every format writes the same digits.
// A magnitude above 25.0 (the rows' "--,-") is empty, and so is every value of a row with no
// star. `name` is the target's, quoted or escaped for the format beforehand. Returns the end.
template <typename Layout>
char* PutTextRow(char* p, const ListedStar& s, const FormatOptions& options,
                 const std::string* name) {
  p = Put(p, Layout::kStart);
  bool first = true;
  const auto open = [&] {
    if (!first) p = Put(p, Layout::kBetween);
    first = false;
    p = Put(p, Layout::kOpen);
  };
  const auto close = [&] { p = Put(p, Layout::kClose); };
  if (name != nullptr) {
    open();
    p = Put(p, *name);
    close();
  }
  const bool star = HoldsStar(s, options);
  const std::uint32_t mag = s.record.mag;
  if (!options.unplaced) {
    open();
    if (star) p = PutId(p, s);
    close();
  }
  open();
  if (star) p = PutDegrees(p, s.record.ra);
  close();
  open();
  if (star) p = PutDegrees(p, std::int64_t{s.record.spd} - kSpdOfEquator);
  close();
  if (!options.positionsOnly) {
    for (const std::uint32_t tenths : {BlueTenths(mag), RedTenths(mag)}) {
      open();
      if (star && tenths <= 250) p = PutTenths(p, tenths);
      close();
    }
    open();
    if (star) *p++ = GscFlagOf(mag) ? '1' : '0';
    close();
    open();
    if (star) p = PutUnsigned(p, FieldNumberOf(mag));
    close();
    open();
    if (star) p = PutUnsigned(p, QualityOf(mag));
    close();
  }
  if (options.distance) {
    open();
    if (star) p = std::to_chars(p, p + 32, s.distanceArcmin, std::chars_format::fixed, 4).ptr;
    close();
  }
  return Put(p, Layout::kEnd);
}

// The rows of `stars` in `Layout`, appended to `text` a buffer of many rows at a time.
template <typename Layout>
void AppendTextRows(std::string& text, std::span<const ListedStar> stars,
                    const FormatOptions& options, const std::vector<std::string>& names,
                    std::size_t longestName) {
  AppendRows(text, stars, kTextRowBytes + longestName, [&](char* p, const ListedStar& star) {
    return PutTextRow<Layout>(p, star, options,
                              options.targetNames ? &names[star.target] : nullptr);
  });
}

std::vector<std::string_view> ColumnNames(const FormatOptions& options) {
  std::vector<std::string_view> names;
  if (options.targetNames) names.push_back("target");
  if (!options.unplaced) names.push_back("id");
  for (std::string_view name : {"ra", "dec"}) names.push_back(name);
  if (!options.positionsOnly)
    for (std::string_view name : {"bmag", "rmag", "gsc", "field", "q"}) names.push_back(name);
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

// One line of fields, appended to `text`.
template <typename Fields>
void AddDelimitedLine(std::string& text, const Fields& fields, char separator) {
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) text.push_back(separator);
    if (separator == ',')
      AddCsvField(text, fields[i]);
    else
      text.append(fields[i]);
  }
  text.push_back('\n');
}

// Rows in the window's layout, formatted on every core in the rows' order.
template <typename Rows>
bool AddRowText(TextOut& out, const Rows& rows, const FormatOptions& options) {
  RowTextOptions text;
  text.decimal = options.decimal;
  text.lineEnd = options.rowLineEnd;
  text.workers = options.workers;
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

// One FIELD of the VOTable: name, datatype, arraysize, unit, UCD (UCD1+, and the UCD1 word a
// cone search service gives), and for the positions the coordinate system they refer to.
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
// The star's columns; those after the first three are left out with positionsOnly.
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
constexpr VoField kConeDistanceField = {"dist",
                                        "double",
                                        nullptr,
                                        "arcmin",
                                        "pos.angDistance",
                                        "POS_ANG_DIST_GENERAL",
                                        false,
                                        "distance from the centre of the cone"};
constexpr VoField kTargetDistanceField = {"dist",
                                          "double",
                                          nullptr,
                                          "arcmin",
                                          "pos.angDistance",
                                          "POS_ANG_DIST_GENERAL",
                                          false,
                                          "distance from the target"};

void WriteVoField(QXmlStreamWriter& xml, const VoField& f, const FormatOptions& options) {
  xml.writeStartElement("FIELD");
  xml.writeAttribute("name", f.name);
  xml.writeAttribute("datatype", f.datatype);
  if (f.arraysize) xml.writeAttribute("arraysize", f.arraysize);
  if (f.unit) xml.writeAttribute("unit", f.unit);
  xml.writeAttribute("ucd", options.coneSearch ? f.ucd1 : f.ucd);
  if (f.position) xml.writeAttribute("ref", "icrs");
  xml.writeTextElement("DESCRIPTION", f.description);
  xml.writeEndElement();
}

// The VOTable up to its first row: the document, the coordinate system, the table's FIELDs, the
// opened DATA element and in it TABLEDATA, or BINARY2 and its STREAM. The rows and the end tags
// that follow are fixed text, written without the XML writer, in its layout.
void BeginVoTable(QXmlStreamWriter& xml, const FormatOptions& options) {
  xml.setAutoFormatting(true);
  xml.setAutoFormattingIndent(1);
  xml.writeStartDocument();
  xml.writeStartElement("VOTABLE");
  xml.writeAttribute("version", options.coneSearch ? "1.1" : "1.4");
  xml.writeDefaultNamespace(options.coneSearch ? "http://www.ivoa.net/xml/VOTable/v1.1"
                                               : "http://www.ivoa.net/xml/VOTable/v1.3");
  xml.writeStartElement("RESOURCE");
  xml.writeAttribute("type", "results");
  if (options.overflow) {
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
  xml.writeTextElement("DESCRIPTION",
                       options.description != nullptr ? options.description
                       : options.coneSearch
                           ? "Stars of the USNO-SA1.0 catalogue family in a cone, served by "
                             "zarnak-server"
                           : "Stars of the USNO-SA1.0 catalogue family, listed by zarnak-query");
  if (options.targetNames) WriteVoField(xml, kTargetField, options);
  const std::size_t fields = options.positionsOnly ? kPositionFields : std::size(kStarFields);
  for (std::size_t i = options.unplaced ? 1 : 0; i < fields; ++i)
    WriteVoField(xml, kStarFields[i], options);
  if (options.distance)
    WriteVoField(xml, options.targetNames ? kTargetDistanceField : kConeDistanceField, options);
  xml.writeStartElement("DATA");
  if (options.format == ListFormat::VoTableBinary2) {
    xml.writeStartElement("BINARY2");
    xml.writeStartElement("STREAM");
    xml.writeAttribute("encoding", "base64");
  } else {
    xml.writeStartElement("TABLEDATA");
  }
  xml.writeCharacters(QString());  // ends the start tag
}

// What follows the last row, as the XML writer lays it out: the table's end, then the
// document's.
constexpr std::string_view kTableDataEnd = "\n    </TABLEDATA>\n   </DATA>\n  </TABLE>\n";
constexpr std::string_view kBinary2End = "</STREAM>\n    </BINARY2>\n   </DATA>\n  </TABLE>\n";
constexpr std::string_view kDocumentEnd = " </RESOURCE>\n</VOTABLE>\n";

// A target's name as XML text, escaped by the XML writer; empty with `ok` false when the name
// holds what XML cannot.
std::string EscapedText(std::string_view text, bool& ok) {
  QByteArray bytes;
  QXmlStreamWriter xml(&bytes);
  xml.writeCharacters(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  if (xml.hasError()) ok = false;
  return bytes.toStdString();
}

// BINARY2: each row is its null flags (a bit a column, the first column in the highest bit),
// then each column's value big-endian: the target as a count of UTF-16 units and the units,
// then the star's values as tools/binary_row.h writes them. A null value is written as zeros
// ('?' for gsc, NaN for a number) and flagged.
constexpr BinaryNulls kBinary2Nulls = {'\0', '?', 0};

template <typename T>
void AppendBigEndian(std::string& out, T value) {
  char bytes[sizeof(T)];
  PutBigEndian(bytes, value);
  out.append(bytes, sizeof(T));
}

// The target names as BINARY2 values: the count of UTF-16 units, then the units.
std::string Binary2Text(std::string_view utf8) {
  const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
  std::string out;
  AppendBigEndian(out, static_cast<std::uint32_t>(text.size()));
  for (const QChar c : text) AppendBigEndian(out, static_cast<std::uint16_t>(c.unicode()));
  return out;
}

// The BINARY2 rows of `stars`: flags, [target,] the star's values.
void AppendBinary2Rows(std::string& out, std::span<const ListedStar> stars,
                       const FormatOptions& options, const std::vector<std::string>& binaryNames,
                       std::size_t longestName) {
  const std::size_t target = options.targetNames ? 1 : 0;
  const std::size_t id = options.unplaced ? 0 : 1;
  const std::size_t starColumns =
      (options.positionsOnly ? kPositionFields : std::size(kStarFields)) - 1 + id;
  const std::size_t columns = target + starColumns + (options.distance ? 1 : 0);
  const std::size_t flagBytes = (columns + 7) / 8;
  // Flags for a row with no star: every column but the target's.
  std::array<unsigned char, 2> noStar{};
  for (std::size_t c = target; c < columns; ++c) noStar[c / 8] |= 0x80 >> (c % 8);
  const std::size_t blue = target + kPositionFields - 1 + id, red = blue + 1;
  AppendRows(out, stars, flagBytes + longestName + kBinaryStarBytes,
             [&](char* p, const ListedStar& s) {
               std::array<unsigned char, 2> flags{};
               if (!HoldsStar(s, options)) {
                 flags = noStar;
               } else if (!options.positionsOnly) {
                 if (BlueTenths(s.record.mag) > 250) flags[blue / 8] |= 0x80 >> (blue % 8);
                 if (RedTenths(s.record.mag) > 250) flags[red / 8] |= 0x80 >> (red % 8);
               }
               std::memcpy(p, flags.data(), flagBytes);
               p += flagBytes;
               if (target != 0) {
                 const std::string& name = binaryNames[s.target];
                 std::memcpy(p, name.data(), name.size());
                 p += name.size();
               }
               return PutBinaryStar(p, s, options.positionsOnly, options.distance, kBinary2Nulls,
                                    options.unplaced);
             });
}

// Base64 in lines of 76 characters, made a 12-bit half of a group at a time from a table:
// `column` is where the line stands before (characters on it) and after. `bytes` is a whole
// number of 3-byte groups but at the very end of the stream.
class Base64Lines {
 public:
  Base64Lines() {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (std::size_t i = 0; i < pairs_.size(); ++i)
      pairs_[i] = {kAlphabet[i >> 6], kAlphabet[i & 63]};
  }

  void Append(std::string& out, std::string_view bytes, std::size_t& column) const {
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    const std::size_t start = out.size();
    out.resize(start + (n + 2) / 3 * 4 + (n + 2) / 3 * 4 / kLine + 2);
    char* p = out.data() + start;
    std::size_t i = 0;
    // The line begun before, a group at a time; then whole lines; then the groups left.
    for (; column != 0 && i + 3 <= n; i += 3) p = EndGroup(PutGroup(p, b + i), column);
    for (; i + kLineBytes <= n; i += kLineBytes) {
      // Two groups from one 8-byte read, which stays within the line, then the line's last.
      for (std::size_t g = 0; g + 6 < kLineBytes; g += 6) p = PutTwoGroups(p, b + i + g);
      p = PutGroup(p, b + i + kLineBytes - 3);
      *p++ = '\n';
    }
    for (; i + 3 <= n; i += 3) p = EndGroup(PutGroup(p, b + i), column);
    if (i < n) {  // the end of the stream: one or two bytes, padded
      const bool two = i + 1 < n;
      const std::uint32_t v =
          (std::uint32_t{b[i]} << 16) | (two ? std::uint32_t{b[i + 1]} << 8 : 0);
      std::memcpy(p, pairs_[v >> 12].data(), 2);
      p[2] = two ? pairs_[v & 0xfff][0] : '=';
      p[3] = '=';
      p = EndGroup(p + 4, column);
    }
    out.resize(static_cast<std::size_t>(p - out.data()));
  }

 private:
  static constexpr std::size_t kLine = 76, kLineBytes = kLine / 4 * 3;
  char* PutGroup(char* p, const unsigned char* b) const {
    const std::uint32_t v = (std::uint32_t{b[0]} << 16) | (std::uint32_t{b[1]} << 8) | b[2];
    std::memcpy(p, pairs_[v >> 12].data(), 2);
    std::memcpy(p + 2, pairs_[v & 0xfff].data(), 2);
    return p + 4;
  }
  // The groups of the six bytes at `b`, which may read the two after them.
  char* PutTwoGroups(char* p, const unsigned char* b) const {
    std::uint64_t w;
    std::memcpy(&w, b, 8);
    if constexpr (std::endian::native == std::endian::little) w = ByteSwapped(w);
    std::memcpy(p, pairs_[w >> 52].data(), 2);
    std::memcpy(p + 2, pairs_[(w >> 40) & 0xfff].data(), 2);
    std::memcpy(p + 4, pairs_[(w >> 28) & 0xfff].data(), 2);
    std::memcpy(p + 6, pairs_[(w >> 16) & 0xfff].data(), 2);
    return p + 8;
  }
  static char* EndGroup(char* p, std::size_t& column) {
    column += 4;
    if (column == kLine) {
      *p++ = '\n';
      column = 0;
    }
    return p;
  }
  std::array<std::array<char, 2>, 4096> pairs_{};
};

// Rows a worker formats at a time, a multiple of 3 so that rows of one size make whole base64
// groups; and the stars gathered before they are formatted on every core.
constexpr std::size_t kPieceRows = 3 << 12;
constexpr std::size_t kParallelRows = std::size_t{1} << 18;
// The BINARY2 bytes gathered before they are put in base64 on every core.
constexpr std::size_t kEncodeBatch = std::size_t{8} << 20;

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

// The state of a listing being written: its text output, the stars waiting to be formatted, the
// pieces of text the workers make, and what each format prepares once.
struct ListingWriter::State {
  State(ByteSink& sink, const FormatOptions& options) : out(sink), options(options) {}
  TextOut out;
  FormatOptions options;
  std::vector<ZoneRecord> records;  // the rows of a batch, for their text
  std::vector<ListedStar> pending;  // stars not yet formatted
  std::vector<std::string> pieces;  // the workers' text, a piece each
  std::vector<std::string> names;   // the target names, escaped or encoded for the format
  std::size_t longestName = 0;      // the bytes of the longest of them
  bool namesOk = true;
  // BINARY2 rows of one size are encoded by the workers; rows of many sizes (a target column)
  // are made binary by the workers and encoded here, in order, the bytes short of a base64
  // group kept for the next piece.
  Base64Lines base64;
  std::size_t column = 0;  // where the last base64 line stands, once all is encoded
  std::string binary;      // BINARY2 rows not yet in base64, from the start of a line
  std::vector<std::string> encodedPieces;  // their base64, a chunk each

  bool Binary2() const { return options.format == ListFormat::VoTableBinary2; }

  // The text of a row needs nothing but its star: the search's threads may make it, and put
  // BINARY2's rows in base64 once they know where each run stands in the stream.
  struct RunFormat : StarText {
    explicit RunFormat(const State& state) : state(state) {}
    void Append(std::span<const ListedStar> stars, std::string& text) const override {
      state.MakePiece(stars, text);
    }
    bool Placed() const override { return state.Binary2(); }
    void Place(const std::string& bytes, const RunPlace& place, std::string& text) const override {
      state.EncodePlaced(bytes, place, text);
    }
    const State& state;
  } runFormat{*this};
  // Placed BINARY2 runs: the bytes written in base64 so far, but for the last few of them,
  // which wait for the bytes that complete their group.
  RunPlace placedEnd;
  void EncodePlaced(const std::string& bytes, const RunPlace& place, std::string& text) const;
  bool EndPlaced();
  void MakePiece(std::span<const ListedStar> stars, std::string& text) const;
  bool FormatPending(bool last);
  // The target names of the rows to come, quoted, escaped or encoded for the format.
  void PrepareNames(const std::vector<std::string>& targetNames);
  bool WritePiece(const std::string& piece, bool last);
  bool EncodeBinary(bool last);
};

void ListingWriter::State::MakePiece(std::span<const ListedStar> stars, std::string& text) const {
  switch (options.format) {
    case ListFormat::Rows:
    case ListFormat::Fits:
      break;
    case ListFormat::Csv:
    case ListFormat::Tsv: {
      // Only a target's name can need quotes: it was quoted once, at the start.
      if (options.format == ListFormat::Csv)
        AppendTextRows<CsvLayout>(text, stars, options, names, longestName);
      else
        AppendTextRows<TsvLayout>(text, stars, options, names, longestName);
      break;
    }
    case ListFormat::VoTable:
      AppendTextRows<TableDataLayout>(text, stars, options, names, longestName);
      break;
    case ListFormat::VoTableBinary2:  // raw rows: base64 runs on across the pieces
      AppendBinary2Rows(text, stars, options, names, longestName);
      break;
  }
}

// A run of BINARY2 rows that starts `place.offset` bytes into the stream, in base64: the group
// the bytes before it left open, completed by its first bytes, then its whole groups; the
// bytes short of a group are the next run's to encode. A line has 19 groups.
void ListingWriter::State::EncodePlaced(const std::string& bytes, const RunPlace& place,
                                        std::string& text) const {
  constexpr std::uint64_t kLineGroups = 19;
  const std::size_t open = static_cast<std::size_t>(place.offset % 3);
  std::size_t column = static_cast<std::size_t>(place.offset / 3 % kLineGroups * 4);
  std::size_t start = 0;
  if (open > 0) {
    start = std::min(bytes.size(), 3 - open);
    if (start < 3 - open) return;  // the group is still open after this run
    char group[3];
    std::copy(place.last.end() - static_cast<std::ptrdiff_t>(open), place.last.end(), group);
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(start), group + open);
    base64.Append(text, std::string_view(group, 3), column);
  }
  const std::size_t whole = (bytes.size() - start) / 3 * 3;
  base64.Append(text, std::string_view(bytes).substr(start, whole), column);
}

// The end of placed BINARY2 runs: the bytes of the group left open, padded; where the last line
// stands.
bool ListingWriter::State::EndPlaced() {
  constexpr std::uint64_t kLineGroups = 19;
  const std::size_t open = static_cast<std::size_t>(placedEnd.offset % 3);
  column = static_cast<std::size_t>(placedEnd.offset / 3 % kLineGroups * 4);
  if (open == 0) return out.ok();
  std::string text;
  base64.Append(text, std::string_view(placedEnd.last.data() + placedEnd.last.size() - open, open),
                column);
  return out.WriteThrough(text.data(), text.size());
}

bool ListingWriter::State::WritePiece(const std::string& piece, bool last) {
  if (!Binary2()) return out.WriteThrough(piece.data(), piece.size());
  binary.append(piece);
  if (binary.size() < kEncodeBatch && !last) return out.ok();
  return EncodeBinary(last);
}

// The binary rows gathered so far in base64 on every core: in chunks of whole 76-character
// lines, so that each chunk starts a line wherever it is made (everything encoded before is
// whole lines too); at the end the rest, padded.
bool ListingWriter::State::EncodeBinary(bool last) {
  constexpr std::size_t kLineBytes = 57, kChunkBytes = kLineBytes << 12;
  const std::size_t bytes = last ? binary.size() : binary.size() / kLineBytes * kLineBytes;
  const std::size_t chunks = (bytes + kChunkBytes - 1) / kChunkBytes;
  const unsigned workers =
      options.workers == FormatOptions::kEveryCore ? WorkerThreads() : options.workers;
  encodedPieces.resize(
      std::max<std::size_t>(1, std::min<std::size_t>(chunks, 2 * (std::size_t{workers} + 1))));
  std::size_t lastColumn = 0;
  const auto encode = [&](std::size_t chunk) {
    const std::size_t begin = chunk * kChunkBytes;
    std::string& text = encodedPieces[chunk % encodedPieces.size()];
    text.clear();
    std::size_t line = 0;
    base64.Append(
        text, std::string_view(binary).substr(begin, std::min(kChunkBytes, bytes - begin)), line);
    if (chunk + 1 == chunks) lastColumn = line;
  };
  OrderedTasks tasks(chunks, encodedPieces.size() > 1 ? workers : 0, encode, encodedPieces.size());
  for (std::size_t chunk = 0; chunk < chunks; ++chunk) {
    tasks.Wait(chunk);
    const std::string& text = encodedPieces[chunk % encodedPieces.size()];
    if (!out.WriteThrough(text.data(), text.size())) return false;
    tasks.Release(chunk);
  }
  binary.erase(0, bytes);
  column = lastColumn;
  return out.ok();
}

// Formats the waiting stars on every core, a piece each, and writes the pieces in order.
bool ListingWriter::State::FormatPending(bool last) {
  const std::size_t count = pending.size();
  if (count == 0 && !(last && !binary.empty())) return out.ok();
  const std::span<const ListedStar> stars(pending.data(), count);
  const std::size_t pieceCount = std::max<std::size_t>(1, (count + kPieceRows - 1) / kPieceRows);
  const unsigned workers =
      options.workers == FormatOptions::kEveryCore ? WorkerThreads() : options.workers;
  pieces.resize(std::min<std::size_t>(pieceCount, 2 * (std::size_t{workers} + 1)));
  const auto make = [&](std::size_t piece) {
    const std::size_t begin = piece * kPieceRows;
    std::string& text = pieces[piece % pieces.size()];
    text.clear();
    MakePiece(stars.subspan(begin, std::min(kPieceRows, count - begin)), text);
  };
  OrderedTasks tasks(pieceCount, pieces.size() > 1 ? workers : 0, make, pieces.size());
  for (std::size_t piece = 0; piece < pieceCount; ++piece) {
    tasks.Wait(piece);
    if (!WritePiece(pieces[piece % pieces.size()], last && piece + 1 == pieceCount)) return false;
    tasks.Release(piece);
  }
  pending.clear();
  return true;
}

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
      const bool csv = options.format == ListFormat::Csv;
      std::string line;
      AddDelimitedLine(line, ColumnNames(options), csv ? ',' : '\t');
      s.out.Add(line);
      break;
    }
    case ListFormat::VoTable:
    case ListFormat::VoTableBinary2: {
      TextOutDevice device(s.out);
      QXmlStreamWriter xml(&device);
      BeginVoTable(xml, options);
      if (xml.hasError()) s.namesOk = false;
      break;
    }
    case ListFormat::Fits:  // not text: tools/fits_table.h writes it
      break;
  }
  if (options.targetNames) s.PrepareNames(*options.targetNames);
}

ListingWriter::~ListingWriter() = default;

void ListingWriter::State::PrepareNames(const std::vector<std::string>& targetNames) {
  names.clear();
  longestName = 0;
  names.reserve(targetNames.size());
  for (const std::string& name : targetNames) {
    std::string field;
    switch (options.format) {
      case ListFormat::Csv:
        AddCsvField(field, name);
        break;
      case ListFormat::Tsv:
        field = name;
        break;
      case ListFormat::VoTable:
        field = EscapedText(name, namesOk);
        break;
      case ListFormat::VoTableBinary2:
        field = Binary2Text(name);
        break;
      case ListFormat::Rows:
      case ListFormat::Fits:
        break;
    }
    longestName = std::max(longestName, field.size());
    names.push_back(std::move(field));
  }
}

bool ListingWriter::SetTargetNames(const std::vector<std::string>& names) {
  State& s = *state_;
  // The rows waiting for their text take the names they came with.
  if (!s.FormatPending(false)) return false;
  s.PrepareNames(names);
  return s.namesOk && s.out.ok();
}

bool ListingWriter::Add(const std::vector<ListedStar>& stars) {
  State& s = *state_;
  if (s.options.format == ListFormat::Rows) {
    s.records.clear();
    for (const ListedStar& star : stars) s.records.push_back(star.record);
    return AddRowText(s.out, std::span<const ZoneRecord>(s.records), s.options);
  }
  s.pending.insert(s.pending.end(), stars.begin(), stars.end());
  if (s.pending.size() < kParallelRows) return s.out.ok();
  return s.FormatPending(false);
}

const StarText* ListingWriter::RunFormat() const {
  switch (state_->options.format) {
    case ListFormat::Csv:
    case ListFormat::Tsv:
    case ListFormat::VoTable:
    case ListFormat::VoTableBinary2:  // raw rows, encoded in order by AddText
      return &state_->runFormat;
    case ListFormat::Rows:  // quicker from the window's row store (AddRows)
    case ListFormat::Fits:
      break;
  }
  return nullptr;
}

bool ListingWriter::AddText(const std::string& text, const std::string& bytes) {
  State& s = *state_;
  if (!s.Binary2()) return s.out.WriteThrough(text.data(), text.size());
  AdvancePlace(s.placedEnd, bytes);
  return s.out.WriteThrough(text.data(), text.size());
}

bool ListingWriter::AddRows(const RowStore& rows) {
  State& s = *state_;
  return s.options.format == ListFormat::Rows && AddRowText(s.out, rows, s.options);
}

bool ListingWriter::Finish() {
  State& s = *state_;
  if (!s.FormatPending(true) || !s.namesOk) return false;
  if (s.Binary2() && s.placedEnd.offset > 0 && !s.EndPlaced()) return false;
  if (s.options.format == ListFormat::VoTable) s.out.Add(kTableDataEnd);
  if (s.Binary2()) {
    if (s.column != 0) s.out.Add('\n');
    s.out.Add(kBinary2End);
  }
  if (s.options.format == ListFormat::VoTable || s.Binary2()) s.out.Add(kDocumentEnd);
  return s.out.Flush();
}

bool WriteListing(ByteSink& sink, const std::vector<ListedStar>& stars,
                  const FormatOptions& options) {
  ListingWriter writer(sink, options);
  return writer.Add(stars) && writer.Finish();
}

}  // namespace zarnak
