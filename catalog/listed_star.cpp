/*
 * Keeps the first stars of each cone, in the selection's order, while they are offered one at a
 * time in any order. Each target has a heap of its own that never outgrows the limit per cone;
 * when all stars are in, the heaps are sorted and handed out target after target.
 */
#include "catalog/listed_star.h"

#include <algorithm>

namespace zarnak {

void SelectedStars::Add(const ListedStar& star) {
  ++added_;
  if (selection_.perCone == 0) return;
  if (star.target >= heaps_.size()) heaps_.resize(std::size_t{star.target} + 1);
  std::vector<ListedStar>& heap = heaps_[star.target];
  // A max-heap in the kept order: its top is the last star kept, the first to give way.
  const auto precedes = [this](const ListedStar& a, const ListedStar& b) {
    return selection_.Precedes(a, b);
  };
  if (heap.size() < selection_.perCone) {
    heap.push_back(star);
    std::push_heap(heap.begin(), heap.end(), precedes);
  } else if (precedes(star, heap.front())) {
    // Moves the last star kept to the back, where the new one overwrites it, so the heap's size
    // stays the same.
    std::pop_heap(heap.begin(), heap.end(), precedes);
    heap.back() = star;
    std::push_heap(heap.begin(), heap.end(), precedes);
  }
}

void SelectedStars::TakeSorted(std::vector<ListedStar>& out) {
  const auto precedes = [this](const ListedStar& a, const ListedStar& b) {
    return selection_.Precedes(a, b);
  };
  for (std::vector<ListedStar>& heap : heaps_) {
    std::sort_heap(heap.begin(), heap.end(), precedes);
    out.insert(out.end(), heap.begin(), heap.end());
    // The swap frees the heap's memory at once, which clear() would not do.
    std::vector<ListedStar>().swap(heap);
  }
  heaps_.clear();
}

}  // namespace zarnak
