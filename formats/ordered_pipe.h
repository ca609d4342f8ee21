// A work queue for tasks handed in one after another, of a count not known beforehand, and used
// in the order they came. The tasks are run by a few threads of its own (started with the first
// task, joined when it is destroyed), by the threads that help (any thread may call Help: the
// table writer's are those that make the rows) and by the caller while it waits for the oldest;
// the caller takes the results out oldest first. A task's input and its result live in the
// caller's ring of `window` slots, task k in slot k % window, so at most `window` tasks are
// under way or waiting to be taken. A task must not throw.
//
// The table writer's stream encoder (formats/format_writer.h) hands in each piece of rows as it
// comes, and writes the pieces' encoding in order, while the threads that make the rows of the
// pieces to come encode those handed in.
#pragma once

#include <atomic>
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
  // `run(slot)` does the task in slot `slot`; `workers` threads of its own.
  OrderedPipe(unsigned workers, std::size_t window, std::function<void(std::size_t)> run);
  OrderedPipe(const OrderedPipe&) = delete;
  OrderedPipe& operator=(const OrderedPipe&) = delete;
  // Waits for the tasks under way; those not started are not run. No thread may help any more.
  ~OrderedPipe();

  // Tasks handed in and not yet taken out.
  std::size_t size() const { return pushed_ - taken_; }
  bool full() const { return size() == window_; }
  // The slot of the next task to hand in (not while full()), and of the oldest not taken out.
  std::size_t NextSlot() const { return pushed_ % window_; }
  std::size_t OldestSlot() const { return taken_ % window_; }

  // The next task's input is in its slot: it may run.
  void Push();
  // Whether the oldest task not taken out has run; with `wait`, once it has, the caller running
  // the tasks not started meanwhile. Not when empty.
  bool OldestDone(bool wait);
  // The oldest task's result is used: its slot is free.
  void Take() { ++taken_; }

  // Runs a task not started yet on the calling thread, if there is one.
  bool Help();
  // Tasks not started yet (a hint: other threads may start them meanwhile).
  std::size_t waiting() const { return waiting_.load(std::memory_order_relaxed); }

 private:
  void Work();
  // Under the lock, which it lets go while the task runs.
  bool RunNext(std::unique_lock<std::mutex>& lock);

  const unsigned workers_;
  const std::size_t window_;
  const std::function<void(std::size_t)> run_;
  std::size_t pushed_ = 0;  // by the caller only
  std::size_t taken_ = 0;   // by the caller only
  std::mutex mutex_;
  std::condition_variable startable_;    // the workers wait here for a task
  std::condition_variable finished_;     // the caller and the destructor wait here
  std::size_t handed_ = 0;               // tasks handed in, under the lock
  std::size_t started_ = 0;              // tasks started, under the lock
  std::size_t running_ = 0;              // tasks under way, under the lock
  std::unique_ptr<bool[]> done_;         // by slot, under the lock
  bool stopping_ = false;                // under the lock
  std::atomic<std::size_t> waiting_{0};  // handed_ - started_, read without the lock
  std::vector<std::thread> threads_;
};

}  // namespace zarnak
