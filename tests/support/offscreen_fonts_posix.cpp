#include "tests/support/offscreen_fonts.h"

namespace zarnak::testing {

// fontconfig gives the offscreen platform every font of the system already.
void UseTheSystemsFonts() {}

}  // namespace zarnak::testing
