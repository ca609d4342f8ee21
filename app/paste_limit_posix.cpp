/*
 * Puts no practical cap on the rows offered as text.
 */
#include <limits>

#include "app/paste_limit.h"

namespace zarnak {

std::int64_t MostRowsPastedAsText() {
  return std::numeric_limits<std::int64_t>::max();
}

}  // namespace zarnak
