// The FITS header cards of zarnak-query's tables (formats/fits_table.h writes them): what wrote
// the file, and the query the table lists.
#pragma once

#include "formats/table_options.h"
#include "tools/query_options.h"

namespace zarnak {

// The primary header says the program and its version; the table's header the kind of search
// and its place, the magnitude band, the order, the limit, the catalogue folder (and the target
// list); and the target column is as wide as the list's widest name.
FitsHead QueryFitsHead(const QueryOptions& options);

}  // namespace zarnak
