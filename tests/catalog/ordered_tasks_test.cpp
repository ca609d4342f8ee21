#include "catalog/ordered_tasks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace zarnak {
namespace {

// Every task runs once, whatever the number of workers; waiting for them in order sees each
// one done; no task starts more than the window ahead of the last one released.
TEST(OrderedTasks, RunsEachTaskOnceWithinTheWindow) {
  for (unsigned workers : {0u, 1u, 4u, 16u})
    for (std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{3}}) {
      constexpr std::size_t kTasks = 200;
      std::vector<std::atomic<int>> runs(kTasks);
      std::atomic<std::size_t> released{0}, tooEarly{0};
      {
        OrderedTasks tasks(
            kTasks, workers,
            [&](std::size_t i) {
              if (window != 0 && i >= released.load() + window) ++tooEarly;
              ++runs[i];
            },
            window);
        for (std::size_t i = 0; i < kTasks; ++i) {
          ASSERT_TRUE(tasks.Wait(i));
          EXPECT_EQ(runs[i].load(), 1) << i;
          released = i + 1;
          tasks.Release(i);
        }
      }
      for (std::size_t i = 0; i < kTasks; ++i) EXPECT_EQ(runs[i].load(), 1) << i;
      EXPECT_EQ(tooEarly.load(), 0u) << workers << " " << window;
    }
}

// After Stop no task starts; waiting for one that never started returns at once.
TEST(OrderedTasks, StopStartsNoMoreTasks) {
  std::atomic<int> ran{0};
  OrderedTasks tasks(1000, 0, [&](std::size_t) { ++ran; });
  ASSERT_TRUE(tasks.Wait(9));
  tasks.Stop();
  EXPECT_FALSE(tasks.Wait(500));
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace zarnak
