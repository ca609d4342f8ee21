#include "tests/app/start_place.h"

namespace zarnak::testing {

const bool kStartFolderWithZonesIsThePlace = false;

}  // namespace zarnak::testing
