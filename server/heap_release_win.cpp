#include "server/heap_release.h"

namespace zarnak {

// Windows' heap gives each block of more than its virtual-memory threshold (some 512 KiB) an
// allocation of its own, freed back to the system with the block: nothing to set.
void ReleaseLargeBlocksPromptly() {}

}  // namespace zarnak
