/*
 * Moves tasks through a ring of slots by growing counts taken modulo the window. Push publishes a
 * task under the mutex, RunNext claims the next for a worker, helper or waiting caller, and
 * OldestDone reads its flag. Tasks start in order but may finish out of order.
 */
#include "formats/ordered_pipe.h"

#include <utility>

namespace zarnak {

OrderedPipe::OrderedPipe(unsigned workers, std::size_t window, std::function<void(std::size_t)> run)
    : workers_(workers),
      window_(window),
      run_(std::move(run)),
      done_(std::make_unique<bool[]>(window)) {}

OrderedPipe::~OrderedPipe() {
  {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    startable_.notify_all();
    // running_ counts helpers' tasks too, which the joins would not wait for.
    finished_.wait(lock, [this] { return running_ == 0; });
  }
  for (std::thread& thread : threads_) thread.join();
}

void OrderedPipe::Push() {
  const std::size_t slot = NextSlot();
  ++pushed_;
  if (threads_.empty() && workers_ > 0) {
    threads_.reserve(workers_);
    try {
      for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
    } catch (...) {
      // No thread to be had: the tasks are run by those who help, and by the caller.
    }
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    // May still be true from the slot's previous task, and OldestDone would then report this one
    // before it ran.
    done_[slot] = false;
    ++handed_;
    waiting_.store(handed_ - started_, std::memory_order_relaxed);
  }
  if (!threads_.empty()) startable_.notify_one();
}

void OrderedPipe::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    startable_.wait(lock, [this] { return stopping_ || started_ < handed_; });
    if (!RunNext(lock)) return;
  }
}

bool OrderedPipe::Help() {
  if (waiting() == 0) return false;
  std::unique_lock<std::mutex> lock(mutex_);
  return RunNext(lock);
}

bool OrderedPipe::RunNext(std::unique_lock<std::mutex>& lock) {
  if (stopping_ || started_ == handed_) return false;
  // Claimed before unlocking, so no two threads run one task: with window 4, started_ at 5 gives
  // slot 1 and becomes 6.
  const std::size_t slot = started_++ % window_;
  waiting_.store(handed_ - started_, std::memory_order_relaxed);
  ++running_;
  lock.unlock();
  run_(slot);
  lock.lock();
  --running_;
  done_[slot] = true;
  finished_.notify_all();
  return true;
}

bool OrderedPipe::OldestDone(bool wait) {
  const std::size_t slot = OldestSlot();
  std::unique_lock<std::mutex> lock(mutex_);
  // Once nothing is left to start, the oldest is under way on another thread, whose notify ends
  // the wait.
  while (wait && !done_[slot])
    if (!RunNext(lock)) finished_.wait(lock, [&] { return done_[slot]; });
  return done_[slot];
}

}  // namespace zarnak
