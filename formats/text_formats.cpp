#include "formats/text_formats.h"

#include <type_traits>

#include "catalog/row_text.h"
#include "catalog/star_row.h"

namespace zarnak {

std::vector<std::string_view> ColumnNames(const Columns& columns) {
  std::vector<std::string_view> names;
  if (columns.targetNames) names.push_back("target");
  if (columns.id) names.push_back("id");
  for (std::string_view name : {"ra", "dec"}) names.push_back(name);
  if (columns.photometry)
    for (std::string_view name : {"bmag", "rmag", "gsc", "field", "q"}) names.push_back(name);
  if (columns.distance) names.push_back("dist");
  return names;
}

bool RowsFormat::Begin(TextOut& out) const {
  out.Add(kExportHeader);
  out.Add(layout_.lineEnd);
  return true;
}

void RowsFormat::AppendRows(std::span<const ListedStar> stars, std::string& text) const {
  const std::string_view end = layout_.lineEnd;
  const char decimal = layout_.decimal;
  zarnak::AppendRows(text, stars, kStarRowLength + end.size(),
                     [&](char* p, const ListedStar& star) {
                       FormatStarRowTo(p, star.record, decimal);
                       return Put(p + kStarRowLength, end);
                     });
}

namespace {

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its quotes doubled; so is
// one that begins or ends with a blank, which readers (astropy, STILTS) strip from a bare field.
bool NeedsQuotes(std::string_view field) {
  if (!field.empty() && (field.front() == ' ' || field.back() == ' ')) return true;
  for (char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

// TSV has no quoting of its own, so a name is written as it is, but for one that begins with
// '#' (a comment line to astropy) or '"' (a quoted field to it), or begins or ends with a blank:
// that one is quoted as CSV quotes it, which astropy's tab reader takes back whole.
bool TsvNeedsQuotes(std::string_view field) {
  return !field.empty() && (field.front() == '#' || field.front() == '"' || field.front() == ' ' ||
                            field.back() == ' ');
}

std::string QuotedField(std::string_view field) {
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
}

std::string CsvField(std::string_view field) {
  return NeedsQuotes(field) ? QuotedField(field) : std::string(field);
}

std::string TsvField(std::string_view field) {
  return TsvNeedsQuotes(field) ? QuotedField(field) : std::string(field);
}

}  // namespace

template <typename Layout>
bool DelimitedFormat<Layout>::Begin(TextOut& out) const {
  std::string line;
  for (const std::string_view name : ColumnNames(columns_)) {
    if (!line.empty()) line.append(Layout::kBetween);
    line.append(name);
  }
  line.push_back('\n');
  out.Add(line);
  return true;
}

template <typename Layout>
bool DelimitedFormat<Layout>::SetNames(const std::vector<std::string>& names, TextOut&) {
  if constexpr (std::is_same_v<Layout, CsvLayout>)
    names_.Make(names, [](const std::string& name) { return CsvField(name); });
  else
    names_.Make(names, [](const std::string& name) { return TsvField(name); });
  return true;
}

template class DelimitedFormat<CsvLayout>;
template class DelimitedFormat<TsvLayout>;

}  // namespace zarnak
