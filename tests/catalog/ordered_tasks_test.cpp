#include "catalog/ordered_tasks.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Blocks of 30 tasks, as a zone's parts: the fifth task of a block says the rest of its block
// is not to run. Those not started by then never start, waiting for them says so, and they take
// no room in the window: the next block's tasks start before the block is released.
TEST(OrderedTasks, TasksPassedOverNeitherRunNorTakeRoomInTheWindow) {
  constexpr std::size_t kBlock = 30, kKept = 5, kTasks = 10 * kBlock;
  const auto skipAfter = [](std::size_t i) {
    return i % kBlock == kKept - 1 ? i - i % kBlock + kBlock : i + 1;
  };
  for (unsigned workers : {0u, 1u, 4u, 16u})
    for (std::size_t window : {std::size_t{0}, std::size_t{1}, std::size_t{8}}) {
      std::vector<std::atomic<int>> runs(kTasks);
      {
        OrderedTasks tasks(
            kTasks, workers, [&](std::size_t i) { ++runs[i]; }, window, skipAfter);
        for (std::size_t block = 0; block < kTasks; block += kBlock) {
          for (std::size_t i = block; i < block + kKept; ++i) {
            ASSERT_TRUE(tasks.Wait(i)) << i;
            tasks.Release(i);
          }
          if (workers == 0) {
            // Nothing runs but on this thread: every task after the fifth is passed over, and
            // the window reaches as far into the next block as it would from the block's end.
            EXPECT_FALSE(tasks.Wait(block + kKept));
            if (window > 0 && block + kBlock < kTasks) {
              const std::size_t reach = block + kBlock + std::min(window, kKept) - 1;
              EXPECT_TRUE(tasks.Wait(reach)) << block << " " << window;
            }
          }
          tasks.Release(block + kBlock - 1);
        }
      }
      for (std::size_t i = 0; i < kTasks; ++i) {
        EXPECT_LE(runs[i].load(), 1) << i;
        if (i % kBlock < kKept) {
          EXPECT_EQ(runs[i].load(), 1) << i;
        } else if (workers == 0) {
          EXPECT_EQ(runs[i].load(), 0) << i;
        }
      }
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
