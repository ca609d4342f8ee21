// The field rules: reading a field's text, each field's range and put-back text, and the search
// window that "Ok!" computes from the fields and accepts or rejects.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/query_window.h"
#include "params/field_controls.h"

namespace zarnak {
namespace {

// Expected result for a number too large for a double, and later an input that the acceptance
// check has to refuse.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Value and length are checked separately because a value of 0 is ambiguous: "0" and "abc" both
// read as 0, but their numeric parts are 1 and 0 characters long.
TEST(ReadField, ReadsTheLeadingNumberAndNothingElse) {
  struct Case {
    std::string text;
    double value;
    // Counted from the start of the text, so leading blanks and a trailing point are included: "
    // 7.5" gives 2 + 3 = 5 and "5." gives 2. Without a digit the length is 0, even if a blank or a
    // minus sign was passed on the way.
    std::size_t length;  // of the numeric part
  };
  const std::vector<Case> cases = {
      {"0", 0, 1},
      {"0.00", 0, 4},
      {"25.0", 25, 4},
      {"-2.0", -2, 4},
      {"59.99", 59.99, 5},
      {"12abc", 12, 2},
      {"abc", 0, 0},
      {"", 0, 0},
      {"-", 0, 0},
      {".", 0, 0},
      {"-.", 0, 0},
      {"  7.5", 7.5, 5},  // blanks before the number are accepted
      {"\t3", 3, 2},
      {"- 3", 0, 0},  // no blank between the sign and the digits
      {"3 4", 3, 1},
      {"5.", 5, 2},
      {".5", 0.5, 2},
      {"-.25", -0.25, 4},
      {"1.2.3", 1.2, 3},  // one decimal point only
      {"--3", 0, 0},
      {"+5", 0, 0},   // only a minus sign
      {"1e5", 1, 1},  // no exponent
      {"0x10", 0, 1},
      {"0012", 12, 4},
      {"-0", 0, 2},
      {"3,5", 3, 1},  // the decimal point is always "."
      {"\xc2\xa0"
       "5",
       0, 0},  // a no-break space is not a blank
  };
  for (const Case& c : cases) {
    // The comparison is exact, so "59.99" must give the same double as the literal. Zeros of
    // either sign compare equal, so "-0" passes whichever sign the result carries.
    EXPECT_EQ(ReadField(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(NumericPartLength(c.text), c.length) << '"' << c.text << '"';
  }
}

// Too many digits must give an infinity, and too small a fraction must give 0, rather than an
// error. The largest double is about 1.8e308, so 1 followed by 300 zeros is still finite while 2
// followed by 308 zeros is not.
TEST(ReadField, AnyLengthOfDigitsIsSafe) {
  struct Case {
    std::string name;
    std::string text;
    double value;
  };
  const std::string thousands(5000, '9');
  // The effect depends on where the zeros stand: after "1" they overflow, before "7" they change
  // nothing, and between "0." and "1" they make 10 to the power -5001, far below the smallest
  // double.
  const std::string zeros(5000, '0');
  const std::vector<Case> cases = {
      {"5000 nines", thousands, kInf},
      {"minus 5000 nines", "-" + thousands, -kInf},
      {"one and 5000 zeros", "1" + zeros, kInf},
      {"5000 nines then letters", thousands + "abc", kInf},
      {"5000 nines after the point", "0." + thousands, 1},  // rounds to 1
      {"a tiny fraction", "0." + zeros + "1", 0},
      {"minus a tiny fraction", "-." + zeros + "1", 0},
      {"5000 leading zeros", zeros + "7", 7},
      {"5000 zeros after the point", "3." + zeros, 3},
      {"a 300-digit number", "1" + std::string(300, '0'), 1e300},
      {"just beyond the largest double", "2" + std::string(308, '0'), kInf},
  };
  // A failure prints the case's name because the text itself can be 5000 characters long.
  for (const Case& c : cases) EXPECT_EQ(ReadField(c.text), c.value) << c.name;
}

TEST(FieldRules, TheFourteenFieldsAsTheDialogHasThem) {
  struct Row {
    const char* control;
    const char* defaultText;
    double lowest, highest;
    // Not necessarily the default: Text10 starts at "2" and Text13 at "10", yet both are put back
    // to "0".
    const char* putBackText;
  };
  // Rows stand in control order, so the row at index i describes the control numbered i + 1. An
  // extra row would not compile, but a missing one would leave null pointers for the checks below.
  const Row rows[kFieldCount] = {
      {"Text1", "0", 0, 24, "0"},           {"Text2", "0", 0, 59, "0"},
      {"Text3", "0.00", 0, 59.99, "0.00"},  {"Text4", "0", 0, 90, "0"},
      {"Text5", "0", 0, 59, "0"},           {"Text6", "0.00", 0, 59.99, "0.00"},
      {"Text7", "0", 0, 24, "0"},           {"Text8", "25.0", -2, 25, "25.0"},
      {"Text9", "-2.0", -2, 25, "-2.0"},    {"Text10", "2", 0, 59, "0"},
      {"Text11", "0.00", 0, 59.99, "0.00"}, {"Text12", "0", 0, 90, "0"},
      {"Text13", "10", 0, 59, "0"},         {"Text14", "0.00", 0, 59.99, "0.00"},
  };
  for (std::size_t i = 0; i < kFieldCount; ++i) {
    const FieldRule& rule = kFieldRules[i];
    SCOPED_TRACE(rows[i].control);
    // The string view makes this compare characters; two plain char pointers would be compared by
    // address.
    EXPECT_EQ(std::string_view(ControlOf(rule.field)), rows[i].control);
    EXPECT_EQ(rule.defaultText, rows[i].defaultText);
    EXPECT_EQ(rule.lowest, rows[i].lowest);
    EXPECT_EQ(rule.highest, rows[i].highest);
    EXPECT_EQ(rule.putBackText, rows[i].putBackText);
    // Neither the first text nor the put-back text is ever put back itself.
    EXPECT_FALSE(IsOutOfRange(rule, rule.defaultText));
    EXPECT_FALSE(IsOutOfRange(rule, rule.putBackText));
    // The default texts must be in the same order as the rules, because the Fields helper below
    // finds a text by control number minus one.
    EXPECT_EQ(DefaultFieldTexts()[i], rows[i].defaultText);
  }
}

// The range applies to the number read from the text, with both ends included. "12abc" counts as
// 12 and stays in Text1, and "-" counts as 0, which lies within Text9's range of -2 to 25.
TEST(FieldRules, RangeEndsStayAndJustBeyondIsPutBack) {
  struct Case {
    int control;
    std::string text;
    bool putBack;
  };
  // Reads as an infinity, so it lies beyond either end of a range once the sign is chosen.
  const std::string huge(4000, '7');
  const std::vector<Case> cases = {
      {1, "24", false},    {1, "24.001", true},  {1, "0", false},       {1, "-0.01", true},
      {1, "30", true},     {1, "-", false},      {1, "12abc", false},   {1, "abc", false},
      {1, "", false},      {1, huge, true},      {1, "-" + huge, true}, {7, "24", false},
      {7, "25", true},     {2, "59", false},     {2, "59.5", true},     {5, "59", false},
      {5, "60", true},     {10, "59", false},    {10, "60", true},      {13, "59", false},
      {13, "60", true},    {3, "59.99", false},  {3, "59.991", true},   {6, "59.99", false},
      {6, "59.991", true}, {11, "59.99", false}, {11, "59.991", true},  {14, "59.99", false},
      {14, "60", true},    {4, "90", false},     {4, "90.01", true},    {4, "-5", true},
      {12, "90", false},   {12, "91", true},     {8, "25", false},      {8, "25.01", true},
      {8, "30", true},     {8, "-2", false},     {8, "-2.01", true},    {9, "-2", false},
      {9, "-3", true},     {9, "-", false},      {9, "25", false},      {9, "26", true},
      {9, huge, true},
  };
  for (const Case& c : cases) {
    // Control numbers start at 1 and the rules at index 0. The text is cut to 20 characters to
    // keep the 4000-digit cases readable in a failure message.
    EXPECT_EQ(IsOutOfRange(kFieldRules[c.control - 1], c.text), c.putBack)
        << "Text" << c.control << " \"" << c.text.substr(0, 20) << '"';
  }
}

// Fields given by control number; the rest keep their first texts.
FieldTexts Fields(std::initializer_list<std::pair<int, std::string>> changes) {
  // Starting from the defaults means corner 2 keeps its 2 minutes and 10 arcminutes unless a case
  // changes them. Cases that need a corner at zero therefore set controls 10 and 13 to "0".
  FieldTexts texts = DefaultFieldTexts();
  // The control number must be from 1 to 14, since it is used as an index without a check. If a
  // number is given twice, the later text wins.
  for (const auto& [control, text] : changes) texts[control - 1] = text;
  return texts;
}

// Right ascensions are in hours and declinations in degrees, summed as whole + minutes / 60 +
// seconds / 3600. The expected values are written in that same order because floating-point sums
// can differ in the last bit when regrouped.
TEST(ComputeQueryWindow, AddsTheFieldsUpInTheirOrder) {
  struct Case {
    std::string name;
    FieldTexts texts;
    // The sign is applied after the parts are added: 12 degrees 30' 36" south is -12.51, not -12 +
    // 0.51 = -11.49. This also lets 0 degrees 30' be south, where the degrees have no sign to
    // carry.
    bool south1, south2;
    // Order of the values: lower and upper right ascension, lower and upper declination, faint
    // limit, bright limit.
    QueryWindow expected;
  };
  const std::vector<Case> cases = {
      {"defaults", DefaultFieldTexts(), false, false, {0, 2.0 / 60, 0, 10.0 / 60, 25, -2}},
      {"every part of a corner",
       Fields({{1, "5"},
               {2, "7"},
               {3, "13.37"},
               {4, "41"},
               {5, "16"},
               {6, "9.5"},
               {7, "6"},
               {10, "1"},
               {11, "0.25"},
               {12, "42"},
               {13, "3"},
               {14, "59.99"}}),
       false,
       false,
       {5.0 + 7.0 / 60 + 13.37 / 3600, 6.0 + 1.0 / 60 + 0.25 / 3600, 41.0 + 16.0 / 60 + 9.5 / 3600,
        42.0 + 3.0 / 60 + 59.99 / 3600, 25, -2}},
      {"south boxes negate the whole declination",
       Fields({{4, "12"}, {5, "30"}, {6, "36"}, {12, "3"}, {13, "0"}}),
       true,
       true,
       {0, 2.0 / 60, -(12.0 + 30.0 / 60 + 36.0 / 3600), -3.0, 25, -2}},
      {"degrees enter as an absolute value",
       Fields({{4, "-5"}, {12, "-6"}}),
       false,
       true,
       {0, 2.0 / 60, 5, -(6 + 10.0 / 60), 25, -2}},
      {"south with 0 degrees 30 minutes",
       Fields({{5, "30"}}),
       true,
       false,
       {0, 2.0 / 60, -0.5, 10.0 / 60, 25, -2}},
      {"texts read by the reading rule",
       Fields({{1, "12abc"}, {2, "x"}, {3, ""}, {8, " 18.5 mag"}, {9, "-"}}),
       false,
       false,
       {12, 2.0 / 60, 0, 10.0 / 60, 18.5, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The texts are used as given, without applying the field ranges: "-5" in Text4 is out of
    // range for the field, yet it enters here as 5.
    const QueryWindow q = ComputeQueryWindow(c.texts, c.south1, c.south2);
    EXPECT_EQ(q.raLower, c.expected.raLower);
    EXPECT_EQ(q.raUpper, c.expected.raUpper);
    EXPECT_EQ(q.decLower, c.expected.decLower);
    EXPECT_EQ(q.decUpper, c.expected.decUpper);
    EXPECT_EQ(q.faintLimit, c.expected.faintLimit);
    EXPECT_EQ(q.brightLimit, c.expected.brightLimit);
  }
}

// Fields that are each within range can still add up to a window that must be refused: 90 degrees
// and 0.01" both pass alone, but together they lie beyond the pole.
TEST(ComputeQueryWindow, AcceptedOrRejectedAsOkDecides) {
  struct Case {
    std::string name;
    FieldTexts texts;
    bool south1, south2;
    bool accepted;
  };
  // Rejected cases try to break one condition at a time. With both corners at 24 h 1 m their order
  // still holds, so the refusal comes from the 24-hour limit. Equal corners or equal magnitudes
  // are accepted.
  const std::vector<Case> cases = {
      {"defaults", DefaultFieldTexts(), false, false, true},
      {"both corners all zeros", Fields({{10, "0"}, {13, "0"}}), false, false, true},
      {"corner 1 at 24 h, corner 2 at 24 h", Fields({{1, "24"}, {7, "24"}, {10, "0"}}), false,
       false, true},
      {"corner 1 at 24 h, corner 2 before it", Fields({{1, "24"}}), false, false, false},
      {"corner 1 at 24 h 1 m", Fields({{1, "24"}, {2, "1"}, {7, "24"}, {10, "1"}}), false, false,
       false},
      {"corner 2 at 90 deg 0' 0.01\"", Fields({{12, "90"}, {13, "0"}, {14, "0.01"}}), false, false,
       false},
      {"corner 2 at 90 deg exactly", Fields({{12, "90"}, {13, "0"}}), false, false, true},
      {"corner 1 at -90 deg exactly", Fields({{4, "90"}}), true, false, true},
      {"corner 1 south of -90 deg", Fields({{4, "90"}, {6, "0.01"}}), true, false, false},
      {"corner 1 north of corner 2", Fields({{5, "11"}}), false, false, false},
      {"corner 2 south, corner 1 north", Fields({{13, "10"}}), false, true, false},
      {"both south, corner 1 further south", Fields({{5, "20"}}), true, true, true},
      {"corner 1 east of corner 2", Fields({{2, "3"}}), false, false, false},
      {"maximum 10 below minimum 12", Fields({{8, "10"}, {9, "12"}}), false, false, false},
      {"maximum and minimum both 12", Fields({{8, "12"}, {9, "12"}}), false, false, true},
      {"south with zeros gives 0", Fields({{10, "0"}, {13, "0"}}), true, false, true},
  };
  for (const Case& c : cases) {
    const QueryWindow q = ComputeQueryWindow(c.texts, c.south1, c.south2);
    EXPECT_EQ(IsAcceptable(q), c.accepted) << c.name;
  }
  // A negated zero is a zero.
  const QueryWindow zero = ComputeQueryWindow(Fields({{10, "0"}, {13, "0"}}), true, false);
  EXPECT_EQ(zero.decLower, 0);
  // The sum is neither wrapped nor capped: 24 h stays 24 instead of becoming 0, and 24 h 1 m stays
  // above 24, which leaves the refusal to IsAcceptable.
  EXPECT_EQ(ComputeQueryWindow(Fields({{1, "24"}}), false, false).raLower, 24);
  EXPECT_EQ(ComputeQueryWindow(Fields({{1, "24"}, {2, "1"}}), false, false).raLower, 24 + 1.0 / 60);
}

TEST(IsAcceptable, EveryConditionOnItsOwn) {
  // Every value lies strictly inside its limits and each pair is in order, so a refusal can be
  // traced to the change a case makes.
  const QueryWindow ok{1, 2, -3, 4, 15, 5};
  struct Case {
    std::string name;
    QueryWindow query;
    bool accepted;
  };
  // Comparisons such as < and > are false for a NaN, so a check that only looks for values beyond
  // a limit would let it through. This case guards against that.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Changes a copy, so the base window stays intact for the next case. Some changes set both ends
  // of a pair: raising raLower alone to 24.5 would also put it after raUpper, and the order check
  // could hide a missing range check.
  auto with = [&ok](auto change) {
    QueryWindow q = ok;
    change(q);
    return q;
  };
  const std::vector<Case> cases = {
      {"inside", ok, true},
      {"raUpper above 24", with([](QueryWindow& q) { q.raUpper = 24.0001; }), false},
      {"raLower below 0", with([](QueryWindow& q) { q.raLower = -0.0001; }), false},
      {"raLower above 24", with([](QueryWindow& q) { q.raLower = q.raUpper = 24.5; }), false},
      {"raUpper below 0", with([](QueryWindow& q) { q.raLower = q.raUpper = -1; }), false},
      {"decUpper above 90", with([](QueryWindow& q) { q.decUpper = 90.0001; }), false},
      {"decLower below -90", with([](QueryWindow& q) { q.decLower = -90.0001; }), false},
      {"decLower above 90", with([](QueryWindow& q) { q.decLower = q.decUpper = 91; }), false},
      {"decUpper below -90", with([](QueryWindow& q) { q.decLower = q.decUpper = -91; }), false},
      {"raUpper before raLower", with([](QueryWindow& q) { q.raUpper = 0.5; }), false},
      {"decUpper south of decLower", with([](QueryWindow& q) { q.decUpper = -4; }), false},
      {"faint limit brighter", with([](QueryWindow& q) { q.faintLimit = 4.9; }), false},
      {"equal corners and limits", QueryWindow{3, 3, 7, 7, 9, 9}, true},
      {"the whole sky", QueryWindow{0, 24, -90, 90, 25, -2}, true},
      {"a value that is not a number", with([nan](QueryWindow& q) { q.raLower = nan; }), false},
      {"an infinite right ascension", with([](QueryWindow& q) { q.raUpper = kInf; }), false},
  };
  // Calls the check directly on windows, which allows values such as a NaN that the field texts
  // above do not produce.
  for (const Case& c : cases) EXPECT_EQ(IsAcceptable(c.query), c.accepted) << c.name;
}

}  // namespace
}  // namespace zarnak
