// The Simple Cone Search 1.03 side of zarnak-server, apart from HTTP: a request's parameters
// read as the standard says (RA, DEC, SR in decimal degrees, VERB), the error document the
// standard asks for, the service's own page and its VOSI availability.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "catalog/cone_search.h"

namespace zarnak {

// A request's parameters as the client sent them, decoded, in the order of the query string.
using QueryParameters = std::vector<std::pair<std::string, std::string>>;

struct ConeQuery {
  SkyCone cone;        // the centre in hours and degrees, the radius in arcminutes
  bool empty = false;  // SR=0: no star, only the table's columns
  int verb = 2;        // 1: id, ra, dec and dist; 2 and 3: every column of the command line
};

// Reads RA, DEC, SR and VERB (their names in any case; other parameters are left alone). False
// with the reason in `error` when one is missing, given twice, not a number or out of range:
// RA 0 to 360, DEC -90 to 90, SR 0 to 180, VERB 1, 2 or 3.
bool ParseConeQuery(const QueryParameters& parameters, ConeQuery& query, std::string& error);

// The VOTable (1.1, as the cone search's answers) of a refused request: INFO name="Error" with the
// reason, and QUERY_STATUS ERROR.
std::string ErrorVoTable(const std::string& reason);

// What the catalogue folder holds, for the service's page.
struct CatalogSummary {
  int zones = 0;                 // zone files found (zoneNNNN.cat with its .acc)
  unsigned long long stars = 0;  // records in them
};
CatalogSummary SummarizeCatalog(const std::string& catalogRoot);

// The page at "/": what the service is, the folder it serves, and how to add it to TOPCAT,
// Aladin, pyvo and STILTS. `base` is the service's address, e.g. http://127.0.0.1:8080.
std::string ServicePage(const std::string& catalogRoot, const CatalogSummary& summary,
                        const std::string& base);

// The VOSI availability document: the service is up.
std::string AvailabilityDocument();

}  // namespace zarnak
