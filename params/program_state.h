// The values the whole program shares: where the catalogue lies and the search parameters.
// One of these is made in main() and handed by reference to the windows that need it.
#pragma once

#include <string>

#include "catalog/query_window.h"
#include "system/system_paths.h"

namespace zarnak {

struct ProgramState {
  std::string catalogRoot = kDefaultCatalogRoot;
  QueryWindow queryWindow;  // all 0 until the filters dialog is first confirmed
};

}  // namespace zarnak
