/*
 * Blocks the stopping signals in the calling thread, a mask that threads started later inherit,
 * and collects them with sigwait on one thread, which the destructor wakes and joins.
 */
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "server/stop_signals.h"

namespace zarnak {

struct StopSignals::Waiter {
  sigset_t signals;
  std::atomic<bool> leaving{false};
  std::thread thread;
};

StopSignals::StopSignals(std::function<void()> stop) : waiter_(std::make_unique<Waiter>()) {
  Waiter& s = *waiter_;
  ::signal(SIGHUP, SIG_IGN);
  sigemptyset(&s.signals);
  sigaddset(&s.signals, SIGINT);
  sigaddset(&s.signals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &s.signals, nullptr);
  s.thread = std::thread([&s, stop = std::move(stop)] {
    for (bool stopped = false;;) {
      int signal = 0;
      if (sigwait(&s.signals, &signal) != 0 || s.leaving) return;
      if (!stopped) stop();
      stopped = true;
    }
  });
}

StopSignals::~StopSignals() {
  // Set before the wake-up: the thread, seeing it, returns without calling stop; otherwise it
  // would wait again and join would hang.
  waiter_->leaving = true;
  pthread_kill(waiter_->thread.native_handle(), SIGTERM);
  waiter_->thread.join();
}

}  // namespace zarnak
