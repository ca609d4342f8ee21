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
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  startable_.notify_all();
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
      // No thread to be had: the ones started do the work, or the calling thread below.
    }
  }
  if (threads_.empty()) {
    run_(slot);
    const std::lock_guard<std::mutex> lock(mutex_);
    done_[slot] = true;
    ++handed_, ++started_;
    return;
  }
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    done_[slot] = false;
    ++handed_;
  }
  startable_.notify_one();
}

bool OrderedPipe::OldestDone(bool wait) {
  const std::size_t slot = OldestSlot();
  std::unique_lock<std::mutex> lock(mutex_);
  if (wait) finished_.wait(lock, [&] { return done_[slot]; });
  return done_[slot];
}

void OrderedPipe::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    startable_.wait(lock, [this] { return stopping_ || started_ < handed_; });
    if (stopping_) return;
    const std::size_t slot = started_++ % window_;
    lock.unlock();
    run_(slot);
    lock.lock();
    done_[slot] = true;
    finished_.notify_all();
  }
}

}  // namespace zarnak
