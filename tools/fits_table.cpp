#include "tools/fits_table.h"

#include <fitsio.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>

#include "catalog/star_row.h"
#include "tools/binary_row.h"
#include "tools/fits_io_driver.h"
#include "tools/query_options.h"

namespace zarnak {

namespace {

constexpr short kNullShort = std::numeric_limits<short>::min();  // TNULL of field and q
// A row with no star: a blank id, the logical null (a zero byte), TNULL for field and q.
constexpr BinaryNulls kFitsNulls = {' ', '\0', kNullShort};
// The rows made at once, then handed to CFITSIO in one write, which it passes to the file as it
// is.
constexpr std::size_t kChunkBytes = std::size_t{1} << 20;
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
    // Whole words in blocks, each block's words added up in 64 bits before the carry wraps.
    while (size >= 4) {
      const std::size_t words = std::min<std::size_t>(size / 4, std::size_t{1} << 20);
      std::uint64_t block = 0;
      for (std::size_t i = 0; i < words; ++i) block += BigEndian32(bytes + 4 * i);
      sum = Fold(sum + Fold(block));
      bytes += 4 * words, size -= 4 * words, offset += 4 * words;
    }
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
  // The bytes of whole rows, in order, to the table and its sum.
  bool WriteRows(const char* bytes, std::size_t size);
  bool WriteCards(const std::vector<FitsCard>& cards);
  bool ReserveChecksums();
  bool WriteChecksums(std::uint32_t dataSum);
  bool Failed(const char* what);
  // The table was begun (a sink that cannot be read back, as a device, fails at its first
  // header) and nothing failed since: after a failure nothing more goes to CFITSIO.
  bool ok() const { return begun && status == 0 && error.empty(); }
  void MakeRows(std::span<const ListedStar> stars, std::string& bytes) const;

  RandomAccessSink& sink;
  FitsDriverFile file;
  FormatOptions options;
  fitsfile* fits = nullptr;
  bool begun = false;
  int status = 0;
  std::string error;
  std::vector<Column> columns;
  std::size_t targetWidth = 1;
  std::size_t rowBytes = 0;
  std::size_t chunkRows = 1;
  long long rows = 0;  // written so far
  UnitSum dataSum;
  std::string chunk;  // the rows of a chunk, as the table holds them

  // A row needs nothing but its star: the search's threads may make the rows of a rectangle.
  struct RunFormat : StarText {
    explicit RunFormat(const State& state) : state(state) {}
    void Append(std::span<const ListedStar> stars, std::string& bytes) const override {
      state.MakeRows(stars, bytes);
    }
    const State& state;
  } runFormat{*this};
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
  return true;
}

// The rows of `stars` as the table holds them: [target,] then the star's values as the binary
// formats write them (tools/binary_row.h), big-endian; a target's name padded with blanks, as
// CFITSIO pads a text.
void FitsTableWriter::State::MakeRows(std::span<const ListedStar> stars, std::string& bytes) const {
  const bool target = options.targetNames != nullptr;
  AppendRows(bytes, stars, rowBytes, [&](char* p, const ListedStar& s) {
    if (target) {
      const std::string& name = (*options.targetNames)[s.target];
      const std::size_t size = std::min(name.size(), targetWidth);
      std::memcpy(p, name.data(), size);
      std::memset(p + size, ' ', targetWidth - size);
      p += targetWidth;
    }
    return PutBinaryStar(p, s, false, options.distance, kFitsNulls);
  });
}

bool FitsTableWriter::State::WriteRows(const char* bytes, std::size_t size) {
  if (size == 0 || !ok()) return ok();
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
  fits_write_tblbytes(fits, rows + 1, 1, static_cast<LONGLONG>(size), data, &status);
  if (status != 0) return Failed("cannot write the rows");
  dataSum.Add(static_cast<std::uint64_t>(rows) * rowBytes, data, size);
  rows += static_cast<long long>(size / rowBytes);
  return true;
}

FitsTableWriter::FitsTableWriter(RandomAccessSink& sink, const FormatOptions& options,
                                 const std::vector<FitsCard>& query)
    : state_(std::make_unique<State>(sink, options)) {
  state_->begun = state_->Begin(query);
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
  for (std::size_t at = 0; at < stars.size() && s.ok(); at += s.chunkRows) {
    s.chunk.clear();
    s.MakeRows(std::span(stars).subspan(at, std::min(s.chunkRows, stars.size() - at)), s.chunk);
    s.WriteRows(s.chunk.data(), s.chunk.size());
  }
  return s.ok();
}

const StarText* FitsTableWriter::RunFormat() const {
  return &state_->runFormat;
}

bool FitsTableWriter::AddText(const std::string& rows, const std::string& /*bytes*/) {
  return state_->WriteRows(rows.data(), rows.size());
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
