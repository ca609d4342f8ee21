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

bool RowsFormat::AddRows(const RowStore& rows, TextOut& out, unsigned workers) const {
  RowTextOptions text;
  text.decimal = layout_.decimal;
  text.lineEnd = layout_.lineEnd;
  text.workers = workers;
  return WriteRowText(rows, text,
                      [&out](const char* data, std::size_t size) { return out.Write(data, size); });
}

namespace {

// RFC 4180: a field holding a comma, a quote or a line end is quoted, its quotes doubled.
bool NeedsQuotes(std::string_view field) {
  for (char c : field)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

std::string CsvField(std::string_view field) {
  if (!NeedsQuotes(field)) return std::string(field);
  std::string quoted = "\"";
  for (char c : field) {
    if (c == '"') quoted.push_back('"');
    quoted.push_back(c);
  }
  quoted.push_back('"');
  return quoted;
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
    names_.Make(names, [](const std::string& name) { return name; });
  return true;
}

template class DelimitedFormat<CsvLayout>;
template class DelimitedFormat<TsvLayout>;

}  // namespace zarnak
