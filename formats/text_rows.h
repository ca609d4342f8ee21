// The rows of the text formats (CSV, TSV, VOTable TABLEDATA): every value made in place from the
// record's integers (formats/star_values.h), between the fixed texts of the format's layout.
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/listed_star.h"
#include "formats/binary_row.h"
#include "formats/star_values.h"
#include "formats/table_options.h"

namespace zarnak {

// How a text format lays out a row: what comes before it, around each value, between two values
// and after it. Constant texts, so that copying them is a fixed move, not a call.
struct CsvLayout {
  static constexpr std::string_view kStart{}, kOpen{}, kClose{}, kBetween = ",", kEnd = "\n";
};
struct TsvLayout {
  static constexpr std::string_view kStart{}, kOpen{}, kClose{}, kBetween = "\t", kEnd = "\n";
};
// A TR of TDs in Qt's XML writer's layout.
struct TableDataLayout {
  static constexpr std::string_view kStart = "\n     <TR>", kOpen = "\n      <TD>",
                                    kClose = "</TD>", kBetween{}, kEnd = "\n     </TR>";
};

inline char* Put(char* out, std::string_view text) {
  if (text.empty()) return out;  // an empty view may have no data at all
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

// Whether a row holds a star: every row of a table without the id does (its rows do not know
// their place); a row with the id unless it is a target's row with no star.
inline bool HoldsStar(const ListedStar& s, const Columns& columns) {
  return !columns.id || !IsEmptyRow(s);
}

// The target names in the form a format's rows hold them (quoted, escaped, or as binary
// values), made once for all their rows, and the bytes of the longest.
struct FormattedNames {
  std::vector<std::string> names;
  std::size_t longest = 0;

  template <typename Form>
  void Make(const std::vector<std::string>& targetNames, const Form& form) {
    names.clear();
    longest = 0;
    names.reserve(targetNames.size());
    for (const std::string& name : targetNames) {
      names.push_back(form(name));
      longest = std::max(longest, names.back().size());
    }
  }
};

// The most bytes a row of a text format takes besides its target's name.
inline constexpr std::size_t kTextRowBytes = 320;

// One row of a text format at `p`: [target,] [id,] ra, dec[, bmag, rmag, gsc, field, q][, dist].
// A magnitude above 25.0 (the rows' "--,-") is empty, and so is every value of a row with no
// star. `name` is the target's, in the format's form. Returns the end.
template <typename Layout>
char* PutTextRow(char* p, const ListedStar& s, const Columns& columns, const std::string* name) {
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
  const bool star = HoldsStar(s, columns);
  const std::uint32_t mag = s.record.mag;
  if (columns.id) {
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
  if (columns.photometry) {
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
  if (columns.distance) {
    open();
    if (star) p = std::to_chars(p, p + 32, s.distanceArcmin, std::chars_format::fixed, 4).ptr;
    close();
  }
  return Put(p, Layout::kEnd);
}

// The rows of `stars` in `Layout`, appended to `text` a buffer of many rows at a time.
template <typename Layout>
void AppendTextRows(std::string& text, std::span<const ListedStar> stars, const Columns& columns,
                    const FormattedNames& names) {
  const bool target = columns.targetNames != nullptr;
  AppendRows(text, stars, kTextRowBytes + names.longest, [&](char* p, const ListedStar& star) {
    return PutTextRow<Layout>(p, star, columns, target ? &names.names[star.target] : nullptr);
  });
}

}  // namespace zarnak
