/*
 * Fixes both glibc malloc thresholds, which also stops their automatic adjustment.
 */
#include <malloc.h>

#include "server/heap_release.h"

namespace zarnak {

void ReleaseLargeBlocksPromptly() {
  mallopt(M_MMAP_THRESHOLD, 16 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 8 * 1024 * 1024);
}

}  // namespace zarnak
