// zarnak-query under the decimal symbol the user chose on Windows (Region, Additional
// settings), which the system keeps for the user and every program started afterwards reads.
// Each case sets it as that dialog does and puts back the one before; CTest runs them alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>

#include "system/windows_text.h"
#include "tests/support/catalog_fixture.h"
#include "tests/tools/query_run.h"

namespace zarnak::testing {
namespace {

// The user's decimal symbol, set for as long as this lives.
class UsersDecimalSymbol {
 public:
  explicit UsersDecimalSymbol(const std::wstring& symbol) {
    wchar_t before[8] = {};
    const int n = GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, before, 8);
    if (n > 1) before_.assign(before, static_cast<std::size_t>(n - 1));
    set_ = !before_.empty() && SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, symbol.c_str());
  }
  ~UsersDecimalSymbol() {
    if (set_) SetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, before_.c_str());
  }
  UsersDecimalSymbol(const UsersDecimalSymbol&) = delete;
  UsersDecimalSymbol& operator=(const UsersDecimalSymbol&) = delete;

  bool set() const { return set_; }

 private:
  std::wstring before_;
  bool set_ = false;
};

// A symbol of one byte stands in the rows; one that UTF-8 writes in more than one byte, or of
// more than one character, cannot stand in a row's one column: the rows keep the point.
TEST(ZarnakQuery, RowsUseTheDecimalSymbolTheUserChose) {
  TempDir dir;
  WriteZone(dir, 1350, {Star(20000000, 48693900)});
  struct Case {
    const char* name;
    std::wstring symbol;
    const char* row;
  } cases[] = {
      {"a comma under English settings", L",",
       "03h  42m  13,33s    +45g  15m  39,00s   15,0    14,0  \n"},
      {"the point", L".", "03h  42m  13.33s    +45g  15m  39.00s   15.0    14.0  \n"},
      {"the Arabic decimal separator, two bytes in UTF-8", L"\x066B",
       "03h  42m  13.33s    +45g  15m  39.00s   15.0    14.0  \n"},
      {"two characters", L",,", "03h  42m  13.33s    +45g  15m  39.00s   15.0    14.0  \n"},
  };
  for (const Case& c : cases) {
    const UsersDecimalSymbol chosen(c.symbol);
    ASSERT_TRUE(chosen.set()) << c.name << ": " << SystemMessage(GetLastError());
    const QueryRun run = Query(dir, {"--catalog", dir.str(), "--ra1", "3.7", "--ra2", "3.71",
                                     "--dec1", "45", "--dec2", "46"});
    EXPECT_EQ(run.status, 0) << c.name << ": " << run.err;
    EXPECT_EQ(run.out.substr(std::min<std::size_t>(52, run.out.size())), c.row) << c.name;
  }
}

}  // namespace
}  // namespace zarnak::testing
