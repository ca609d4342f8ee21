/*
 * Counts the processors in the calling thread's affinity mask, and falls back to the number
 * online, then to 1.
 */
#include <sched.h>
#include <unistd.h>

#include "system/usable_cores.h"

namespace zarnak {

unsigned UsableCores() {
#ifdef CPU_COUNT
  cpu_set_t set;
  CPU_ZERO(&set);
  // This fails when the system's mask is larger than cpu_set_t, and the count then comes from
  // sysconf.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<unsigned>(count);
  }
#endif
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1u;
}

}  // namespace zarnak
