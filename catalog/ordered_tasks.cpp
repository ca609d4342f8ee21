#include "catalog/ordered_tasks.h"

#include <algorithm>

#include "system/usable_cores.h"

namespace zarnak {

OrderedTasks::OrderedTasks(std::size_t count, unsigned workers,
                           std::function<void(std::size_t)> run, std::size_t window)
    : count_(count),
      window_(window),
      run_(std::move(run)),
      limit_(window == 0 ? count : std::min(count, window)),
      done_(std::make_unique<bool[]>(count)) {
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, count));
  threads_.reserve(workers);
  try {
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
  } catch (...) {
    // No thread to be had: the ones started and the waiting thread do the work.
  }
}

OrderedTasks::~OrderedTasks() {
  Stop();
  for (std::thread& thread : threads_) thread.join();
}

void OrderedTasks::Stop() {
  const std::lock_guard<std::mutex> lock(mutex_);
  stopped_ = true;
  startable_.notify_all();
  finished_.notify_all();
}

void OrderedTasks::Release(std::size_t task) {
  if (window_ == 0) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t before = limit_;
  limit_ = std::min(count_, std::max(limit_, task + 1 + window_));
  // Wake as many workers as tasks may now start, not every one.
  if (limit_ == before + 1)
    startable_.notify_one();
  else if (limit_ > before)
    startable_.notify_all();
}

bool OrderedTasks::RunNext(bool mayBlock) {
  std::size_t task;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (mayBlock)
      startable_.wait(lock, [&] { return stopped_ || next_ >= count_ || next_ < limit_; });
    if (stopped_ || next_ >= count_ || next_ >= limit_) return false;
    task = next_++;
  }
  run_(task);
  const std::lock_guard<std::mutex> lock(mutex_);
  done_[task] = true;
  finished_.notify_all();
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
      if (task >= next_ && (stopped_ || task >= limit_)) return false;
      // Started by a worker: wait for it. Not yet started: run the next task here.
      if (task < next_) {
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
