// What the list writer's tests share: rows of every kind and the file they should give.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "catalog/row_store.h"
#include "catalog/star_row.h"
#include "export/list_writer.h"
#include "tests/support/catalog_fixture.h"
#include "tests/support/temp_dir.h"

namespace zarnak::testing {

namespace fs = std::filesystem;

inline constexpr const char* kHeaderLine =
    "  R.A. (2000.0)       DEC. (2000.0)     Blue    Red\r\n";

// RA field 20 000 000, SPD field 48 693 900, blue 15.0, red 17.5.
inline const ZoneRecord kStar{20'000'000, 48'693'900, 12'150'175};
// The same place, blue unreliable (25.1), red 9.9.
inline const ZoneRecord kUnreliableBlue{20'000'000, 48'693'900, MagnitudeWord(1, 12, 251, 99)};

inline void Fill(RowStore& rows, const std::vector<ZoneRecord>& records) {
  for (const ZoneRecord& r : records) rows.Append(r);
}

// Rows of every kind the layout has, repeated to `count`.
inline void FillVaried(RowStore& rows, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    rows.Append({static_cast<std::uint32_t>(i * 2357 % 129'600'000),
                 static_cast<std::uint32_t>(i * 7919 % 64'800'001),
                 MagnitudeWord(1, 7, static_cast<std::uint32_t>(i % 300),
                               static_cast<std::uint32_t>((i * 7) % 300))});
}

// The file the writer should make, built line by line from the row text.
inline std::string Expected(const RowStore& rows, char decimal = '.') {
  std::string text = kHeaderLine;
  for (std::size_t i = 0; i < rows.size(); ++i)
    text += FormatStarRow(DecodeZoneRecord(rows[i]), decimal) + "\r\n";
  return text;
}

inline std::set<std::string> Names(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.insert(TempDir::Utf8(entry.path().filename()));
  return names;
}

}  // namespace zarnak::testing
