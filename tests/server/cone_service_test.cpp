/*
 * Runs ParseConeQuery on tables of already decoded name and value pairs, with no server or HTTP
 * involved. One test takes requests that must be refused and compares the reason word for word;
 * the other takes requests that must be accepted and compares the cone, the empty flag and the
 * verb. Both walk their table in a loop and give each case a new ConeQuery and error string, so
 * nothing carries over from one case to the next.
 */
#include "server/cone_service.h"

#include <gtest/gtest.h>

#include <string>

namespace zarnak {
namespace {

using namespace std::string_literals;

// Every request the cone search clients' test has the service refuse, as the service decodes
// its query string, and more, each with the reason the error VOTable and the log give.
TEST(ParseConeQuery, RefusesWithTheReason) {
  // A row holds the request twice, as sent and as decoded, and both are written by hand. Only
  // `parameters` reaches the parser, so a change to `query` alone changes what a failure prints,
  // not what is tested.
  struct Case {
    const char* query;  // as sent, for the failure's message
    // Keeps the order sent and any repeated name, which the cases of a parameter given more than
    // once depend on.
    QueryParameters parameters;
    std::string error;
  };
  // A value must first read as a number in full and only then is its range checked: "1e" is not a
  // decimal number, while "360.5" is one and fails for exceeding 360. The zero byte is written
  // "\0"s because a plain "\0" would become an empty string and merely repeat the empty value
  // case.
  const Case cases[] = {
      // The cone search clients' test's.
      {"DEC=10&SR=1", {{"DEC", "10"}, {"SR", "1"}}, "the parameter RA is missing"},
      {"RA=10&SR=1", {{"RA", "10"}, {"SR", "1"}}, "the parameter DEC is missing"},
      {"RA=10&DEC=10", {{"RA", "10"}, {"DEC", "10"}}, "the parameter SR is missing"},
      {"RA=abc&DEC=10&SR=1",
       {{"RA", "abc"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=10&DEC=1e&SR=1",
       {{"RA", "10"}, {"DEC", "1e"}, {"SR", "1"}},
       "DEC is not a decimal number"},
      {"RA=-1&DEC=10&SR=1",
       {{"RA", "-1"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is out of range (0 to 360)"},
      {"RA=360.5&DEC=10&SR=1",
       {{"RA", "360.5"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is out of range (0 to 360)"},
      {"RA=10&DEC=-90.01&SR=1",
       {{"RA", "10"}, {"DEC", "-90.01"}, {"SR", "1"}},
       "DEC is out of range (-90 to 90)"},
      {"RA=10&DEC=10&SR=-0.5",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "-0.5"}},
       "SR is out of range (0 to 180)"},
      {"RA=10&DEC=10&SR=180.1",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "180.1"}},
       "SR is out of range (0 to 180)"},
      {"RA=10&DEC=10&SR=nan",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "nan"}},
       "SR is not a decimal number"},
      {"RA=inf&DEC=10&SR=1",
       {{"RA", "inf"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=10&DEC=10&SR=", {{"RA", "10"}, {"DEC", "10"}, {"SR", ""}}, "SR is not a decimal number"},
      {"RA=10&RA=11&DEC=10&SR=1",
       {{"RA", "10"}, {"RA", "11"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is given more than once"},
      {"RA=10&DEC=10&SR=1&VERB=4",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"VERB", "4"}},
       "VERB is not 1, 2 or 3"},
      {"RA=10&DEC=10&SR=1&VERB=x",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"VERB", "x"}},
       "VERB is not 1, 2 or 3"},
      {"RA=0x10&DEC=10&SR=1",
       {{"RA", "0x10"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=%00&DEC=10&SR=1",
       {{"RA", "\0"s}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=1%3C%26&DEC=10&SR=1",
       {{"RA", "1<&"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      // Numbers half written, or past what a double holds.
      {"RA=%2B%2B1&DEC=10&SR=1",
       {{"RA", "++1"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=%2B&DEC=10&SR=1",
       {{"RA", "+"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=1%20&DEC=10&SR=1",
       {{"RA", "1 "}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=%201&DEC=10&SR=1",
       {{"RA", " 1"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=1,5&DEC=10&SR=1",
       {{"RA", "1,5"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is not a decimal number"},
      {"RA=10&DEC=1e400&SR=1",
       {{"RA", "10"}, {"DEC", "1e400"}, {"SR", "1"}},
       "DEC is not a decimal number"},
      {"RA=10&DEC=90.000001&SR=1",
       {{"RA", "10"}, {"DEC", "90.000001"}, {"SR", "1"}},
       "DEC is out of range (-90 to 90)"},
      // A name given twice in two cases, or with no value; VERB empty or given twice.
      {"RA=10&ra=10&DEC=10&SR=1",
       {{"RA", "10"}, {"ra", "10"}, {"DEC", "10"}, {"SR", "1"}},
       "RA is given more than once"},
      {"RA=10&DEC=10&SR=1&sr=2",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"sr", "2"}},
       "SR is given more than once"},
      {"RA&DEC=10&SR=1", {{"RA", ""}, {"DEC", "10"}, {"SR", "1"}}, "RA is not a decimal number"},
      {"RA=10&DEC=10&SR=1&VERB=",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"VERB", ""}},
       "VERB is not 1, 2 or 3"},
      {"RA=10&DEC=10&SR=1&VERB=1.0",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"VERB", "1.0"}},
       "VERB is not 1, 2 or 3"},
      {"RA=10&DEC=10&SR=1&VERB=1&verb=1",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "1"}, {"VERB", "1"}, {"verb", "1"}},
       "VERB is given more than once"},
      // The first of several faults is the one named, in the order RA, DEC, SR, VERB.
      {"SR=x&DEC=x&RA=x&VERB=9",
       {{"SR", "x"}, {"DEC", "x"}, {"RA", "x"}, {"VERB", "9"}},
       "RA is not a decimal number"},
      {"RA=1&SR=x&VERB=9",
       {{"RA", "1"}, {"SR", "x"}, {"VERB", "9"}},
       "the parameter DEC is missing"},
      {"", {}, "the parameter RA is missing"},
  };
  for (const Case& c : cases) {
    ConeQuery query;
    std::string error;
    EXPECT_FALSE(ParseConeQuery(c.parameters, query, error)) << c.query;
    // The error starts empty, so a refusal that gives no reason fails here too.
    EXPECT_EQ(error, c.error) << c.query;
  }
}

// Requests the service answers: the cone in the search's units (hours, degrees, arcminutes),
// whether it is empty, and the VERB.
TEST(ParseConeQuery, ReadsTheCone) {
  struct Case {
    const char* query;
    QueryParameters parameters;
    // Right ascension is the request's degrees divided by 15, and the radius is its degrees times
    // 60: RA=15 gives 1 hour and SR=0.5 gives 30 arcminutes. Declination stays in degrees.
    double raHours, decDegrees, radiusArcmin;
    // True for a radius of zero, written 0 or -0. Such a request is still accepted and its centre
    // is still filled in.
    bool empty;
    // 2 when the request has no VERB.
    int verb;
  };
  // The ends of the ranges are accepted: RA 0 and 360, DEC -90 and 90, SR 0 and 180. RA=360 stays
  // 24 hours and does not wrap to 0. Expected hours are written 10.0 / 15, since 10 / 15 in
  // integers would be 0. The last case also passes RAX and R, which its query text leaves out, to
  // show that a name merely resembling RA is not taken for it.
  const Case cases[] = {
      {"RA=15&DEC=-30&SR=0.5", {{"RA", "15"}, {"DEC", "-30"}, {"SR", "0.5"}}, 1, -30, 30, false, 2},
      {"RA=0&DEC=-90&SR=180",
       {{"RA", "0"}, {"DEC", "-90"}, {"SR", "180"}},
       0,
       -90,
       10800,
       false,
       2},
      {"RA=360&DEC=90&SR=1e-6",
       {{"RA", "360"}, {"DEC", "90"}, {"SR", "1e-6"}},
       24,
       90,
       6e-5,
       false,
       2},
      {"RA=10&DEC=10&SR=0", {{"RA", "10"}, {"DEC", "10"}, {"SR", "0"}}, 10.0 / 15, 10, 0, true, 2},
      {"RA=10&DEC=10&SR=-0",
       {{"RA", "10"}, {"DEC", "10"}, {"SR", "-0"}},
       10.0 / 15,
       10,
       0,
       true,
       2},
      {"ra=%2B83.8&dec=-5.4&sr=.1&verb=1",
       {{"ra", "+83.8"}, {"dec", "-5.4"}, {"sr", ".1"}, {"verb", "1"}},
       83.8 / 15,
       -5.4,
       6,
       false,
       1},
      {"Ra=1.5E1&dEc=%2B4.5e0&Sr=2&VERB=3",
       {{"Ra", "1.5E1"}, {"dEc", "+4.5e0"}, {"Sr", "2"}, {"VERB", "3"}},
       1,
       4.5,
       120,
       false,
       3},
      {"DEC=1&SR=1&RA=2&VERB=2",
       {{"DEC", "1"}, {"SR", "1"}, {"RA", "2"}, {"VERB", "2"}},
       2.0 / 15,
       1,
       60,
       false,
       2},
      // Other parameters are left alone, however many and whatever they hold.
      {"RA=30&DEC=0&SR=1&RESPONSEFORMAT=votable&CAT=x&CAT=y&X=%00",
       {{"RA", "30"},
        {"DEC", "0"},
        {"SR", "1"},
        {"RESPONSEFORMAT", "votable"},
        {"CAT", "x"},
        {"CAT", "y"},
        {"X", "\0"s},
        {"RAX", "1"},
        {"R", "A"}},
       2,
       0,
       60,
       false,
       2},
  };
  for (const Case& c : cases) {
    ConeQuery query;
    // 9 is a value no accepted request can yield, so a parser that left the field untouched when
    // VERB is absent would be caught.
    query.verb = 9;  // each request says its own, or the default
    std::string error;
    // Stops the whole test at the first refusal, because the values compared below mean nothing
    // unless the parse succeeded.
    ASSERT_TRUE(ParseConeQuery(c.parameters, query, error)) << c.query << ": " << error;
    // Allows a few units in the last place, as the parser's conversion may round differently from
    // the constant in the table. A radius of -0 also compares equal to 0 this way.
    EXPECT_DOUBLE_EQ(query.cone.raHours, c.raHours) << c.query;
    EXPECT_DOUBLE_EQ(query.cone.decDegrees, c.decDegrees) << c.query;
    EXPECT_DOUBLE_EQ(query.cone.radiusArcmin, c.radiusArcmin) << c.query;
    EXPECT_EQ(query.empty, c.empty) << c.query;
    EXPECT_EQ(query.verb, c.verb) << c.query;
  }
}

}  // namespace
}  // namespace zarnak
