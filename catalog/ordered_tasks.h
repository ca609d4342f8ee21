// A work queue for work that is cut into numbered tasks and used in their order: tasks 0 to
// count - 1 are taken in turn from one counter by a few worker threads, and the thread that
// uses the results waits for them one after the other (running tasks itself while it waits, so
// with no worker at all it runs every task in order, as a plain loop would). A window keeps the
// workers at most so many tasks ahead of the one used last.
//
// The workers start with the queue and are joined when it is destroyed, on every path; no task
// is started after Stop() or destruction begins. A task must not throw.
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

class OrderedTasks {
 public:
  // `run(task)` does one task. `workers` threads besides the waiting one; `window` tasks at most
  // past the one last passed to Release (every task when 0).
  OrderedTasks(std::size_t count, unsigned workers, std::function<void(std::size_t)> run,
               std::size_t window = 0);
  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;
  ~OrderedTasks();

  // Returns once `task` has run, or at once when it was never started because of Stop().
  // Returns whether it ran.
  bool Wait(std::size_t task);
  // The results of every task up to `task` are used: the window moves on past it.
  void Release(std::size_t task);
  // Starts no more tasks; those running finish.
  void Stop();

 private:
  bool RunNext(bool mayBlock);
  void Work();

  const std::size_t count_;
  const std::size_t window_;
  const std::function<void(std::size_t)> run_;
  std::mutex mutex_;
  std::condition_variable startable_;  // workers wait here for a task to start
  std::condition_variable finished_;   // and Wait for a task to end
  std::size_t next_ = 0;               // the next task to start
  std::size_t limit_;                  // tasks before it may start
  bool stopped_ = false;
  std::unique_ptr<bool[]> done_;
  std::vector<std::thread> threads_;
};

// How many worker threads to use beside the calling one: one per usable core but the caller's.
unsigned WorkerThreads();

}  // namespace zarnak
