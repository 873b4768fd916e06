#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

namespace engine {

// Fixed-capacity ring buffer. Only safe with one producer thread and one consumer thread: the
// producer alone moves `_head`, the consumer alone moves `_tail`; neither ever waits for the other.
template <class T, std::size_t Capacity>
class SpscQueue {
    static_assert(Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    bool Push(const T& value) {   // producer; false when full
        std::size_t head = _head.load(std::memory_order_relaxed);
        if (head - _tail.load(std::memory_order_acquire) == Capacity) return false;
        _items[head & (Capacity - 1)] = value;
        _head.store(head + 1, std::memory_order_release);
        return true;
    }
    std::optional<T> Pop() {   // consumer
        std::size_t tail = _tail.load(std::memory_order_relaxed);
        if (tail == _head.load(std::memory_order_acquire)) return std::nullopt;
        T value = _items[tail & (Capacity - 1)];
        _tail.store(tail + 1, std::memory_order_release);
        return value;
    }

private:
    std::array<T, Capacity> _items {};
    // Head and tail on their own cache lines so the two threads do not fight over one line.
    alignas(64) std::atomic<std::size_t> _head { 0 };
    alignas(64) std::atomic<std::size_t> _tail { 0 };
};

} // namespace engine
