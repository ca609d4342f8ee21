// The end of a service: SIGINT and SIGTERM (Ctrl+C, Ctrl+Break and the console's closing on
// Windows) call `stop` once, on a thread of their own, instead of ending the process.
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
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zarnak
