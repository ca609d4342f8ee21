// Listed stars put into their rows of StarColumns on a few threads at once: a search of the
// whole sky hands on stars far faster than one thread makes their values (and touches the
// arrays' fresh pages), so the batches are put on threads of their own while it reads on.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "catalog/listed_star.h"
#include "python/star_columns.h"

namespace zarnak::python {

// Rows added batch after batch, each batch after the rows before it, and put by `threads`
// threads of the filler's own (none: each batch is put by the caller, in Add). Room is reserved
// as the batches come; a batch beyond it waits for those under way before the columns grow.
class ColumnFiller {
 public:
  ColumnFiller(StarColumns& columns, unsigned threads);
  ~ColumnFiller();
  ColumnFiller(const ColumnFiller&) = delete;
  ColumnFiller& operator=(const ColumnFiller&) = delete;

  // The first `count` of `stars`, taken out of the vector (which is left empty).
  void Add(std::vector<ListedStar>& stars, std::size_t count);
  // Waits for every batch: then the columns hold every row added.
  void Finish();
  std::size_t size() const { return rows_; }

 private:
  struct Slice {
    std::shared_ptr<const std::vector<ListedStar>> stars;
    std::size_t begin, end;  // of the stars
    std::size_t row;         // the row of stars[begin]
  };
  void Work();
  // Under the lock: waits until no slice is waiting or being put.
  void WaitForAll(std::unique_lock<std::mutex>& lock);

  StarColumns& columns_;
  std::size_t rows_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Slice> waiting_;
  std::size_t busy_ = 0;  // slices being put
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// Calls `body(begin, end)` for slices of [0, count) that together cover it, on `threads` threads
// besides the caller's, and returns once every slice is done. `body` must not throw.
void ForSlices(std::size_t count, unsigned threads,
               const std::function<void(std::size_t begin, std::size_t end)>& body);

}  // namespace zarnak::python
