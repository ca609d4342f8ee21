/*
 * Defines the path constants for Windows; the extern declarations in the header give them the
 * external linkage that const alone would not.
 */
#include "system/system_paths.h"

namespace zarnak {

const char kPathSeparator = '\\';
const char* const kDefaultCatalogRoot = "e:";

}  // namespace zarnak
