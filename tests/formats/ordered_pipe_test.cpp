#include "formats/ordered_pipe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zarnak {
namespace {

// Tasks handed in as the caller's slots come free, each its input in its slot, and run by the
// pipe's own threads and by threads that help as the table writer's do: every task runs once, on
// what was handed in with it, and is taken out in the order it came, whatever the helpers and the
// window; the tasks taken out as they are done, and waited for (the caller running them meanwhile)
// only when the window is full and at the end.
TEST(OrderedPipe, RunsEachTaskOnceAndHandsTheResultsOnInOrder) {
  for (const auto& [workers, helpers] :
       {std::pair{0u, 0u}, std::pair{0u, 4u}, std::pair{1u, 0u}, std::pair{3u, 16u}})
    for (std::size_t window : {std::size_t{1}, std::size_t{3}, std::size_t{34}}) {
      SCOPED_TRACE(testing::Message()
                   << workers << " workers and " << helpers << " helpers, a window of " << window);
      constexpr int kTasks = 500;
      struct Slot {
        int input = -1;
        int result = -1;
      };
      std::vector<Slot> slots(window);
      std::atomic<int> runs{0};
      OrderedPipe pipe(workers, window, [&](std::size_t slot) {
        // Uneven tasks, so that later ones often end first.
        if (slots[slot].input % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
        slots[slot].result = 2 * slots[slot].input;
        ++runs;
      });
      std::atomic<bool> stop{false};
      std::vector<std::thread> threads;
      for (unsigned h = 0; h < helpers; ++h)
        threads.emplace_back([&] {
          while (!stop.load())
            if (!pipe.Help()) std::this_thread::yield();
        });
      std::vector<int> taken;
      const auto takeOldest = [&] {
        taken.push_back(slots[pipe.OldestSlot()].result);
        pipe.Take();
      };
      for (int task = 0; task < kTasks; ++task) {
        while (pipe.size() > 0 && pipe.OldestDone(pipe.full())) takeOldest();
        ASSERT_FALSE(pipe.full());
        slots[pipe.NextSlot()].input = task;
        pipe.Push();
        EXPECT_LE(pipe.size(), window);
      }
      while (pipe.size() > 0) {
        ASSERT_TRUE(pipe.OldestDone(true));
        takeOldest();
      }
      stop = true;
      for (std::thread& thread : threads) thread.join();
      EXPECT_EQ(runs.load(), kTasks);
      ASSERT_EQ(taken.size(), std::size_t{kTasks});
      for (int task = 0; task < kTasks; ++task) ASSERT_EQ(taken[task], 2 * task) << task;
    }
}

// A pipe destroyed with tasks handed in and not taken out waits for the one under way on a
// helper's thread and runs no other: its slots are not touched once it is gone.
TEST(OrderedPipe, EndsWithTheTaskUnderWay) {
  std::atomic<int> started{0}, finished{0};
  std::thread helper;
  {
    OrderedPipe pipe(0, 8, [&](std::size_t) {
      ++started;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      ++finished;
    });
    for (int task = 0; task < 8; ++task) pipe.Push();
    helper = std::thread([&] { pipe.Help(); });
    while (started.load() == 0) std::this_thread::yield();
  }
  EXPECT_EQ(finished.load(), 1);
  helper.join();
  EXPECT_EQ(started.load(), 1);
}

}  // namespace
}  // namespace zarnak
