#include "formats/fits_table.h"

#include <fitsio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "catalog/listed_star.h"
#include "formats/binary_row.h"
#include "formats/fits_io_driver.h"
#include "formats/fits_text.h"
#include "formats/format_writer.h"

namespace zarnak {

namespace {

constexpr short kNullShort = std::numeric_limits<short>::min();  // TNULL of field and q
// A row with no star: a blank id, the logical null (a zero byte), TNULL for field and q.
constexpr BinaryNulls kFitsNulls = {' ', '\0', kNullShort};
constexpr char kZeroChecksum[] = "0000000000000000";

// One column: TTYPE, TFORM (the width of a text column is the table's), TUNIT, TUCD and, where
// a reader needs it, TCOMM.
struct Column {
  enum class Of { Target, Id, Ra, Dec, BlueMag, RedMag, Gsc, Field, Quality, Distance } of;
  const char* name;
  const char* form;
  const char* unit;
  const char* ucd;
  const char* comment = nullptr;
};

// The columns, with the UCDs of the VOTable's FIELDs.
constexpr Column kTarget = {Column::Of::Target,
                            "target",
                            "A",
                            "",
                            "meta.id",
                            "name; bytes outside ASCII 32-126, and %, as %XX (hex)"};
constexpr Column kId = {Column::Of::Id, "id", "13A", "", "meta.id;meta.main"};
constexpr Column kPositions[] = {
    {Column::Of::Ra, "ra", "D", "deg", "pos.eq.ra;meta.main"},
    {Column::Of::Dec, "dec", "D", "deg", "pos.eq.dec;meta.main"},
};
constexpr Column kPhotometry[] = {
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

// The FITS file as CFITSIO writes it into a random-access sink: the table's header, its rows
// and their sum, the checksums at the end. After a failure nothing more goes to CFITSIO; error()
// says what it said (a failure of the file itself is the sink's to report).
class FitsFile {
 public:
  explicit FitsFile(RandomAccessSink& sink) : sink_(sink), driver_(sink) {}
  ~FitsFile() {
    // After a failure the file is left to its owner, which removes it; CFITSIO's own memory is
    // freed all the same.
    if (fits_ != nullptr) {
      int ignored = 0;
      fits_close_file(fits_, &ignored);
    }
  }
  FitsFile(const FitsFile&) = delete;
  FitsFile& operator=(const FitsFile&) = delete;

  // The primary unit with the head's primary cards, then the table's header: its columns, then
  // the head's table cards. The width of a row in bytes is rowBytes() after.
  bool Create(const std::vector<Column>& columns, std::size_t targetWidth, const FitsHead& head);
  // Whole rows, in order, to the table and its sum.
  bool Write(const std::string& rows);
  // The checksums, once the rows are counted; the file closed.
  bool Close();
  // `message` is the file's error, unless it has one; nothing more is written.
  void Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
  }

  // The table was made (a sink that cannot be read back, as a device, fails at its first
  // header) and nothing failed since.
  bool ok() const { return created_ && status_ == 0 && error_.empty(); }
  const std::string& error() const { return error_; }
  std::size_t rowBytes() const { return rowBytes_; }

 private:
  bool Begin(const std::vector<Column>& columns, std::size_t targetWidth, const FitsHead& head);
  bool WriteCards(const std::vector<FitsCard>& cards);
  bool ReserveChecksums();
  bool WriteChecksums(std::uint32_t dataSum);
  bool Failed(const char* what);

  RandomAccessSink& sink_;
  FitsDriverFile driver_;
  fitsfile* fits_ = nullptr;
  bool created_ = false;
  int status_ = 0;
  std::string error_;
  std::size_t rowBytes_ = 0;
  long long rows_ = 0;  // written so far
  UnitSum dataSum_;
};

bool FitsFile::Failed(const char* what) {
  if (error_.empty()) {
    char text[FLEN_ERRMSG] = {};
    fits_get_errstatus(status_, text);
    error_ = std::string(what) + ": " + text;
  }
  return false;
}

bool FitsFile::WriteCards(const std::vector<FitsCard>& cards) {
  for (const FitsCard& c : cards) {
    char* key = const_cast<char*>(c.keyword.c_str());
    char* comment = const_cast<char*>(c.comment.c_str());
    switch (c.kind) {
      case FitsCard::Kind::Text:
        fits_write_key_str(fits_, key, FitsText(c.text).c_str(), comment, &status_);
        break;
      case FitsCard::Kind::Integer:
        fits_write_key_lng(fits_, key, c.integer, comment, &status_);
        break;
      case FitsCard::Kind::Real:
        // Fixed decimals, the same text from every system's C library.
        fits_write_key_fixdbl(fits_, key, c.real, 10, comment, &status_);
        break;
      case FitsCard::Kind::Logical:
        fits_write_key_log(fits_, key, c.integer != 0 ? 1 : 0, comment, &status_);
        break;
      case FitsCard::Kind::History:
        fits_write_history(fits_, FitsText(c.text).c_str(), &status_);
        break;
    }
  }
  return status_ == 0 || Failed("cannot write the header");
}

// DATASUM and CHECKSUM, with the values their sums are made with, so that the header keeps
// its size when they get their own.
bool FitsFile::ReserveChecksums() {
  fits_write_key_str(fits_, "DATASUM", "0", "data unit checksum", &status_);
  fits_write_key_str(fits_, "CHECKSUM", kZeroChecksum, "HDU checksum", &status_);
  return status_ == 0 || Failed("cannot write the header");
}

// The checksums of the current unit, whose data sums to `data`: the header is settled (NAXIS2
// counted, END written), handed to the file and read back from it for its own sum.
bool FitsFile::WriteChecksums(std::uint32_t data) {
  const std::string datasum = std::to_string(data);
  fits_update_key_str(fits_, "DATASUM", datasum.c_str(), "&", &status_);
  fits_set_hdustruc(fits_, &status_);
  fits_flush_buffer(fits_, 0, &status_);
  LONGLONG headStart = 0, dataStart = 0, dataEnd = 0;
  fits_get_hduaddrll(fits_, &headStart, &dataStart, &dataEnd, &status_);
  if (status_ != 0) return Failed("cannot finish the header");
  std::vector<unsigned char> header(static_cast<std::size_t>(dataStart - headStart));
  if (!sink_.ReadAt(static_cast<std::uint64_t>(headStart), reinterpret_cast<char*>(header.data()),
                    header.size()))
    return false;
  UnitSum sum;
  sum.Add(0, header.data(), header.size());
  char checksum[FLEN_VALUE] = {};
  fits_encode_chksum(UnitSum::Plus(sum.value(), data), 1, checksum);
  fits_modify_key_str(fits_, "CHECKSUM", checksum, "&", &status_);
  return status_ == 0 || Failed("cannot write the checksum");
}

bool FitsFile::Create(const std::vector<Column>& columns, std::size_t targetWidth,
                      const FitsHead& head) {
  created_ = Begin(columns, targetWidth, head);
  return ok();
}

bool FitsFile::Begin(const std::vector<Column>& columns, std::size_t targetWidth,
                     const FitsHead& head) {
  if (driver_.url().empty()) {
    error_ = "cannot register the FITS file driver with CFITSIO";
    return false;
  }
  fits_create_file(&fits_, driver_.url().c_str(), &status_);
  if (status_ != 0) return Failed("cannot create the FITS file");
  // The primary unit: no data, only what the file is.
  fits_create_img(fits_, BYTE_IMG, 0, nullptr, &status_);
  if (!WriteCards(head.primary) || !ReserveChecksums() || !WriteChecksums(0)) return false;

  std::vector<std::string> forms;
  std::vector<char*> names, formPointers, units;
  for (const Column& c : columns) {
    forms.push_back(c.of == Column::Of::Target ? std::to_string(targetWidth) + "A" : c.form);
    names.push_back(const_cast<char*>(c.name));
    units.push_back(const_cast<char*>(c.unit));
  }
  for (std::string& f : forms) formPointers.push_back(f.data());
  char extname[] = "STARS";
  fits_create_tbl(fits_, BINARY_TBL, 0, static_cast<int>(columns.size()), names.data(),
                  formPointers.data(), units.data(), extname, &status_);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    fits_write_key_str(fits_, ("TUCD" + n).c_str(), columns[i].ucd, "UCD of the column", &status_);
    if (columns[i].comment != nullptr)
      fits_write_key_str(fits_, ("TCOMM" + n).c_str(), columns[i].comment, "", &status_);
    if (columns[i].of == Column::Of::Field || columns[i].of == Column::Of::Quality) {
      fits_write_key_lng(fits_, ("TNULL" + n).c_str(), kNullShort, "no star", &status_);
      fits_set_btblnull(fits_, static_cast<int>(i + 1), kNullShort, &status_);
    }
  }
  fits_write_key_str(fits_, "RADESYS", "ICRS", "reference system of ra and dec", &status_);
  fits_write_key_fixdbl(fits_, "EQUINOX", 2000.0, 1, "equinox of ra and dec", &status_);
  if (status_ != 0) return Failed("cannot create the table");
  if (!WriteCards(head.table) || !ReserveChecksums()) return false;
  fits_set_hdustruc(fits_, &status_);
  if (status_ != 0) return Failed("cannot create the table");

  long width = 0;
  fits_read_key_lng(fits_, "NAXIS1", &width, nullptr, &status_);
  if (status_ != 0) return Failed("cannot create the table");
  rowBytes_ = static_cast<std::size_t>(width);
  return true;
}

bool FitsFile::Write(const std::string& rows) {
  if (rows.empty() || !ok()) return ok();
  auto* data = reinterpret_cast<unsigned char*>(const_cast<char*>(rows.data()));
  fits_write_tblbytes(fits_, rows_ + 1, 1, static_cast<LONGLONG>(rows.size()), data, &status_);
  if (status_ != 0) return Failed("cannot write the rows");
  dataSum_.Add(static_cast<std::uint64_t>(rows_) * rowBytes_, data, rows.size());
  rows_ += static_cast<long long>(rows.size() / rowBytes_);
  return true;
}

bool FitsFile::Close() {
  if (!ok() || !WriteChecksums(dataSum_.value())) return false;
  fitsfile* fits = fits_;
  fits_ = nullptr;
  fits_close_file(fits, &status_);
  return status_ == 0 || Failed("cannot close the FITS file");
}

// The format, as formats/format_writer.h uses it: the columns of the column set, a target's name
// in FITS text (formats/fits_text.h) padded with NUL to the column's width, which the standard
// allows and every reader takes as the text's end.
class FitsFormat {
 public:
  using Output = FitsFile;
  explicit FitsFormat(const TableOptions& options)
      : columns_(options.columns), head_(options.fits) {}

  bool Begin(FitsFile& file) {
    targetWidth_ = std::max(targetWidth_, head_.targetWidth);
    if (columns_.targetNames) {
      for (const std::string& name : *columns_.targetNames)
        targetWidth_ = std::max(targetWidth_, FitsTextWidth(name));
      tableColumns_.push_back(kTarget);
    }
    if (columns_.id) tableColumns_.push_back(kId);
    tableColumns_.insert(tableColumns_.end(), std::begin(kPositions), std::end(kPositions));
    if (columns_.photometry)
      tableColumns_.insert(tableColumns_.end(), std::begin(kPhotometry), std::end(kPhotometry));
    if (columns_.distance) tableColumns_.push_back(kDistance);
    // A file that could not be made has no rows; its error says why.
    if (file.Create(tableColumns_, targetWidth_, head_)) rowBytes_ = file.rowBytes();
    return true;
  }

  bool SetNames(const std::vector<std::string>& names, FitsFile& file) {
    names_.clear();
    names_.reserve(names.size());
    for (const std::string& name : names) {
      std::string field = FitsText(name);
      if (field.size() > targetWidth_)
        file.Fail("the target \"" + name + "\" is wider than the target column (" +
                  std::to_string(targetWidth_) +
                  " characters): the target list changed while it was read");
      field.resize(targetWidth_, '\0');
      names_.push_back(std::move(field));
    }
    return file.ok();
  }

  // The rows as the table holds them: [target,] then the star's values as the binary formats
  // write them (formats/binary_row.h), big-endian.
  void AppendRows(std::span<const ListedStar> stars, std::string& bytes) const {
    if (rowBytes_ == 0) return;  // no table
    const bool target = columns_.targetNames != nullptr;
    zarnak::AppendRows(bytes, stars, rowBytes_, [&](char* p, const ListedStar& s) {
      if (target) {
        std::memcpy(p, names_[s.target].data(), targetWidth_);
        p += targetWidth_;
      }
      return PutBinaryStar(p, s, columns_, kFitsNulls);
    });
  }

  bool End(FitsFile& file) { return file.Close(); }

 private:
  Columns columns_;
  FitsHead head_;
  std::vector<Column> tableColumns_;
  std::size_t targetWidth_ = 1;
  std::size_t rowBytes_ = 0;
  std::vector<std::string> names_;  // each as wide as the column
};

}  // namespace

std::unique_ptr<TableWriter> MakeFitsTableWriter(RandomAccessSink& sink,
                                                 const TableOptions& options) {
  return std::make_unique<FormatWriter<FitsFormat>>(sink, options);
}

}  // namespace zarnak
