// How a search of the catalogue ended: one of a closed set of kinds, with the file and, in words
// for the user, what went wrong. The rows listed before an error stay listed. Every search (the
// rectangle, the cones) ends in one of these.
#pragma once

#include <string>

namespace zarnak {

enum class SearchStatus {
  Done,             // every zone in the range was read
  CannotOpen,       // a zone file or its index could not be opened (no disc, a wrong folder)
  CannotRead,       // reading a zone file or its index failed, at the byte the message gives
  DamagedIndex,     // an index line is missing, is not whole, or disagrees with the star file
  DamagedStarFile,  // a star file cut or changed: its length not whole records, shorter than its
                    // index promises or than it was when opened, or a record outside its zone
  OutOfMemory,      // the list cannot grow any further
};

struct SearchOutcome {
  SearchStatus status = SearchStatus::Done;
  std::string file;     // the zone file or index concerned; empty for Done and OutOfMemory
  std::string message;  // what went wrong, naming the file and the fault; empty for Done
  bool ok() const { return status == SearchStatus::Done; }
};

// The outcome of a search that could not get the memory to list more stars.
inline SearchOutcome OutOfMemoryOutcome() {
  return {SearchStatus::OutOfMemory,
          {},
          "There is not enough memory to list more stars. The stars listed so far stay in the "
          "list."};
}

}  // namespace zarnak
