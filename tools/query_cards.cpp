/*
 * Turns the resolved options of a query into the FITS header cards that describe it. The primary
 * header gets the program's card alone; the table's header gets that card again, then the kind of
 * search with its place, the band, the order, the limit and the HISTORY texts. Small builders fill
 * a card for one kind of value each, and QueryFitsHead is the one way in from outside. No value is
 * checked here, so the options must be resolved, and a target list's summary filled, before the
 * call.
 */
#include "tools/query_cards.h"

#include <cmath>
#include <string>
#include <vector>

namespace zarnak {

namespace {

FitsCard Text(const char* keyword, const std::string& text, const char* comment) {
  return {FitsCard::Kind::Text, keyword, text, 0, 0, comment};
}
FitsCard Real(const char* keyword, double value, const char* comment) {
  return {FitsCard::Kind::Real, keyword, {}, 0, value, comment};
}
FitsCard Integer(const char* keyword, long long value, const char* comment) {
  return {FitsCard::Kind::Integer, keyword, {}, value, 0, comment};
}
FitsCard History(const std::string& text) {
  return {FitsCard::Kind::History, {}, text, 0, 0, {}};
}

// Catalog leaves the switch by its break and shares the last return, so each key has its own case
// and the function still returns a name for a value outside the enumeration.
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

FitsCard Creator() {
  return Text("CREATOR", "zarnak-query " ZARNAK_VERSION, "program that wrote the file");
}

// The cards that describe the query of `options`.
std::vector<FitsCard> QueryCards(const QueryOptions& options) {
  const ListRequest& r = options.request;
  std::vector<FitsCard> cards;
  cards.push_back(Creator());
  switch (r.kind) {
    case ListRequest::Kind::Rectangle:
      cards.push_back(Text("QUERY", "rectangle", "stars in a rectangle of RA and Dec"));
      // The window holds right ascension in hours and the card is in degrees: 5.5 h is written as
      // 82.5.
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
      // The flag travels in the integer member as 1 or 0, with the kind Logical to say how it is
      // meant.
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
  // Each end is tested for itself: a cone given only --faint 15 has a MAGFAINT card and no
  // MAGBRITE.
  if (std::isfinite(r.window.brightLimit))
    cards.push_back(Real("MAGBRITE", r.window.brightLimit, "[mag] bright end of the band"));
  cards.push_back(Text("SORT", SortName(r.sort), "order of the rows, ascending"));
  // Without a limit there is no card, so a reader of the file need not know a number that means
  // "all".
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

}  // namespace

FitsHead QueryFitsHead(const QueryOptions& options) {
  FitsHead head;
  head.primary.push_back(Creator());
  head.table = QueryCards(options);
  head.targetWidth = options.targetSummary.widestName;
  return head;
}

}  // namespace zarnak
