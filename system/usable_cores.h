// How many processors this process may run on: those of its affinity mask (so that a run under
// `taskset -c 0` counts one), at least 1.
#pragma once

namespace zarnak {

unsigned UsableCores();

}  // namespace zarnak
