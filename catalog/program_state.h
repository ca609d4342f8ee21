// The values the whole program shares: where the catalogue lies and the search parameters.
// One of these is made in main() and handed by reference to the windows that need it.
#pragma once

#include <string>

#include "catalog/search.h"

namespace zarnak {

// Where the catalogue disc is looked for until the user picks a drive or folder.
#ifdef _WIN32
inline constexpr const char* kDefaultCatalogRoot = "e:";
#else
inline constexpr const char* kDefaultCatalogRoot = "/media/cdrom";
#endif

struct ProgramState {
  std::string CatalogRoot = kDefaultCatalogRoot;
  QueryWindow queryWindow;  // all 0 until the filters dialog is first confirmed
};

}  // namespace zarnak
