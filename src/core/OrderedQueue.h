#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <utility>

// Items made on several threads and taken in their order on one: a maker
// claims the next number, makes that item and puts it; the taker gets item
// 0, then 1, and so on, each as soon as it is there. At most `window` items
// are claimed and not yet taken, so the queue holds no more than `window`
// items (and the taker the one it took) whatever the number of makers: a
// claim waits for room. A maker's failure reaches the taker at its item's
// place. Thread-safe; one taker.
template <class T>
class TOrderedQueue {
 public:
  static constexpr std::size_t NoEnd = std::numeric_limits<std::size_t>::max();

  // `count` items, or until a maker ends the queue when the count is not
  // known beforehand.
  explicit TOrderedQueue(std::size_t window, std::size_t count = NoEnd)
      : m_window(std::max<std::size_t>(window, 1)), m_count(count) {}
  TOrderedQueue(const TOrderedQueue&) = delete;
  TOrderedQueue& operator=(const TOrderedQueue&) = delete;

  // The next number to make, once the window has room for it; nothing when
  // every number is claimed, the queue has ended or it is cancelled.
  std::optional<std::size_t> Claim() {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] {
      return m_cancelled || m_claimed >= m_count || m_claimed < m_taken + m_window;
    });
    if (m_cancelled || m_claimed >= m_count) return std::nullopt;
    return m_claimed++;
  }

  void Put(std::size_t number, T item) { Store(number, TSlot{std::move(item), nullptr}); }

  // The taker meets `error` at `number`, and nothing after it.
  void Fail(std::size_t number, std::exception_ptr error) {
    {
      std::lock_guard lock(m_mutex);
      m_count = std::min(m_count, number + 1);
    }
    m_room.notify_all();
    Store(number, TSlot{std::nullopt, std::move(error)});
  }

  // There are `count` items: no numbers are claimed from it on.
  void End(std::size_t count) {
    {
      std::lock_guard lock(m_mutex);
      m_count = std::min(m_count, count);
    }
    m_room.notify_all();
    m_arrived.notify_all();
  }

  // Makers claim nothing more and the taker takes nothing more.
  void Cancel() {
    {
      std::lock_guard lock(m_mutex);
      m_cancelled = true;
      m_items.clear();
    }
    m_room.notify_all();
    m_arrived.notify_all();
  }

  // The next item, once it is there; nothing after the last or once
  // cancelled. Rethrows a maker's failure.
  std::optional<T> Take() {
    std::unique_lock lock(m_mutex);
    m_arrived.wait(
        lock, [this] { return m_cancelled || m_taken >= m_count || m_items.count(m_taken) != 0; });
    if (m_cancelled || m_taken >= m_count) return std::nullopt;
    auto slot = m_items.extract(m_taken);
    ++m_taken;
    lock.unlock();
    m_room.notify_all();
    if (slot.mapped().Error) std::rethrow_exception(slot.mapped().Error);
    return std::move(slot.mapped().Item);
  }

 private:
  struct TSlot {
    std::optional<T> Item;
    std::exception_ptr Error;
  };

  void Store(std::size_t number, TSlot slot) {
    {
      std::lock_guard lock(m_mutex);
      // Past the end or after a cancel, nobody will take it.
      if (m_cancelled || number >= m_count || number < m_taken) return;
      m_items.emplace(number, std::move(slot));
    }
    m_arrived.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_room;     // a claim may go on
  std::condition_variable m_arrived;  // an item was put, or the end moved
  const std::size_t m_window;
  std::size_t m_count;
  std::size_t m_claimed = 0;
  std::size_t m_taken = 0;
  bool m_cancelled = false;
  std::map<std::size_t, TSlot> m_items;  // put and not yet taken
};
