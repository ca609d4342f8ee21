/*
 * Hands numbered tasks to worker threads in order while one thread waits for their results.
 * RunNext takes the next task under the mutex, runs it unlocked, then records its end and passes
 * over what skipAfter_ rules out. Release and Skip free room in the window, and Widen moves limit_
 * on to use it. The caller is expected to Wait for a task, use its result and then Release it, or
 * a windowed queue stops at limit_.
 */
#include "catalog/ordered_tasks.h"

#include <algorithm>

#include "system/usable_cores.h"

namespace zarnak {

OrderedTasks::OrderedTasks(std::size_t count, unsigned workers,
                           std::function<void(std::size_t)> run, std::size_t window,
                           SkipAfter skipAfter)
    : count_(count),
      window_(window),
      run_(std::move(run)),
      skipAfter_(std::move(skipAfter)),
      done_(std::make_unique<bool[]>(count)),
      skipped_(std::make_unique<bool[]>(count)) {
  // Needs no lock, as no worker exists yet. With 10 tasks and a window of 4, limit_ becomes 4.
  Widen();
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, count));
  threads_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread to be had: the ones started and the waiting thread do the work.
  }
}

OrderedTasks::~OrderedTasks() {
  // Without Stop first, the joins would last until the workers had run every task the window lets
  // them reach.
  Stop();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedTasks::Stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  startable_.notify_all();
  finished_.notify_all();
}

std::size_t OrderedTasks::Widen() {
  if (window_ == 0) {
    limit_ = count_;
    return 0;
  }
  std::size_t more = 0;
  // Passed-over tasks move limit_ on without being counted: with a window of 2 and task 1 skipped,
  // limit_ reaches at least 3, for tasks 0 and 2.
  for (; limit_ < count_ && (counted_ < window_ || skipped_[limit_]); ++limit_)
    if (!skipped_[limit_]) ++counted_, ++more;
  return more;
}

// Wakes as many workers as tasks may now start, not every one.
void OrderedTasks::Release(std::size_t task) {
  if (window_ == 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t released = std::min(count_, task + 1);
  // A repeated or older release changes nothing, so released_ never goes back.
  if (released <= released_) return;
  for (std::size_t t = released_; t < std::min(released, limit_); ++t)
    if (!skipped_[t]) --counted_;
  released_ = released;
  if (limit_ < released_) limit_ = released_, counted_ = 0;
  const std::size_t more = Widen();
  if (more == 1)
    startable_.notify_one();
  else if (more > 1)
    startable_.notify_all();
}

void OrderedTasks::Skip(std::size_t first, std::size_t end) {
  end = std::min(end, count_);
  // Tasks below next_ have already been started and are left to finish.
  for (std::size_t t = std::max(first, next_); t < end; ++t) {
    if (skipped_[t]) continue;
    skipped_[t] = true;
    if (t >= released_ && t < limit_) --counted_;
  }
  while (next_ < count_ && skipped_[next_]) ++next_;
  Widen();
  startable_.notify_all();
  finished_.notify_all();
}

bool OrderedTasks::RunNext(bool mayBlock) {
  std::size_t task;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mayBlock)
      startable_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < limit_; });
    if (stopped_ || next_ >= count_ || next_ >= limit_) return false;
    task = next_++;
    while (next_ < count_ && skipped_[next_]) ++next_;
  }
  // Run without the lock, so that other threads can take and finish tasks meanwhile.
  run_(task);
  const std::size_t skipEnd = skipAfter_ ? skipAfter_(task) : task + 1;
  const std::lock_guard<std::mutex> lock(mutex_);
  done_[task] = true;
  finished_.notify_all();
  if (skipEnd > task + 1) Skip(task + 1, skipEnd);
  // The last task: the workers waiting for one go.
  if (next_ >= count_) startable_.notify_all();
  return true;
}

void OrderedTasks::Work() {
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      if (stopped_ || next_ >= count_) return;
    }
    RunNext(true);
  }
}

bool OrderedTasks::Wait(std::size_t task) {
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      if (done_[task]) return true;
      if (skipped_[task]) return false;
      if (task >= next_ && (stopped_ || task >= limit_)) return false;
      // Started by a worker: wait for it. Not yet started: run the next task here.
      if (task < next_) {
        // A started task finishes even after Stop, so stopped_ need not be tested here.
        finished_.wait(lock, [&] { return done_[task]; });
        return true;
      }
    }
    RunNext(false);
  }
}

unsigned WorkerThreads() {
  return UsableCores() - 1;
}

}  // namespace zarnak
