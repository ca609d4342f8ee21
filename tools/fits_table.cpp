#include "tools/fits_table.h"

#include <fitsio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "catalog/star_row.h"
#include "tools/fits_io_driver.h"
#include "tools/query_options.h"

namespace zarnak {

namespace {

constexpr short kNullShort = std::numeric_limits<short>::min();  // TNULL of field and q
constexpr char kNullLogical = 2;  // a value no star has, written as the logical null
constexpr std::size_t kChunkBytes = std::size_t{64} << 10;  // rows encoded at once, within
                                                            // CFITSIO's buffers
constexpr char kZeroChecksum[] = "0000000000000000";

// One column: TTYPE, TFORM (the width of a text column is the table's), TUNIT, TUCD.
struct Column {
  enum class Of { Target, Id, Ra, Dec, BlueMag, RedMag, Gsc, Field, Quality, Distance } of;
  const char* name;
  const char* form;
  const char* unit;
  const char* ucd;
};

// The columns, with the UCDs of the VOTable's FIELDs.
constexpr Column kTarget = {Column::Of::Target, "target", "A", "", "meta.id"};
constexpr Column kStarColumns[] = {
    {Column::Of::Id, "id", "13A", "", "meta.id;meta.main"},
    {Column::Of::Ra, "ra", "D", "deg", "pos.eq.ra;meta.main"},
    {Column::Of::Dec, "dec", "D", "deg", "pos.eq.dec;meta.main"},
    {Column::Of::BlueMag, "bmag", "E", "mag", "phot.mag;em.opt.B"},
    {Column::Of::RedMag, "rmag", "E", "mag", "phot.mag;em.opt.R"},
    {Column::Of::Gsc, "gsc", "L", "", "meta.code"},
    {Column::Of::Field, "field", "I", "", "meta.id;obs.field"},
    {Column::Of::Quality, "q", "I", "", "meta.code.qual"},
};
constexpr Column kDistance = {Column::Of::Distance, "dist", "D", "arcmin", "pos.angDistance"};

// The 32-bit ones' complement sum of the FITS checksum convention: the bytes as big-endian
// words from the start of a header or data unit, the carry wrapped around.
class UnitSum {
 public:
  // `size` bytes that start `offset` bytes into the unit.
  void Add(std::uint64_t offset, const unsigned char* bytes, std::size_t size) {
    std::uint64_t sum = sum_;
    for (; size > 0 && offset % 4 != 0; --size) sum += ByteAt(*bytes++, offset++);
    for (; size >= 4; size -= 4, bytes += 4, offset += 4)
      sum += std::uint64_t{bytes[0]} << 24 | std::uint64_t{bytes[1]} << 16 |
             std::uint64_t{bytes[2]} << 8 | bytes[3];
    for (; size > 0; --size) sum += ByteAt(*bytes++, offset++);
    sum_ = Fold(sum);
  }
  std::uint32_t value() const { return static_cast<std::uint32_t>(sum_); }
  static std::uint32_t Plus(std::uint32_t a, std::uint32_t b) {
    return static_cast<std::uint32_t>(Fold(std::uint64_t{a} + b));
  }

 private:
  static std::uint64_t ByteAt(unsigned char byte, std::uint64_t offset) {
    return std::uint64_t{byte} << (24 - 8 * (offset % 4));
  }
  static std::uint64_t Fold(std::uint64_t sum) {
    while (sum >> 32) sum = (sum & 0xffffffffu) + (sum >> 32);
    return sum;
  }
  std::uint64_t sum_ = 0;
};

// "ZZZZ-NNNNNNNN" and its end, the zone and the record number with leading zeros.
void PutId(char* out, std::uint32_t zone, std::uint32_t number) {
  for (int i = 3; i >= 0; --i, zone /= 10) out[i] = static_cast<char>('0' + zone % 10);
  out[4] = '-';
  for (int i = 12; i >= 5; --i, number /= 10) out[i] = static_cast<char>('0' + number % 10);
  out[13] = '\0';
}

// Text for a header: printable ASCII as it is, every other byte as %XX (and % itself).
std::string HeaderText(const std::string& text) {
  std::string out;
  for (const unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '%') {
      out.push_back(static_cast<char>(c));
    } else {
      char code[4];
      std::snprintf(code, sizeof code, "%%%02X", c);
      out += code;
    }
  }
  return out;
}

FitsCard Text(const char* keyword, const std::string& text, const char* comment) {
  return {FitsCard::Kind::Text, keyword, HeaderText(text), 0, 0, comment};
}
FitsCard Real(const char* keyword, double value, const char* comment) {
  return {FitsCard::Kind::Real, keyword, {}, 0, value, comment};
}
FitsCard Integer(const char* keyword, long long value, const char* comment) {
  return {FitsCard::Kind::Integer, keyword, {}, value, 0, comment};
}
FitsCard History(const std::string& text) {
  return {FitsCard::Kind::History, {}, HeaderText(text), 0, 0, {}};
}

const char* SortName(SortKey key) {
  switch (key) {
    case SortKey::Catalog:
      break;
    case SortKey::Ra:
      return "ra";
    case SortKey::Dec:
      return "dec";
    case SortKey::BlueMag:
      return "bmag";
    case SortKey::RedMag:
      return "rmag";
    case SortKey::Distance:
      return "dist";
  }
  return "catalog";
}

}  // namespace

std::vector<FitsCard> QueryCards(const QueryOptions& options) {
  const ListRequest& r = options.request;
  std::vector<FitsCard> cards;
  cards.push_back(Text("CREATOR", "zarnak-query " ZARNAK_VERSION, "program that wrote the file"));
  switch (r.kind) {
    case ListRequest::Kind::Rectangle:
      cards.push_back(Text("QUERY", "rectangle", "stars in a rectangle of RA and Dec"));
      cards.push_back(Real("RA_MIN", r.window.raLower * 15, "[deg] RA of corner 1"));
      cards.push_back(Real("DEC_MIN", r.window.decLower, "[deg] Dec of corner 1"));
      cards.push_back(Real("RA_MAX", r.window.raUpper * 15, "[deg] RA of corner 2"));
      cards.push_back(Real("DEC_MAX", r.window.decUpper, "[deg] Dec of corner 2"));
      break;
    case ListRequest::Kind::Cone:
      cards.push_back(Text("QUERY", "cone", "stars within RADIUS of a centre"));
      cards.push_back(Real("RA_CEN", r.cone.raHours * 15, "[deg] RA of the cone's centre"));
      cards.push_back(Real("DEC_CEN", r.cone.decDegrees, "[deg] Dec of the cone's centre"));
      cards.push_back(Real("RADIUS", r.cone.radiusArcmin, "[arcmin] radius of the cone"));
      break;
    case ListRequest::Kind::Targets:
      cards.push_back(Text("QUERY", "targets", "stars within RADIUS of each target"));
      cards.push_back(Integer("NTARGETS", static_cast<long long>(options.targetSummary.targets),
                              "targets in the list"));
      cards.push_back(Real("RADIUS", r.cone.radiusArcmin, "[arcmin] radius around each target"));
      cards.push_back({FitsCard::Kind::Logical,
                       "NEAREST",
                       {},
                       r.nearest ? 1 : 0,
                       0,
                       "only the nearest star of each target"});
      break;
  }
  // An open end of the band (a cone's or a target list's unless given) has no card.
  if (std::isfinite(r.window.faintLimit))
    cards.push_back(Real("MAGFAINT", r.window.faintLimit, "[mag] faint end of the band"));
  if (std::isfinite(r.window.brightLimit))
    cards.push_back(Real("MAGBRITE", r.window.brightLimit, "[mag] bright end of the band"));
  cards.push_back(Text("SORT", SortName(r.sort), "order of the rows, ascending"));
  if (r.limit)
    cards.push_back(
        Integer("LIMIT", static_cast<long long>(*r.limit),
                r.kind == ListRequest::Kind::Targets ? "rows kept of each target" : "rows kept"));
  cards.push_back(History("Stars of the USNO-SA1.0 catalogue family, listed by zarnak-query."));
  cards.push_back(History("Catalogue folder: " + options.catalog));
  if (r.kind == ListRequest::Kind::Targets)
    cards.push_back(History("Targets: " + options.targetsFile));
  return cards;
}

struct FitsTableWriter::State {
  State(RandomAccessSink& sink, const FormatOptions& options)
      : sink(sink), file(sink), options(options) {}

  bool Begin(const std::vector<FitsCard>& query);
  bool WriteChunk(const ListedStar* stars, std::size_t count);
  bool WriteColumn(int number, const Column& column, std::size_t count);
  bool WriteCards(const std::vector<FitsCard>& cards);
  bool ReserveChecksums();
  bool WriteChecksums(std::uint32_t dataSum);
  bool Failed(const char* what);
  bool ok() const { return status == 0 && error.empty(); }

  RandomAccessSink& sink;
  FitsDriverFile file;
  FormatOptions options;
  fitsfile* fits = nullptr;
  int status = 0;
  std::string error;
  std::vector<Column> columns;
  std::size_t targetWidth = 1;
  std::size_t rowBytes = 0;
  std::size_t chunkRows = 1;
  long long rows = 0;  // written so far
  UnitSum dataSum;
  // A chunk's values by column, kept from chunk to chunk.
  std::vector<char*> targets, ids;
  std::vector<std::array<char, 14>> idText;  // "ZZZZ-NNNNNNNN"
  std::vector<double> ra, dec, dist;
  std::vector<float> bmag, rmag;
  std::vector<char> gsc;
  std::vector<short> field, quality;
  std::vector<unsigned char> encoded;  // the chunk's bytes as CFITSIO encoded them
  std::string blank;                   // the text of a null id
};

bool FitsTableWriter::State::Failed(const char* what) {
  if (error.empty()) {
    char text[FLEN_ERRMSG] = {};
    fits_get_errstatus(status, text);
    error = std::string(what) + ": " + text;
  }
  return false;
}

bool FitsTableWriter::State::WriteCards(const std::vector<FitsCard>& cards) {
  for (const FitsCard& c : cards) {
    char* key = const_cast<char*>(c.keyword.c_str());
    char* comment = const_cast<char*>(c.comment.c_str());
    switch (c.kind) {
      case FitsCard::Kind::Text:
        fits_write_key_str(fits, key, c.text.c_str(), comment, &status);
        break;
      case FitsCard::Kind::Integer:
        fits_write_key_lng(fits, key, c.integer, comment, &status);
        break;
      case FitsCard::Kind::Real:
        // Fixed decimals, the same text from every system's C library.
        fits_write_key_fixdbl(fits, key, c.real, 10, comment, &status);
        break;
      case FitsCard::Kind::Logical:
        fits_write_key_log(fits, key, c.integer != 0 ? 1 : 0, comment, &status);
        break;
      case FitsCard::Kind::History:
        fits_write_history(fits, c.text.c_str(), &status);
        break;
    }
  }
  return status == 0 || Failed("cannot write the header");
}

// DATASUM and CHECKSUM, with the values their sums are made with, so that the header keeps
// its size when they get their own.
bool FitsTableWriter::State::ReserveChecksums() {
  fits_write_key_str(fits, "DATASUM", "0", "data unit checksum", &status);
  fits_write_key_str(fits, "CHECKSUM", kZeroChecksum, "HDU checksum", &status);
  return status == 0 || Failed("cannot write the header");
}

// The checksums of the current unit, whose data sums to `dataSum`: the header is settled
// (NAXIS2 counted, END written), handed to the file and read back from it for its own sum.
bool FitsTableWriter::State::WriteChecksums(std::uint32_t data) {
  const std::string datasum = std::to_string(data);
  fits_update_key_str(fits, "DATASUM", datasum.c_str(), "&", &status);
  fits_set_hdustruc(fits, &status);
  fits_flush_buffer(fits, 0, &status);
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  fits_get_hduaddrll(fits, &headStart, &dataStart, &dataEnd, &status);
  if (status != 0) return Failed("cannot finish the header");
  std::vector<unsigned char> header(static_cast<std::size_t>(dataStart - headStart));
  if (!sink.ReadAt(static_cast<std::uint64_t>(headStart), reinterpret_cast<char*>(header.data()),
                   header.size()))
    return false;
  UnitSum sum;
  sum.Add(0, header.data(), header.size());
  char checksum[FLEN_VALUE] = {};
  fits_encode_chksum(UnitSum::Plus(sum.value(), data), 1, checksum);
  fits_modify_key_str(fits, "CHECKSUM", checksum, "&", &status);
  return status == 0 || Failed("cannot write the checksum");
}

bool FitsTableWriter::State::Begin(const std::vector<FitsCard>& query) {
  if (file.url().empty()) {
    error = "cannot register the FITS file driver with CFITSIO";
    return false;
  }
  targetWidth = std::max(targetWidth, options.targetWidth);
  if (options.targetNames)
    for (const std::string& name : *options.targetNames)
      targetWidth = std::max(targetWidth, name.size());
  if (options.targetNames) columns.push_back(kTarget);
  columns.insert(columns.end(), std::begin(kStarColumns), std::end(kStarColumns));
  if (options.distance) columns.push_back(kDistance);

  fits_create_file(&fits, file.url().c_str(), &status);
  if (status != 0) return Failed("cannot create the FITS file");
  // The primary unit: no data, only what the file is.
  fits_create_img(fits, BYTE_IMG, 0, nullptr, &status);
  fits_write_key_str(fits, "CREATOR", "zarnak-query " ZARNAK_VERSION, "program that wrote the file",
                     &status);
  if (!ReserveChecksums() || !WriteChecksums(0)) return false;

  std::vector<std::string> forms;
  std::vector<char*> names, formPointers, units;
  for (const Column& c : columns) {
    forms.push_back(c.of == Column::Of::Target ? std::to_string(targetWidth) + "A" : c.form);
    names.push_back(const_cast<char*>(c.name));
    units.push_back(const_cast<char*>(c.unit));
  }
  for (std::string& f : forms) formPointers.push_back(f.data());
  char extname[] = "STARS";
  fits_create_tbl(fits, BINARY_TBL, 0, static_cast<int>(columns.size()), names.data(),
                  formPointers.data(), units.data(), extname, &status);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    fits_write_key_str(fits, ("TUCD" + n).c_str(), columns[i].ucd, "UCD of the column", &status);
    if (columns[i].of == Column::Of::Field || columns[i].of == Column::Of::Quality) {
      fits_write_key_lng(fits, ("TNULL" + n).c_str(), kNullShort, "no star", &status);
      fits_set_btblnull(fits, static_cast<int>(i + 1), kNullShort, &status);
    }
  }
  fits_write_key_str(fits, "RADESYS", "ICRS", "reference system of ra and dec", &status);
  fits_write_key_fixdbl(fits, "EQUINOX", 2000.0, 1, "equinox of ra and dec", &status);
  if (status != 0) return Failed("cannot create the table");
  if (!WriteCards(query) || !ReserveChecksums()) return false;
  fits_set_hdustruc(fits, &status);
  if (status != 0) return Failed("cannot create the table");

  long width = 0;
  fits_read_key_lng(fits, "NAXIS1", &width, nullptr, &status);
  if (status != 0) return Failed("cannot create the table");
  rowBytes = static_cast<std::size_t>(width);
  chunkRows = std::max<std::size_t>(1, kChunkBytes / rowBytes);
  blank.assign(13, ' ');
  return true;
}

bool FitsTableWriter::State::WriteColumn(int number, const Column& column, std::size_t count) {
  const auto n = static_cast<LONGLONG>(count);
  const LONGLONG first = rows + 1;
  switch (column.of) {
    case Column::Of::Target:
      fits_write_col(fits, TSTRING, number, first, 1, n, targets.data(), &status);
      break;
    case Column::Of::Id:
      fits_write_col(fits, TSTRING, number, first, 1, n, ids.data(), &status);
      break;
    case Column::Of::Ra:
      fits_write_col(fits, TDOUBLE, number, first, 1, n, ra.data(), &status);
      break;
    case Column::Of::Dec:
      fits_write_col(fits, TDOUBLE, number, first, 1, n, dec.data(), &status);
      break;
    case Column::Of::BlueMag:
      fits_write_col(fits, TFLOAT, number, first, 1, n, bmag.data(), &status);
      break;
    case Column::Of::RedMag:
      fits_write_col(fits, TFLOAT, number, first, 1, n, rmag.data(), &status);
      break;
    case Column::Of::Gsc: {
      char null = kNullLogical;
      fits_write_colnull(fits, TLOGICAL, number, first, 1, n, gsc.data(), &null, &status);
      break;
    }
    case Column::Of::Field: {
      short null = kNullShort;
      fits_write_colnull(fits, TSHORT, number, first, 1, n, field.data(), &null, &status);
      break;
    }
    case Column::Of::Quality: {
      short null = kNullShort;
      fits_write_colnull(fits, TSHORT, number, first, 1, n, quality.data(), &null, &status);
      break;
    }
    case Column::Of::Distance:
      fits_write_col(fits, TDOUBLE, number, first, 1, n, dist.data(), &status);
      break;
  }
  return status == 0;
}

// `count` rows, at most a chunk: their values by column, handed to CFITSIO a column at a time,
// then the bytes it encoded, still in its buffers, added to the data's sum.
bool FitsTableWriter::State::WriteChunk(const ListedStar* stars, std::size_t count) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  targets.resize(count), ids.resize(count), idText.resize(count);
  ra.resize(count), dec.resize(count), dist.resize(count);
  bmag.resize(count), rmag.resize(count), gsc.resize(count);
  field.resize(count), quality.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const ListedStar& s = stars[i];
    if (options.targetNames)
      targets[i] = const_cast<char*>((*options.targetNames)[s.target].c_str());
    if (s.number == 0) {  // no star
      ids[i] = blank.data();
      ra[i] = dec[i] = dist[i] = kNaN;
      bmag[i] = rmag[i] = std::numeric_limits<float>::quiet_NaN();
      gsc[i] = kNullLogical;
      field[i] = quality[i] = kNullShort;
      continue;
    }
    PutId(idText[i].data(), s.zone, s.number);
    ids[i] = idText[i].data();
    ra[i] = s.record.ra / 360000.0;
    dec[i] = static_cast<double>(std::int64_t{s.record.spd} - kSpdOfEquator) / 360000.0;
    const std::uint32_t mag = s.record.mag;
    const std::uint32_t blue = BlueTenths(mag), red = RedTenths(mag);
    bmag[i] =
        blue > 250 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(blue / 10.0);
    rmag[i] = red > 250 ? std::numeric_limits<float>::quiet_NaN() : static_cast<float>(red / 10.0);
    gsc[i] = GscFlagOf(mag) ? 1 : 0;
    field[i] = static_cast<short>(FieldNumberOf(mag));
    quality[i] = static_cast<short>(QualityOf(mag));
    dist[i] = s.distanceArcmin;
  }
  for (std::size_t c = 0; c < columns.size(); ++c)
    if (!WriteColumn(static_cast<int>(c + 1), columns[c], count))
      return Failed("cannot write the rows");
  encoded.resize(count * rowBytes);
  fits_read_tblbytes(fits, rows + 1, 1, static_cast<LONGLONG>(encoded.size()), encoded.data(),
                     &status);
  if (status != 0) return Failed("cannot write the rows");
  dataSum.Add(static_cast<std::uint64_t>(rows) * rowBytes, encoded.data(), encoded.size());
  rows += static_cast<long long>(count);
  return true;
}

FitsTableWriter::FitsTableWriter(RandomAccessSink& sink, const FormatOptions& options,
                                 const std::vector<FitsCard>& query)
    : state_(std::make_unique<State>(sink, options)) {
  state_->Begin(query);
}

FitsTableWriter::~FitsTableWriter() {
  // After a failure the file is left to its owner, which removes it; CFITSIO's own memory is
  // freed all the same.
  if (state_->fits != nullptr) {
    int ignored = 0;
    fits_close_file(state_->fits, &ignored);
  }
}

bool FitsTableWriter::Add(const std::vector<ListedStar>& stars) {
  State& s = *state_;
  for (std::size_t at = 0; at < stars.size() && s.ok(); at += s.chunkRows)
    s.WriteChunk(stars.data() + at, std::min(s.chunkRows, stars.size() - at));
  return s.ok();
}

bool FitsTableWriter::SetTargetNames(const std::vector<std::string>& names) {
  State& s = *state_;
  for (const std::string& name : names)
    if (name.size() > s.targetWidth && s.error.empty())
      s.error = "the target \"" + name + "\" is wider than the target column (" +
                std::to_string(s.targetWidth) +
                " bytes): the target list changed while it was read";
  s.options.targetNames = &names;
  return s.ok();
}

bool FitsTableWriter::Finish() {
  State& s = *state_;
  if (!s.ok() || !s.WriteChecksums(s.dataSum.value())) return false;
  fitsfile* fits = s.fits;
  s.fits = nullptr;
  fits_close_file(fits, &s.status);
  return s.status == 0 || s.Failed("cannot close the FITS file");
}

const std::string& FitsTableWriter::error() const {
  return state_->error;
}

}  // namespace zarnak
