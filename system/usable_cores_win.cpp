/*
 * Counts the bits of the process's affinity mask, or the active processors of all groups when the
 * mask cannot be had or is zero.
 */
#include <windows.h>

#include "system/usable_cores.h"

namespace zarnak {

unsigned UsableCores() {
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned count = 0;
    // Each step clears the lowest set bit: 1011 becomes 1010, 1000 and 0, a count of 3.
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
  const DWORD active = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
  return active > 0 ? static_cast<unsigned>(active) : 1u;
}

}  // namespace zarnak
