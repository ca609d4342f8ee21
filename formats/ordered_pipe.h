// A work queue for tasks handed in one after another, of a count not known beforehand, and used
// in the order they came: each task runs on one of a few worker threads, started with the first
// task and joined when the queue is destroyed, and the caller takes the results out oldest
// first. A task's input and its result live in the caller's ring of `window` slots, task k in
// slot k % window, so at most `window` tasks are under way or waiting to be taken. With no
// worker, a task runs on the calling thread as it is handed in. A task must not throw.
//
// The table writer's stream encoder (formats/format_writer.h) hands in each piece of rows as it
// comes, and writes the pieces' encoding in order.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zarnak {

class OrderedPipe {
 public:
  // `run(slot)` does the task in slot `slot`.
  OrderedPipe(unsigned workers, std::size_t window, std::function<void(std::size_t)> run);
  OrderedPipe(const OrderedPipe&) = delete;
  OrderedPipe& operator=(const OrderedPipe&) = delete;
  // Waits for the tasks under way; those not started are not run.
  ~OrderedPipe();

  // Tasks handed in and not yet taken out.
  std::size_t size() const { return pushed_ - taken_; }
  bool full() const { return size() == window_; }
  // The slot of the next task to hand in (not while full()), and of the oldest not taken out.
  std::size_t NextSlot() const { return pushed_ % window_; }
  std::size_t OldestSlot() const { return taken_ % window_; }

  // The next task's input is in its slot: it may run.
  void Push();
  // Whether the oldest task not taken out has run; with `wait`, once it has. Not when empty.
  bool OldestDone(bool wait);
  // The oldest task's result is used: its slot is free.
  void Take() { ++taken_; }

 private:
  void Work();

  const unsigned workers_;
  const std::size_t window_;
  const std::function<void(std::size_t)> run_;
  std::size_t pushed_ = 0;  // by the caller only
  std::size_t taken_ = 0;   // by the caller only
  std::mutex mutex_;
  std::condition_variable startable_;  // workers wait here for a task
  std::condition_variable finished_;   // the caller waits here for the oldest
  std::size_t handed_ = 0;             // tasks handed in, under the lock
  std::size_t started_ = 0;            // tasks started, under the lock
  std::unique_ptr<bool[]> done_;       // by slot, under the lock
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace zarnak
