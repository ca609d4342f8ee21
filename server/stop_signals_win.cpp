/*
 * Keeps the callback in one slot shared by the whole process, which the constructor fills, the
 * first console event empties and the destructor clears, each under the mutex.
 */
#include <windows.h>

#include <mutex>

#include "server/stop_signals.h"

namespace zarnak {

namespace {

std::mutex stopMutex;
std::function<void()> stopCall;  // the one service's, called once

BOOL WINAPI OnConsoleEvent(DWORD) {
  std::function<void()> stop;
  {
    const std::lock_guard lock(stopMutex);
    // Leaves the slot empty, so a second event finds nothing to call; stop itself runs after the
    // lock is released.
    stop.swap(stopCall);
  }
  if (stop) stop();
  return TRUE;
}

}  // namespace

struct StopSignals::Waiter {};

StopSignals::StopSignals(std::function<void()> stop) : waiter_(std::make_unique<Waiter>()) {
  {
    const std::lock_guard lock(stopMutex);
    stopCall = std::move(stop);
  }
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  const std::lock_guard lock(stopMutex);
  stopCall = nullptr;
}

}  // namespace zarnak
