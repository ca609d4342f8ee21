// The most rows of the list that Copy offers as text. Another program asks for a copy's text
// whole when it pastes it: X11 hands it over in pieces as it is read, but Windows' clipboard
// takes it whole into memory of its own (a whole-sky copy would be gigabytes of UTF-16), so
// there a larger copy is refused with a message and the list is to be saved instead.
#pragma once

#include <cstdint>

namespace zarnak {

std::int64_t MostRowsPastedAsText();

}  // namespace zarnak
