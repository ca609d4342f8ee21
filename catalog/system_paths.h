// The two path conventions that differ by system: the separator between a folder and a file
// name, and where the catalogue disc is looked for until the user picks a drive or folder.
#pragma once

namespace zarnak {

extern const char kPathSeparator;              // "\" on Windows, "/" elsewhere
extern const char* const kDefaultCatalogRoot;  // "e:" on Windows, "/media/cdrom" elsewhere

}  // namespace zarnak
