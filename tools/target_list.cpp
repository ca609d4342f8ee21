#include "tools/target_list.h"

#include <cstdint>
#include <optional>

#include "catalog/read_only_file.h"
#include "tools/coordinate_text.h"

namespace zarnak {

namespace {

bool IsSeparator(char c) {
  return c == ' ' || c == '\t' || c == ',';
}

// Splits a line into its fields; false with `error` for an unclosed quote or a character that a
// list cannot carry.
bool SplitFields(std::string_view line, std::vector<std::string>& fields, std::string& error) {
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && IsSeparator(line[i])) ++i;
    if (i == line.size() || line[i] == '#') return true;
    std::string field;
    if (line[i] == '"') {
      ++i;
      for (;;) {
        if (i == line.size()) {
          error = "a quoted name has no closing quote";
          return false;
        }
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
      if (i < line.size() && !IsSeparator(line[i]) && line[i] != '#') {
        error = "a quoted name must be followed by a blank or a comma";
        return false;
      }
    } else {
      while (i < line.size() && !IsSeparator(line[i]) && line[i] != '#') field += line[i++];
    }
    for (unsigned char c : field)
      if (c < 0x20 || c == 0x7f) {
        error = "a name or value holds a control character";
        return false;
      }
    // U+FFFE and U+FFFF (EF BF BE, EF BF BF in UTF-8) are not characters of XML.
    for (std::size_t k = 0; k + 2 < field.size(); ++k)
      if (field.compare(k, 2, "\xEF\xBF") == 0 &&
          (field[k + 2] == '\xBE' || field[k + 2] == '\xBF')) {
        error = "a name holds U+FFFE or U+FFFF, which a VOTable cannot hold";
        return false;
      }
    fields.push_back(std::move(field));
  }
}

}  // namespace

bool ParseTargetList(std::string_view text, const std::string& fileName,
                     std::vector<Target>& targets, std::string& error) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark
  std::size_t lineNumber = 0;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    const std::string where = fileName + ", line " + std::to_string(lineNumber) + ": ";
    std::vector<std::string> fields;
    std::string what;
    if (!SplitFields(line, fields, what)) {
      error = where + what;
      return false;
    }
    if (fields.empty()) continue;
    if (fields.size() != 3) {
      error = where + "expected NAME RA DEC, found " + std::to_string(fields.size()) +
              (fields.size() == 1 ? " field" : " fields");
      return false;
    }
    if (fields[0].empty()) {
      error = where + "the name is empty";
      return false;
    }
    const std::optional<double> ra = ParseRightAscension(fields[1], "RA", what);
    const std::optional<double> dec = ra ? ParseDeclination(fields[2], "Dec", what) : std::nullopt;
    if (!dec) {
      error = where + what;
      return false;
    }
    if (*ra > 24.0) {
      error = where + "RA: \"" + fields[1] + "\" is beyond 24 h";
      return false;
    }
    if (*dec < -90.0 || *dec > 90.0) {
      error = where + "Dec: \"" + fields[2] + "\" is beyond the pole";
      return false;
    }
    targets.push_back({fields[0], *ra, *dec});
  }
  return true;
}

bool ReadTargetList(const std::string& path, std::vector<Target>& targets, std::string& error) {
  // Opened as the zone files are: read only, by the wide-character API on Windows.
  ReadOnlyFile file;
  std::int64_t size = -1;
  if (file.Open(path)) size = file.Size();
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size < 0 || file.ReadAt(0, text.data(), text.size()) != size) {
    error = "cannot read the target list " + path + ": " + file.error();
    return false;
  }
  if (!ParseTargetList(text, path, targets, error)) return false;
  if (targets.empty()) {
    error = "the target list " + path + " holds no target";
    return false;
  }
  return true;
}

}  // namespace zarnak
