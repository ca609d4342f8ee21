#include "system/process_signals.h"

namespace zarnak {

// Windows has neither signal: a write past a quota or to a closed pipe fails as a write.
void IgnoreFileSizeSignal() {}

void IgnoreBrokenPipeSignal() {}

}  // namespace zarnak
