// A work queue for work that is cut into numbered tasks and used in their order: tasks 0 to
// count - 1 are taken in turn from one counter by a few worker threads, and the thread that
// uses the results waits for them one after the other (running tasks itself while it waits, so
// with no worker at all it runs every task in order, as a plain loop would). A window keeps the
// workers at most so many tasks ahead of the one used last. A task may tell, once it has run,
// that the tasks after it up to some point are not to be run (their results would not be
// used): those not started yet are passed over and take no room in the window.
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
  // past the one last passed to Release (every task when 0), tasks passed over not counted.
  // `skipAfter(task)`, when given, is asked on the same thread once `task` has run: the end of
  // the tasks after it to pass over (task + 1 for none).
  using SkipAfter = std::function<std::size_t(std::size_t)>;
  OrderedTasks(std::size_t count, unsigned workers, std::function<void(std::size_t)> run,
               std::size_t window = 0, SkipAfter skipAfter = nullptr);
  OrderedTasks(const OrderedTasks&) = delete;
  OrderedTasks& operator=(const OrderedTasks&) = delete;
  ~OrderedTasks();

  // Returns once `task` has run, or at once when it was never started because of Stop() or was
  // passed over. Returns whether it ran.
  bool Wait(std::size_t task);
  // The results of every task up to `task` are used: the window moves on past it.
  void Release(std::size_t task);
  // Starts no more tasks; those running finish.
  void Stop();

 private:
  bool RunNext(bool mayBlock);
  void Work();
  // Under the lock: tasks [first, end) not started yet are passed over.
  void Skip(std::size_t first, std::size_t end);
  // Under the lock: the window reaches `window_` tasks that are not passed over past the
  // released ones; returns how many more may start.
  std::size_t Widen();

  const std::size_t count_;
  const std::size_t window_;
  const std::function<void(std::size_t)> run_;
  const SkipAfter skipAfter_;
  std::mutex mutex_;
  std::condition_variable startable_;  // workers wait here for a task to start
  std::condition_variable finished_;   // and Wait for a task to end
  std::size_t next_ = 0;               // the next task to start
  std::size_t released_ = 0;           // tasks before it are released
  std::size_t limit_ = 0;              // tasks before it may start
  std::size_t counted_ = 0;            // tasks in [released_, limit_) not passed over
  bool stopped_ = false;
  std::unique_ptr<bool[]> done_;
  std::unique_ptr<bool[]> skipped_;  // passed over, never to start
  std::vector<std::thread> threads_;
};

// How many worker threads to use beside the calling one: one per usable core but the caller's.
unsigned WorkerThreads();

}  // namespace zarnak
