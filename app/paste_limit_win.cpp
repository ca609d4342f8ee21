#include "app/paste_limit.h"

namespace zarnak {

// Some 224 MB of Unicode text (56 characters a row, two bytes each).
std::int64_t MostRowsPastedAsText() {
  return 2'000'000;
}

}  // namespace zarnak
