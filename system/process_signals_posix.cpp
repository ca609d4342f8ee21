/*
 * Sets SIGXFSZ and SIGPIPE to SIG_IGN for the whole process, a setting that also survives exec.
 */
#include <csignal>

#include "system/process_signals.h"

namespace zarnak {

void IgnoreFileSizeSignal() {
  std::signal(SIGXFSZ, SIG_IGN);
}

void IgnoreBrokenPipeSignal() {
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace zarnak
