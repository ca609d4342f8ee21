/*
 * Blocks SIGINT and SIGTERM and takes them with sigwait on one thread, so that the callback runs
 * as ordinary code, not inside a signal handler.
 */
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "server/stop_signals.h"

namespace zarnak {

struct StopSignals::State {
  sigset_t signals;
  std::atomic<bool> leaving{false};
  std::thread waiter;
};

StopSignals::StopSignals(std::function<void()> stop) : state_(std::make_unique<State>()) {
  State& s = *state_;
  sigemptyset(&s.signals);
  sigaddset(&s.signals, SIGINT);
  sigaddset(&s.signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &s.signals, nullptr);
  s.waiter = std::thread([&s, stop = std::move(stop)] {
    for (bool stopped = false;;) {
      int signal = 0;
      if (sigwait(&s.signals, &signal) != 0 || s.leaving) return;
      // Later signals are taken and dropped: a second Ctrl+C neither calls stop again nor ends the
      // process.
      if (!stopped) stop();
      stopped = true;
    }
  });
}

StopSignals::~StopSignals() {
  // Set before the signal is sent, so that the woken thread returns instead of calling stop.
  state_->leaving = true;
  pthread_kill(state_->waiter.native_handle(), SIGTERM);
  state_->waiter.join();
}

}  // namespace zarnak
