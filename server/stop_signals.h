// The end of a service: SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and the console's closing on
// Windows) call `stop` once, on a thread of their own, instead of ending the process. SIGHUP,
// which a daemon takes to reopen its log files, is ignored: the service's log is its standard
// error, which has nothing to reopen, and a hangup of the terminal it started from leaves it
// serving, as a service under systemd or nohup is.
#pragma once

#include <functional>
#include <memory>

namespace zarnak {

class StopSignals {
 public:
  // Made first thing in main(), before any other thread starts, so that every thread leaves
  // the signals to this one.
  explicit StopSignals(std::function<void()> stop);
  ~StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;

 private:
  // What waits for the signals: on POSIX systems a thread of its own, blocked in sigwait; on
  // Windows nothing of ours, as the console calls its handler on a thread of the console's.
  struct Waiter;
  std::unique_ptr<Waiter> waiter_;
};

}  // namespace zarnak
