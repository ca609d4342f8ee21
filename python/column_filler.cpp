/*
 * Add cuts a batch into slices, fixes the row of each in advance and queues them; the workers then
 * write to separate rows without holding the lock. One mutex guards the queue and busy_, and one
 * condition variable serves workers, Add and Finish alike, hence notify_all. Finish has to come
 * before the columns are read, since the destructor drops slices that are still waiting.
 */
#include "python/column_filler.h"

#include <algorithm>
#include <span>

namespace zarnak::python {

namespace {

// The stars one thread puts at a time: a search's batch is cut into a few slices.
constexpr std::size_t kSliceStars = std::size_t{1} << 14;

}  // namespace

ColumnFiller::ColumnFiller(StarColumns& columns, unsigned threads) : columns_(columns) {
  rows_ = columns_.size();
  for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { Work(); });
}

ColumnFiller::~ColumnFiller() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    waiting_.clear();
    changed_.notify_all();
  }
  for (std::thread& thread : threads_) thread.join();
}

void ColumnFiller::WaitForAll(std::unique_lock<std::mutex>& lock) {
  // An empty queue is not enough: a worker may have taken the last slice and still be writing it.
  changed_.wait(lock, [this] { return waiting_.empty() && busy_ == 0; });
}

void ColumnFiller::Add(std::vector<ListedStar>& stars, std::size_t count) {
  count = std::min(count, stars.size());
  if (threads_.empty()) {
    columns_.Append(std::span<const ListedStar>(stars.data(), count));
    rows_ = columns_.size();
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  if (rows_ + count > columns_.capacity()) {
    // The blocks may move: nothing may be put while they grow.
    WaitForAll(lock);
    columns_.Reserve(std::max(rows_ + count, columns_.capacity() + columns_.capacity() / 2));
  }
  // A few batches wait at most, so that the search's stars do not pile up here.
  changed_.wait(lock, [this] { return waiting_.size() < 4 * threads_.size(); });
  stars.resize(count);
  // The slices share the vector, which lives until the last of them is done.
  auto taken = std::make_shared<const std::vector<ListedStar>>(std::move(stars));
  stars.clear();
  // With rows_ at 1000, a batch of 40000 stars gives slices from 0, 16384 and 32768, bound for
  // rows 1000, 17384 and 33768.
  for (std::size_t begin = 0; begin < count; begin += kSliceStars)
    waiting_.push_back({taken, begin, std::min(count, begin + kSliceStars), rows_ + begin});
  rows_ += count;
  changed_.notify_all();
}

void ColumnFiller::Finish() {
  if (!threads_.empty()) {
    std::unique_lock<std::mutex> lock(mutex_);
    WaitForAll(lock);
  }
  // Put counts no rows, so the columns get their total here.
  columns_.Resize(rows_);
}

void ColumnFiller::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    const Slice slice = std::move(waiting_.front());
    waiting_.pop_front();
    // Raised under the same lock that took the slice off, so WaitForAll cannot miss it.
    ++busy_;
    lock.unlock();
    const std::vector<ListedStar>& stars = *slice.stars;
    for (std::size_t i = slice.begin; i < slice.end; ++i)
      columns_.Put(slice.row + (i - slice.begin), stars[i]);
    lock.lock();
    --busy_;
    changed_.notify_all();
  }
}

void ForSlices(std::size_t count, unsigned threads,
               const std::function<void(std::size_t begin, std::size_t end)>& body) {
  // For 5 items and 3 threads, parts is 4 and step 2: the caller does 0-2, two threads do 2-4 and
  // 4-5, and the fourth part, which would begin at 6, is not started.
  const std::size_t parts = std::min<std::size_t>(std::size_t{threads} + 1, count);
  if (parts <= 1) {
    if (count > 0) body(0, count);
    return;
  }
  std::vector<std::thread> started;
  const std::size_t step = (count + parts - 1) / parts;
  for (std::size_t p = 1; p < parts && p * step < count; ++p)
    started.emplace_back([&, p] { body(p * step, std::min(count, (p + 1) * step)); });
  body(0, std::min(count, step));
  for (std::thread& thread : started) thread.join();
}

}  // namespace zarnak::python
