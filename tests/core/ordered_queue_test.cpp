#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OrderedQueue.h"

namespace {

// Counts the items alive (made and not yet dropped) and the most at once.
struct TLiveCount {
  std::atomic<int> Now = 0;
  std::atomic<int> Most = 0;
};

class TTracked {
 public:
  TTracked(TLiveCount& live, std::size_t number) : m_live(&live), m_number(number) {
    const int now = ++live.Now;
    int most = live.Most.load();
    while (now > most && !live.Most.compare_exchange_weak(most, now)) {
    }
  }
  TTracked(TTracked&& other) noexcept : m_live(other.m_live), m_number(other.m_number) {
    other.m_live = nullptr;
  }
  TTracked& operator=(TTracked&&) = delete;
  ~TTracked() {
    if (m_live) --m_live->Now;
  }
  std::size_t Number() const { return m_number; }

 private:
  TLiveCount* m_live;
  std::size_t m_number;
};

void Pause(std::mt19937& random, int maxMicroseconds) {
  std::this_thread::sleep_for(
      std::chrono::microseconds(std::uniform_int_distribution<int>(0, maxMicroseconds)(random)));
}

// Makers that take uneven times finish out of order; the taker still gets
// every item once, in order, and the items alive never exceed the window
// (plus the one the taker holds), however many makers there are.
TEST(OrderedQueue, ItemsComeInOrderAndNeverMoreThanTheWindowAlive) {
  struct TCase {
    std::size_t Window;
    int Makers;
  };
  for (const TCase c : {TCase{1, 1}, TCase{3, 8}, TCase{8, 3}, TCase{5, 16}}) {
    SCOPED_TRACE("window " + std::to_string(c.Window) + ", makers " + std::to_string(c.Makers));
    constexpr std::size_t Count = 200;
    TLiveCount live;
    TOrderedQueue<TTracked> queue(c.Window, Count);
    std::vector<std::jthread> makers;
    for (int m = 0; m < c.Makers; ++m)
      makers.emplace_back([&queue, &live, m] {
        std::mt19937 random{unsigned(m)};
        while (const std::optional<std::size_t> number = queue.Claim()) {
          TTracked item(live, *number);
          Pause(random, 300);
          queue.Put(*number, std::move(item));
        }
      });
    std::mt19937 random{99};
    std::size_t expected = 0;
    while (std::optional<TTracked> item = queue.Take()) {
      EXPECT_EQ(item->Number(), expected++);
      Pause(random, 100);
    }
    EXPECT_EQ(expected, Count);
    makers.clear();
    EXPECT_LE(live.Most.load(), int(c.Window) + 1);
    EXPECT_EQ(live.Now.load(), 0);
  }
}

// A maker that finds the end (a stream of unknown length) ends the queue;
// one that fails hands its failure to the taker at its place, after the
// items before it, and nothing after it is claimed.
TEST(OrderedQueue, AnEndOrAFailureStopsTheTakerAtItsPlace) {
  TOrderedQueue<int> ended(4);
  std::jthread maker([&ended] {
    for (int i = 0; i < 7; ++i) ended.Put(*ended.Claim(), i * 10);
    ended.End(7);
  });
  std::vector<int> taken;
  while (std::optional<int> item = ended.Take()) taken.push_back(*item);
  EXPECT_EQ(taken, (std::vector<int>{0, 10, 20, 30, 40, 50, 60}));

  TOrderedQueue<int> failing(3, 100);
  std::atomic<std::size_t> claimedAfter = 0;
  std::vector<std::jthread> makers;
  for (int m = 0; m < 4; ++m)
    makers.emplace_back([&failing, &claimedAfter] {
      while (const std::optional<std::size_t> number = failing.Claim()) {
        if (*number > 5) ++claimedAfter;
        if (*number == 5)
          failing.Fail(5, std::make_exception_ptr(std::runtime_error("photo 5")));
        else
          failing.Put(*number, int(*number));
      }
    });
  taken.clear();
  try {
    while (std::optional<int> item = failing.Take()) taken.push_back(*item);
    ADD_FAILURE() << "the failure did not reach the taker";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "photo 5");
  }
  EXPECT_EQ(taken, (std::vector<int>{0, 1, 2, 3, 4}));
  makers.clear();
  // Those claimed before the failure was known, within the window.
  EXPECT_LE(claimedAfter.load(), 2u);
}

// A cancel frees makers waiting for room and a taker waiting for an item
// that no maker will put.
TEST(OrderedQueue, ACancelReleasesWaitingMakersAndTheTaker) {
  TOrderedQueue<int> queue(2, 50);
  std::atomic<int> released = 0;
  std::vector<std::jthread> makers;
  // Item 0 is never put: the taker waits, and the window fills.
  for (int m = 0; m < 3; ++m)
    makers.emplace_back([&queue, &released] {
      while (const std::optional<std::size_t> number = queue.Claim())
        if (*number != 0) queue.Put(*number, int(*number));
      ++released;
    });
  std::optional<std::optional<int>> taken;
  std::jthread taker([&queue, &taken] { taken = queue.Take(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(released.load(), 0);
  queue.Cancel();
  taker.join();
  makers.clear();
  EXPECT_EQ(released.load(), 3);
  ASSERT_TRUE(taken.has_value());
  EXPECT_FALSE(taken->has_value());
  EXPECT_FALSE(queue.Claim().has_value());
}

}  // namespace
